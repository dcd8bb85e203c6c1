#pragma once

#include "automation/AutomationValue.h"
#include "engine/PageReader.h"

#include <QString>
#include <QWidget>
#include <memory>

class QWebEngineProfile;
class QWebEngineView;

namespace anchortrawler::browser {

// The hosted browser: a Qt WebEngine view and the late-bound access to its page. Everything it
// gives out is toolkit-free automation values over a record that its PageReader reads from the
// page's renderer in one request per handler run; its RendererWatchdog keeps the page usable when
// the renderer crashes or gets stuck, its PageSwap loads each address beside the page shown, and its
// HeldNotifications raise the engine's notifications only while no read is open.
class TWebBrowser : public QWidget {
    Q_OBJECT

public:
    // How much of the page a handler run will read.
    using ReadDepth = engine::PageReader::Depth;

    explicit TWebBrowser(QWidget *parent = nullptr);

    // The engine profile that browsers made from now on use (the program's persistent one), or null
    // for an off-the-record profile of each browser's own. The profile must outlive those browsers.
    static void setProfileForNewBrowsers(QWebEngineProfile *profile);
    ~TWebBrowser() override;

    // Silent: the engine shows no window of its own (dialogs, logins, certificates, downloads, ...).
    bool Silent() const;
    void setSilent(bool silent);

    // Starts loading the text as typed; returns at once. Throws automation::AutomationError when
    // the engine refuses the address.
    void Navigate(const QString &url);

    // The browser's automation object ("Document" gives the top document).
    automation::AutomationValue OleObject();

    // The current top document: a null object reference before the first navigation.
    automation::AutomationValue Document();

    // Opens a read for the handler run in progress: until the returned object is destroyed, every
    // late-bound call on this browser's values uses one record, fetched from the renderer on the
    // first call that needs it. Engine notifications that arrive meanwhile are held and delivered
    // one at a time after the handler returns. The session must not outlive the browser.
    std::unique_ptr<engine::PageReadSession> beginPageRead(ReadDepth depth);

    // How long one read waits for the renderer before it fails.
    void setReadTimeout(int milliseconds);
    int readTimeout() const;

    // A change of the view's width lays the whole page out again, so the view keeps a width while
    // the control has none: the width it was last shown at or, before it was ever shown, this one,
    // the width it is expected to open at. 0 (the default): no width until it is first shown.
    void setCollapsedViewWidth(int width);

    QWebEngineView *view() const;
    // The renderer started ahead for the next typed address; 0 while there is none (before the page
    // shown has held a document and loaded, from that address's Navigate until the page that took it
    // has loaded, and through a gathering run that came while it was starting) or while it is still
    // starting.
    qint64 spareRendererPid() const;

signals:
    // A navigation of the top page or of one of its frames has completed (its DOM is ready).
    void OnNavigateComplete2();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace anchortrawler::browser
