#pragma once

#include <QString>
#include <QWebEnginePage>

class QWebEngineProfile;

namespace anchortrawler::engine {

// The page of the hosted browser. While silent it answers every question the engine would put to
// the user itself: dialogs, logins, certificates, permissions, file choosers, new windows (a window
// the user asked for loads in this page, one a script asked for is refused). It also
// recognises the bridge's per-document reports among the console messages.
class SilentWebPage : public QWebEnginePage {
    Q_OBJECT

public:
    SilentWebPage(QWebEngineProfile *profile, const QString &reportToken, QObject *parent = nullptr);

    void setSilent(bool silent);
    // Between a load's start and its end, finished or not.
    bool isLoading() const { return m_loading; }

signals:
    // A document of the page or of one of its frames has been parsed.
    void documentReported();
    // The page's top document has been created: a navigation of the page has committed.
    void documentCreated();

protected:
    QWebEnginePage *createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    void connectSilentAnswers();

    QString m_reportToken;
    QString m_createdMessage;
    bool m_silent = false;
    bool m_loading = false;
};

} // namespace anchortrawler::engine
