#include "shell/window/Unit1.h"

#include "engine/EngineVersion.h"
#include "harvesting/LinkGathering.h"
#include "shell/browser/TWebBrowser.h"
#include "shell/desktop/MessageBoxes.h"
#include "shell/desktop/UrlOpener.h"
#include "shell/resources/MakerSettings.h"
#include "shell/resources/ResourceLookup.h"
#include "shell/startup/TerminationSignals.h"
#include "shell/widgets/CueLineEdit.h"
#include "shell/widgets/LinkMemo.h"
#include "shell/widgets/TEsVersionLabel.h"
#include "shell/widgets/TImage.h"
#include "shell/widgets/TSplitter.h"
#include "shell/window/DockLayout.h"
#include "shell/window/FreedMemory.h"
#include "storage/TextEncoding.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <chrono>
#include <memory>

namespace anchortrawler::shell {

TForm1 *Form1 = nullptr;
bool PageLoaded = false;

namespace {

constexpr int kBrowserPanelWidth = 200;
// What WebBrowser1 gets of that width: the panel's bevel on both sides and its own right margin.
constexpr int kBrowserWidthWhenShown = kBrowserPanelWidth - 2 - 1;
constexpr int kSplitterMinSize = 193;

QString toQString(const std::u16string &text) {
    return QStringView(text).toString();
}

bool isEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Where a user looks without a terminal: the engine the pages run in, and how old its security
// fixes are.
QString engineVersionNote() {
    const engine::EngineVersion engine = engine::runningEngineVersion();
    return QStringLiteral(
               "Браузер: Qt WebEngine %1 на основе Chromium %2, исправления безопасности по Chromium %3")
        .arg(engine.qtWebEngine, engine.chromium, engine.securityPatch);
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , m_dateTimeFormats(harvesting::DateTimeFormats::fromCurrentLocale())
    , m_listSaver([this] { return linkListContent(); })
    , m_closeGuard(*this) {
    createControls();
    m_terminationSignals = new TerminationSignals(this, [this] { endOnRequest(); });
    runHandler([this] { FormCreate(); });
}

TForm1::~TForm1() {
    if (m_closeGuard.isEnding()) {
        resumeMessageBoxes();
    }
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

void TForm1::createControls() {
    setWindowTitle(QStringLiteral("Anchortrawler - граббер всех ссылок с web-страницы"));
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(11);
    setFont(windowFont);
    setMinimumWidth(600);

    auto *formLayout = new DockLayout(this);

    EsVersionLabel1 = new TEsVersionLabel(this);
    EsVersionLabel1->setObjectName(QStringLiteral("EsVersionLabel1"));
    QFont versionFont(QStringLiteral("Segoe UI"));
    versionFont.setPixelSize(16);
    EsVersionLabel1->setFont(versionFont);
    EsVersionLabel1->setVersionText(
        QStringLiteral("Anchortrawler - граббер всех ссылок с web-страницы, версия "));
    EsVersionLabel1->setToolTip(engineVersionNote());
    formLayout->addWidget(EsVersionLabel1, DockLayout::Align::Top, QRect(0, 145, 1022, 21));

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    formLayout->addWidget(GroupBox1, DockLayout::Align::Client, QRect(2, 168, 1018, 315),
                          QMargins(2, 2, 2, 2));
    m_groupBoxLayout = new DockLayout(GroupBox1);
    // The working area: one line of the font plus 2 below the top edge, 2 inside the others.
    m_groupBoxLayout->setContentsMargins(2, 15, 2, 2);

    Splitter1 = new TSplitter(m_groupBoxLayout, GroupBox1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setMinSize(kSplitterMinSize);
    m_groupBoxLayout->addWidget(Splitter1, DockLayout::Align::Right, QRect(1006, 56, 3, 195));

    Label1 = new QLabel(GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(false);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setText(
        QStringLiteral("Укажите адрес и нажмите клавишу \"Enter\", после загрузки web страницы нажмите "
                       "\"Получить ссылки\" или \"Получить ссылки со страницы с фреймами\":"));
    m_groupBoxLayout->addWidget(Label1, DockLayout::Align::Top, QRect(5, 15, 774, 13), QMargins(3, 0, 3, 1));

    txtLink = new CueLineEdit(GroupBox1);
    txtLink->setObjectName(QStringLiteral("txtLink"));
    txtLink->setTextHint(QStringLiteral("Укажите URL страницы"));
    txtLink->installEventFilter(this);
    m_groupBoxLayout->addWidget(txtLink, DockLayout::Align::Top, QRect(3, 32, 1012, 21),
                                QMargins(1, 3, 1, 3));

    txtLinks = new LinkMemo(GroupBox1);
    txtLinks->setObjectName(QStringLiteral("txtLinks"));
    txtLinks->setMinimumWidth(193);
    m_groupBoxLayout->addWidget(txtLinks, DockLayout::Align::Client, QRect(2, 56, 1001, 195),
                                QMargins(0, 0, 3, 0));

    cmdGetLinks = new QPushButton(QStringLiteral("Получить ссылки"), GroupBox1);
    cmdGetLinks->setObjectName(QStringLiteral("cmdGetLinks"));
    cmdGetLinks->setAutoDefault(false);
    // A run's transient pieces go back to the system once it has ended and its lines are shown.
    connect(cmdGetLinks, &QPushButton::clicked, this, [this] {
        runHandler([this] { cmdGetLinksClick(); });
        releaseFreedMemorySoon(this);
    });
    m_groupBoxLayout->addWidget(cmdGetLinks, DockLayout::Align::Bottom, QRect(5, 254, 1008, 25),
                                QMargins(3, 3, 3, 3));

    cmdGetFrameLinks = new QPushButton(QStringLiteral("Получить ссылки со страницы с фреймами"), GroupBox1);
    cmdGetFrameLinks->setObjectName(QStringLiteral("cmdGetFrameLinks"));
    cmdGetFrameLinks->setAutoDefault(false);
    connect(cmdGetFrameLinks, &QPushButton::clicked, this, [this] {
        runHandler([this] { cmdGetFrameLinksClick(); });
        releaseFreedMemorySoon(this);
    });
    m_groupBoxLayout->addWidget(cmdGetFrameLinks, DockLayout::Align::Bottom, QRect(5, 285, 1008, 25),
                                QMargins(3, 3, 3, 3));

    pnlWEbBrowser = new QFrame(GroupBox1);
    pnlWEbBrowser->setObjectName(QStringLiteral("pnlWEbBrowser"));
    pnlWEbBrowser->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlWEbBrowser->setLineWidth(1);
    m_groupBoxLayout->addWidget(pnlWEbBrowser, DockLayout::Align::Right, QRect(1012, 56, 1, 195),
                                QMargins(3, 0, 3, 0));
    auto *panelLayout = new DockLayout(pnlWEbBrowser);
    panelLayout->setContentsMargins(1, 1, 1, 1); // inside the one-pixel bevel

    WebBrowser1 = new browser::TWebBrowser(pnlWEbBrowser);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    connect(WebBrowser1, &browser::TWebBrowser::OnNavigateComplete2, this,
            [this] { runHandler([this] { WebBrowser1NavigateComplete2(); }); });
    panelLayout->addWidget(WebBrowser1, DockLayout::Align::Client, QRect(1, 4, 2, 187), QMargins(0, 3, 1, 3));
    // The browser has no width until a page has loaded; its page is laid out at the width it then
    // opens at, so that opening it does not lay a big page out a second time.
    WebBrowser1->setCollapsedViewWidth(kBrowserWidthWhenShown);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::NoFrame);
    // The strip keeps its own black whatever the application's style says.
    Panel2->setAutoFillBackground(true);
    QPalette black = Panel2->palette();
    black.setColor(QPalette::Window, Qt::black);
    Panel2->setPalette(black);
    Panel2->setStyleSheet(QStringLiteral("#Panel2 { background-color: black; border: none; }"));
    Panel2->setCursor(Qt::PointingHandCursor);
    formLayout->addWidget(Panel2, DockLayout::Align::Top, QRect(0, 0, 1022, 145));
    auto *bannerLayout = new DockLayout(Panel2);

    Image1 = new TImage(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setCursor(Qt::PointingHandCursor);
    QPixmap banner;
    banner.loadFromData(findResource(u"RCDATA", u"BANNER"), "JPEG");
    Image1->setPicture(banner);
    connect(Image1, &TImage::clicked, this, [this] { runHandler([this] { Image1Click(); }); });
    bannerLayout->addWidget(Image1, DockLayout::Align::Top, QRect(0, 0, 1022, 148));

    setTabOrder(txtLink, txtLinks);
    setTabOrder(txtLinks, cmdGetLinks);
    setTabOrder(cmdGetLinks, cmdGetFrameLinks);
    txtLink->setFocus(Qt::OtherFocusReason);

    resize(1022, 485);
    centreOnScreen();
}

void TForm1::centreOnScreen() {
    QScreen *target = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!target) {
        return;
    }
    // The whole window, frame included, goes to the middle of the screen's working area.
    const QRect available = target->availableGeometry();
    const QSize frame = frameGeometry().size();
    move(available.x() + (available.width() - frame.width()) / 2,
         available.y() + (available.height() - frame.height()) / 2);
}

void TForm1::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // The frame's size is known once the window exists on the screen.
        centreOnScreen();
    }
}

bool TForm1::runHandler(const std::function<void()> &handler) {
    return m_closeGuard.runHandler(handler);
}

void TForm1::closeEvent(QCloseEvent *event) {
    event->setAccepted(m_closeGuard.mayClose());
}

void TForm1::endOnRequest() {
    m_closeGuard.requestEnd();
}

void TForm1::showHandlerError(const std::string &text) {
    showErrorBox(this, QString::fromUtf8(text));
}

bool TForm1::queryClose() {
    bool permission = true;
    FormCloseQuery(permission);
    return permission;
}

bool TForm1::rescueList(const std::string &saveError) {
    return m_listSaver.rescue(saveError);
}

void TForm1::endBoxes() {
    endMessageBoxes();
}

void TForm1::closeNow() {
    close();
}

void TForm1::closeLater() {
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

storage::FileContent TForm1::linkListContent() const {
    // Encoded as it is written, in pieces: the list is never held a second time.
    const harvesting::LinkList &list = txtLinks->linkList();
    return storage::encodedLines([&list](const storage::LineVisitor &visit) { list.forEachLine(visit); },
                                 storage::userCodeset());
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    if (watched == txtLink && event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        runHandler([this, keyEvent] { txtLinkKeyDown(keyEvent->key(), keyEvent->modifiers()); });
        // Enter types a carriage return, whatever text the platform attaches to the key.
        QChar typed;
        if (isEnterKey(keyEvent->key())) {
            typed = QChar(u'\r');
        } else if (keyEvent->text().size() == 1) {
            typed = keyEvent->text().at(0);
        }
        if (!typed.isNull()) {
            runHandler([this, &typed] { txtLinkKeyPress(typed); });
            if (typed.isNull()) {
                return true; // the field gets no character for this key
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormCreate() {
    WebBrowser1->setSilent(true);
}

void TForm1::FormCloseQuery(bool &canClose) {
    m_listSaver.save();
    static_cast<void>(canClose); // left as it came: the window closes once the list is saved
}

void TForm1::Image1Click() {
    openUrlExternally(QUrl(QString::fromLatin1(maker::kWebPage)));
}

void TForm1::txtLinkKeyDown(int key, Qt::KeyboardModifiers shift) {
    static_cast<void>(shift); // Shift+Enter and Ctrl+Enter navigate as well
    if (!isEnterKey(key)) {
        return;
    }
    // What the runs before freed went back once each had ended (releaseFreedMemorySoon); pages freed
    // since are left to the load and the next run, which reuse them.
    try {
        WebBrowser1->Navigate(txtLink->text());
    } catch (...) {
        // The address field shows nothing for an address the browser refuses.
    }
}

void TForm1::txtLinkKeyPress(QChar &key) {
    if (key == QChar(u'\r')) {
        key = QChar(u'\0');
    }
}

void TForm1::WebBrowser1NavigateComplete2() {
    std::unique_ptr<engine::PageReadSession> read;
    harvesting::NavigationCaptions captions;
    try {
        read = WebBrowser1->beginPageRead(browser::TWebBrowser::ReadDepth::Counts);
        captions = harvesting::readNavigationCaptions(WebBrowser1->OleObject());
    } catch (...) {
        // A page that cannot be read leaves both captions as they were.
    }
    if (captions.getLinks) {
        cmdGetLinks->setText(toQString(*captions.getLinks));
    }
    if (captions.getFrameLinks) {
        cmdGetFrameLinks->setText(toQString(*captions.getFrameLinks));
    }
    PageLoaded = true;
    m_groupBoxLayout->setStoredWidth(pnlWEbBrowser, kBrowserPanelWidth);
}

void TForm1::cmdGetLinksClick() {
    const auto read = WebBrowser1->beginPageRead(browser::TWebBrowser::ReadDepth::Full);
    harvesting::runPageLinkGathering(PageLoaded, *this);
}

void TForm1::cmdGetFrameLinksClick() {
    const auto read = WebBrowser1->beginPageRead(browser::TWebBrowser::ReadDepth::Full);
    harvesting::runFrameLinkGathering(PageLoaded, *this);
}

void TForm1::showPageNotLoaded() {
    showMessage(this, QStringLiteral("Загрузите страницу сначала!"));
}

std::u16string TForm1::runHeaderLine() {
    return harvesting::runHeaderLine(std::chrono::system_clock::now(), m_dateTimeFormats);
}

void TForm1::appendLines(harvesting::Lines lines) {
    txtLinks->appendLines(std::move(lines));
}

automation::AutomationValue TForm1::browserObject() {
    return WebBrowser1->OleObject();
}

automation::AutomationValue TForm1::browserDocument() {
    return WebBrowser1->Document();
}

} // namespace anchortrawler::shell
