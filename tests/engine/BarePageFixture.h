#pragma once

#include "automation/AutomationValue.h"
#include "engine/PageReader.h"
#include "support/TestHttpServer.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QWebEngineProfile;
class QWebEnginePage;

namespace anchortrawler::testsupport {

// A page with no window and no browser around it, as a program without one reads pages: an
// off-the-record profile, plain pages on it, a PageReader over the first and a server on
// 127.0.0.1.
class BarePageFixture {
public:
    BarePageFixture();
    ~BarePageFixture();

    TestHttpServer &server() { return m_server; }
    engine::PageReader &reader() { return *m_reader; }
    // The page the reader reads now.
    QWebEnginePage &page() { return *m_reader->page(); }

    // A fresh page on the profile, kept until the fixture ends unless deleted before.
    QWebEnginePage *makePage();

    // Replaces the reader with a new one over the same page, which knows nothing yet of its document.
    void replaceReader();

    // Loads the path into the reader's page and waits until that load has finished well.
    bool load(const QString &path, int timeoutMs = 20000);

    // Waits until the page's thread is taken by a script of its own (a loop started by one of its
    // timers), which in a page without a window the engine starts late: it holds back the timers
    // of pages that are not shown.
    bool waitUntilBusy(int timeoutMs = 10000);

    // Loads of the address that have finished well, on any page of the fixture.
    int finishedLoads(const QUrl &url) const;
    bool waitForFinishedLoads(const QUrl &url, int count, int timeoutMs = 20000) const;

private:
    TestHttpServer m_server;
    std::unique_ptr<QWebEngineProfile> m_profile;
    // The pages' owner; they go before their profile.
    std::unique_ptr<QObject> m_pages;
    std::unique_ptr<engine::PageReader> m_reader;
    QList<QUrl> m_finishedLoads;
};

// The reader's page as the browser's automation object gives it, and its top document.
automation::AutomationValue browserObject(engine::PageReader &reader);
automation::AutomationValue topDocument(engine::PageReader &reader);

// The message of the failure a counts read of the top document's links ends with, in a session of
// its own; empty when it succeeds.
QString readFailure(engine::PageReader &reader);

// The top document's link count, read in a full session of its own.
std::int64_t topLinkCount(engine::PageReader &reader);

// Runs a script in the page's own world of any page and waits for its result.
QVariant evaluateInPage(QWebEnginePage &page, const QString &script, int timeoutMs = 10000);

QString toQString(std::u16string_view text);

} // namespace anchortrawler::testsupport
