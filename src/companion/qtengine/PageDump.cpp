#include "companion/qtengine/PageDump.h"

#include "companion/core/PageGathering.h"
#include "companion/qtengine/FrameReportPage.h"
#include "companion/qtengine/FrameTreeReader.h"
#include "companion/qtengine/ReadGate.h"
#include "engine/PageReader.h"
#include "engine/PageScripts.h"
#include "pagemodel/ReadTimeout.h"

#include <QWebEngineLoadingInfo>
#include <algorithm>

namespace anchortrawler::companion {

namespace {

QString describeLoadFailure(const QWebEngineLoadingInfo &info) {
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return QStringLiteral("HTTP status %1").arg(info.errorCode());
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return QStringLiteral("TLS error: %1").arg(info.errorString());
    default:
        return info.errorString().isEmpty() ? QStringLiteral("the page could not be loaded")
                                            : info.errorString();
    }
}

} // namespace

PageDump::PageDump(QString address, const Context &context, QObject *parent)
    : PageJob(std::move(address), parent)
    , m_context(context) {
    m_timeout.setSingleShot(true);
    m_settle.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { timeUp(); });
    connect(&m_settle, &QTimer::timeout, this, [this] { requestRead(); });
}

PageDump::~PageDump() {
    // The reader and the page go before the profile that the run owns.
    delete m_reader;
    delete m_page;
}

void PageDump::start() {
    // As the window's address field takes it: a bare host name becomes an address.
    const QUrl target = QUrl::fromUserInput(address());
    if (target.isEmpty() || !target.isValid()) {
        fail(QStringLiteral("not an address"));
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
        return;
    }
    m_page = new FrameReportPage(m_context.profile, m_context.secret);
    m_page->setSilent(true);
    // A page without a view is hidden to the engine, whose scheduler then treats it as a background
    // tab's: a big page loads a fifth slower.
    m_page->setVisible(true);
    m_reader = new engine::PageReader(m_page);
    if (m_context.options.linkReach().any())
        m_reader->setFullReadScript(
            engine::scriptText(pagescripts::pageReadScript(m_context.options.linkReach())));
    m_reader->setTimeout(readTimeout());
    connect(m_page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo &info) { loadingChanged(info); });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] { rendererEnded(); });
    m_timeout.start(m_context.options.timeoutMilliseconds);
    m_page->load(target);
}

void PageDump::loadingChanged(const QWebEngineLoadingInfo &info) {
    // Only the top page's own load reports here; it ends once its frames have ended theirs.
    if (m_readRequested || m_finished)
        return;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        fail(describeLoadFailure(info));
        finish();
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        fail(QStringLiteral("the load was stopped"));
        finish();
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        break;
    }
    if (m_context.options.settleMilliseconds > 0)
        m_settle.start(m_context.options.settleMilliseconds);
    else
        requestRead();
}

void PageDump::timeUp() {
    if (m_finished)
        return;
    const double seconds = m_context.options.timeoutMilliseconds / 1000.0;
    fail(QStringLiteral("timed out after %1 s").arg(seconds));
    // What has been parsed so far is read as it is: the page holds a document even though its
    // load never finished.
    m_page->triggerAction(QWebEnginePage::Stop);
    m_reader->markDocumentReady();
    requestRead();
}

void PageDump::rendererEnded() {
    if (m_finished)
        return;
    fail(QStringLiteral("the page's renderer ended"));
    // A read under way learns it from its own wait and ends the page itself.
    if (!m_reading && !m_readRequested)
        finish();
}

void PageDump::requestRead() {
    if (m_readRequested || m_finished)
        return;
    m_readRequested = true;
    m_settle.stop();
    // A page that loaded in time is not failed by its turn among the others' reads.
    m_timeout.stop();
    m_context.gate.request(this, [this] {
        m_reading = true;
        if (m_context.options.frames == FrameMode::AllFrames)
            readAllFrames(true);
        else
            readWindowsWay();
    });
}

void PageDump::readWindowsWay() {
    const DumpOptions &options = m_context.options;
    QString readFailure;
    const auto noAnswer = connect(m_reader, &engine::PageReader::timedOut, this, [&readFailure] {
        readFailure = QStringLiteral("the page did not answer in time");
    });
    GatheredPage gathered;
    {
        // One record for the whole run, as in the window.
        const auto session = m_reader->beginSession(engine::PageReader::Depth::Full);
        gathered = gatherRecord(
            {options.frames == FrameMode::Frames, options.header, options.linkReach().details},
            m_reader->recordSource(), [reader = m_reader] { return reader->hasDocument(); },
            m_context.formats,
            [this] { return m_page->url().toString(QUrl::FullyEncoded).toStdU16String(); });
    }
    disconnect(noAnswer);
    if (!readFailure.isEmpty() && failure().isEmpty())
        fail(readFailure);
    takeGathered(std::move(gathered));

    // The frames' addresses, for JSON, from a read of what the top frame may enter: the documents
    // the walk above could read.
    if (options.frames == FrameMode::Frames && options.format == OutputFormat::Json && failure().isEmpty()) {
        readAllFrames(false);
        return;
    }
    endRead();
}

void PageDump::readAllFrames(bool askOthers) {
    auto *reader = new FrameTreeReader(m_page, m_context.secret, this);
    connect(reader, &FrameTreeReader::finished, this, [this, reader, askOthers] {
        reader->deleteLater();
        if (!reader->failure().isEmpty() && failure().isEmpty())
            fail(reader->failure());
        if (!askOthers) {
            // Only the frames' addresses are wanted here.
            addFrameAddresses(pageResult().links, reader->tree());
            endRead();
            return;
        }
        GatheredPage gathered = gatherFrameTree(reader->tree(), m_context.options.header, m_context.formats,
                                                m_page->url().toString(QUrl::FullyEncoded).toStdU16String());
        takeGathered(std::move(gathered));
        endRead();
    });
    reader->start(askOthers, readTimeout());
}

int PageDump::readTimeout() const {
    // At least the reader's own default, past the page's own time if need be. A read of a page of a
    // hundred thousand links takes seconds on a busy machine, so a page given more time gets as much
    // for its read.
    return std::max(pagemodel::kDefaultReadTimeoutMs, m_context.options.timeoutMilliseconds);
}

void PageDump::endRead() {
    m_reading = false;
    m_context.gate.done();
    finish();
}

void PageDump::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_timeout.stop();
    m_settle.stop();
    // Gone before the next page loads: its renderer and its timers have nothing more to do.
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
    emit finished();
}

} // namespace anchortrawler::companion
