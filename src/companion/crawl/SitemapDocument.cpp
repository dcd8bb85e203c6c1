/*
 * Goes through the XML once with a stream reader: the first element settles the kind of document,
 * and the text of each later <loc>, at any depth, is collected.
 */
#include "companion/crawl/SitemapDocument.h"

#include <QXmlStreamReader>

namespace anchortrawler::companion::crawl {

SitemapDocument SitemapDocument::parse(const QByteArray &xml) {
    SitemapDocument document;
    QXmlStreamReader reader(xml);
    bool rootSeen = false;
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        if (!rootSeen) {
            rootSeen = true;
            // Any root other than these two ends the parse with no locations.
            if (name == QLatin1String("sitemapindex"))
                document.isIndex = true;
            else if (name != QLatin1String("urlset"))
                return document;
            continue;
        }
        if (name == QLatin1String("loc")) {
            // Moves the reader past the closing tag, so the loop goes on behind the element. Blank
            // ones are dropped.
            const QString location = reader.readElementText().trimmed();
            if (!location.isEmpty())
                document.locations << location;
        }
    }
    return document;
}

} // namespace anchortrawler::companion::crawl
