#include "engine/SilentWebPage.h"

#include "engine/PageScripts.h"

#include <QAuthenticator>
#include <QMetaObject>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QtGlobal>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace anchortrawler::engine {

SilentWebPage::SilentWebPage(QWebEngineProfile *profile, const QString &reportToken, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_reportToken(reportToken)
    , m_createdMessage(documentCreatedMessage(reportToken)) {
    // Connected first, so that whoever hears of a load's end finds the page no longer loading.
    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    connect(this, &QWebEnginePage::loadFinished, this, [this] { m_loading = false; });
    connectSilentAnswers();
}

void SilentWebPage::setSilent(bool silent) {
    m_silent = silent;
}

void SilentWebPage::connectSilentAnswers() {
    // These requests have no dialog of the engine's own; a request nobody answers stays pending, so
    // they are refused whether silent or not.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt 6.8 asks through QWebEnginePermission and deprecates the feature's signal.
    connect(this, &QWebEnginePage::permissionRequested, this,
            [](QWebEnginePermission permission) { permission.deny(); });
#else
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
#endif
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
    connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError &error) {
        QWebEngineCertificateError answer = error;
        answer.rejectCertificate();
    });
    // A null authenticator cancels the login.
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl &, QAuthenticator *authenticator) { *authenticator = QAuthenticator(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl &, QAuthenticator *authenticator, const QString &) {
                *authenticator = QAuthenticator();
            });
    // A new window the user asked for (a click on a link or a form that opens one, a middle click)
    // gets its address loaded here instead. One that a script asks for on its own would replace the
    // page the user is gathering from: it is refused, before anything is asked of its address. The
    // window itself is never created (createWindow gives none).
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        if (!request.isUserInitiated())
            return;
        const QUrl target = request.requestedUrl();
        if (target.isEmpty() || !target.isValid())
            return;
        QMetaObject::invokeMethod(
            this, [this, target] { load(target); }, Qt::QueuedConnection);
    });
}

QWebEnginePage *SilentWebPage::createWindow(WebWindowType) {
    return nullptr;
}

QStringList SilentWebPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                       const QStringList &acceptedMimeTypes) {
    if (m_silent)
        return {};
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

void SilentWebPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg) {
    if (!m_silent)
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool SilentWebPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) {
    if (m_silent)
        return false;
    return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

bool SilentWebPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                                     const QString &defaultValue, QString *result) {
    if (m_silent)
        return false;
    return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}

void SilentWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                             const QString &) {
    // Only the bridge's isolated world knows the token, so the page cannot forge a report; the
    // page's own console output is not kept.
    if (message == m_reportToken)
        emit documentReported();
    else if (message == m_createdMessage)
        emit documentCreated();
}

} // namespace anchortrawler::engine
