#pragma once

#include "companion/run/CrawlOptions.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;

namespace anchortrawler::companion {

// The options of a crawl, in the order --help lists them.
QList<QCommandLineOption> crawlCommandLineOptions();
// Takes the crawl's options off the parsed command line; empty, or the usage error.
QString parseCrawlOptions(const QCommandLineParser &parser, CrawlOptions &options);

} // namespace anchortrawler::companion
