#pragma once

#include <QByteArray>
#include <QStringList>

namespace anchortrawler::companion::crawl {

// A sitemap (sitemaps.org's XML): the page addresses of a <urlset>, or the sitemaps a
// <sitemapindex> lists, each in document order. Anything else, or XML that breaks off, gives what
// was read before it.
struct SitemapDocument {
    bool isIndex = false;
    QStringList locations;

    static SitemapDocument parse(const QByteArray &xml);
};

} // namespace anchortrawler::companion::crawl
