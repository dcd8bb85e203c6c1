#pragma once

#include "harvesting/GatheringRun.h"
#include "harvesting/RunHeader.h"
#include "shell/window/CloseGuard.h"
#include "shell/window/ListSaver.h"
#include "storage/FileWriting.h"

#include <QChar>
#include <QWidget>
#include <functional>
#include <string>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace anchortrawler::browser {
class TWebBrowser;
}

namespace anchortrawler::shell {

class CueLineEdit;
class DockLayout;
class LinkMemo;
class TEsVersionLabel;
class TImage;
class TSplitter;
class TerminationSignals;

// The main window: the banner, the version label, and in the group box the address field, the link
// list, the hosted browser with its splitter and the two gathering buttons. Every handler runs through
// its CloseGuard, which shows the standard error box for an error leaving it and decides when the
// window may close.
class TForm1 : public QWidget, private harvesting::GatheringHost, private CloseGuardHost {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The controls, in creation order; each carries its name as its object name.
    TEsVersionLabel *EsVersionLabel1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    TSplitter *Splitter1 = nullptr;
    QLabel *Label1 = nullptr;
    CueLineEdit *txtLink = nullptr;
    LinkMemo *txtLinks = nullptr;
    QPushButton *cmdGetLinks = nullptr;
    QPushButton *cmdGetFrameLinks = nullptr;
    QFrame *pnlWEbBrowser = nullptr;
    browser::TWebBrowser *WebBrowser1 = nullptr;
    QFrame *Panel2 = nullptr;
    TImage *Image1 = nullptr;

    // The event handlers.
    void cmdGetLinksClick();
    void cmdGetFrameLinksClick();
    void FormCreate();
    void FormCloseQuery(bool &canClose);
    void Image1Click();
    void txtLinkKeyPress(QChar &key);
    void txtLinkKeyDown(int key, Qt::KeyboardModifiers shift);
    void WebBrowser1NavigateComplete2();

    // The desktop asks the program to end (SIGTERM, SIGHUP, SIGINT, the session manager's request):
    // every open box is answered with its default button, the handler underneath returns, and then
    // the window closes through the usual save. It closes even when links.txt cannot be written:
    // the list then goes to a rescue copy, named in a line on stderr.
    void endOnRequest();

    // The program's exit status: 1 when the list could be saved neither to links.txt nor to a
    // rescue copy at an end the desktop asked for, else 0.
    int exitStatus() const { return m_closeGuard.exitStatus(); }

    // Runs a handler: an error leaving it shows the standard error box, and a close asked for while
    // it runs (a signal during a nested wait) is carried out after the outermost handler returned.
    // Returns whether the handler ended normally.
    bool runHandler(const std::function<void()> &handler);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPageNotLoaded() override;
    std::u16string runHeaderLine() override;
    void appendLines(harvesting::Lines lines) override;
    automation::AutomationValue browserObject() override;
    automation::AutomationValue browserDocument() override;

    void showHandlerError(const std::string &text) override;
    bool queryClose() override;
    bool rescueList(const std::string &saveError) override;
    void endBoxes() override;
    void closeNow() override;
    void closeLater() override;

    void createControls();
    void centreOnScreen();
    // What links.txt and a rescue copy hold.
    storage::FileContent linkListContent() const;

    DockLayout *m_groupBoxLayout = nullptr;
    TerminationSignals *m_terminationSignals = nullptr;
    harvesting::DateTimeFormats m_dateTimeFormats;
    ListSaver m_listSaver;
    CloseGuard m_closeGuard;
    bool m_shownOnce = false;
};

// The main window of the program, set by the start-up.
extern TForm1 *Form1;

// Whether a completed navigation permits a gathering run; false at start.
extern bool PageLoaded;

} // namespace anchortrawler::shell
