#pragma once

#include "companion/core/Cookie.h"
#include "companion/core/LinkWriter.h"
#include "companion/run/CrawlOptions.h"
#include "companion/run/LinkFilter.h"
#include "companion/run/ProxyAddress.h"
#include "companion/run/RequestHeader.h"
#include "pagescripts/PageScripts.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace anchortrawler::companion {

// Which of the page's documents are read.
enum class FrameMode {
    TopDocument, // the window's first button: the top document's links
    Frames,      // the window's second button: its walk through the frames
    AllFrames,   // every document of the frame tree, each read in its own context
};

// Which engine reads the pages.
enum class EngineChoice {
    Default,  // the headless shell when it is installed, else Qt WebEngine
    Chromium, // Debian's chromium-headless-shell, over a DevTools pipe
    Qt,       // Qt WebEngine, the window's engine
};

struct DumpOptions {
    QStringList addresses; // in the order given, those read from stdin in place of "-"
    FrameMode frames = FrameMode::TopDocument;
    OutputFormat format = OutputFormat::Lines;
    bool header = false;
    int settleMilliseconds = 0;
    int timeoutMilliseconds = 30000;
    int jobs = 1;
    // A page whose renderer holds more than this is ended.
    int maxMemoryMegabytes = 2048;
    // The run reads on the window's profile (Qt WebEngine); the headless shell takes the profile's
    // cookies into `cookies` instead and reads off the record.
    bool persistentProfile = false;
    EngineChoice engine = EngineChoice::Default;
    bool shadowTrees = false; // the links of every shadow tree too
    // Laid out and rendered in the viewport as a browser shows it; without, the document is read
    // unrendered, which is faster on very large pages but gives no box, no observer and no media
    // query of the viewport.
    bool layout = true;
    int scrollRounds = 0;     // at most this many scrolls to the page's end; 0: the page is not scrolled
    int viewportWidth = 1280; // the viewport the page is laid out in
    int viewportHeight = 800;
    CrawlOptions crawl; // the addresses are a crawl's seeds when it is enabled
    // What every request of a page carries beyond the engine's own: the headers of -H in their
    // order (a User-Agent given so is in userAgent instead), and the user agent (empty: the
    // engine's own, without its headless mark).
    QList<RequestHeader> requestHeaders;
    QString userAgent;
    std::vector<Cookie> cookies;       // from --cookies, given to each page's context before it loads
    QString cookieJar;                 // where the pages' cookies are written at the end; empty: nowhere
    std::optional<ProxyAddress> proxy; // else the environment's http_proxy, https_proxy, no_proxy
    bool media = false;                // the media addresses too, in one document order with the links
    bool links = true;                 // false: the media addresses alone
    LinkFilterOptions filters;

    // What the reads take in beyond the link collections: each link's details only for JSON, whose
    // lines show them (the other forms never write them), and the shadow trees and the media when
    // asked.
    pagescripts::LinkReach linkReach() const {
        // A crawl tells its media from its links by their details, to follow only the links.
        return {format == OutputFormat::Json || (media && crawl.enabled), shadowTrees, media,
                media && !links};
    }
};

} // namespace anchortrawler::companion
