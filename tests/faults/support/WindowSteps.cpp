#include "support/WindowSteps.h"

#include "shell/browser/TWebBrowser.h"
#include "shell/desktop/MessageBoxes.h"
#include "shell/widgets/CueLineEdit.h"
#include "shell/widgets/LinkMemo.h"
#include "shell/window/Unit1.h"
#include "storage/TextEncoding.h"
#include "support/EventWait.h"
#include "support/TestHttpServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace anchortrawler::faults {

namespace {

const QString kHeaderPrefix = QStringLiteral("-------------- ");

} // namespace

void typeAddressAndEnter(shell::TForm1 &form, const QString &address) {
    // Set rather than typed key by key: a megabyte of keystrokes would take minutes.
    form.txtLink->setText(address);
    form.txtLink->setFocus();
    QTest::keyClick(form.txtLink, Qt::Key_Return);
}

QString linksCaption(int links) {
    return QStringLiteral("Получить ссылки (%1)").arg(links);
}

QString frameLinksCaption(int links, int frames) {
    return QStringLiteral("Получить ссылки (%1) со страницы с фреймами (%2)").arg(links).arg(frames);
}

bool waitForCounts(shell::TForm1 &form, int links, int frames, int timeoutMs) {
    return testsupport::waitFor(
        [&] {
            return form.cmdGetLinks->text() == linksCaption(links) &&
                   form.cmdGetFrameLinks->text() == frameLinksCaption(links, frames);
        },
        timeoutMs);
}

bool loadPage(shell::TForm1 &form, const QString &address, int links, int frames, int timeoutMs) {
    // Another page with the same counts may be showing: the captions are reset to tell them apart.
    form.cmdGetLinks->setText(QStringLiteral("-"));
    form.cmdGetFrameLinks->setText(QStringLiteral("-"));
    typeAddressAndEnter(form, address);
    return waitForCounts(form, links, frames, timeoutMs);
}

void clickGetLinks(shell::TForm1 &form) {
    QTest::mouseClick(form.cmdGetLinks, Qt::LeftButton);
}

void clickGetFrameLinks(shell::TForm1 &form) {
    QTest::mouseClick(form.cmdGetFrameLinks, Qt::LeftButton);
}

QStringList listLines(const shell::TForm1 &form) {
    QStringList lines;
    form.txtLinks->linkList().forEachLine([&lines](std::u16string_view line) {
        lines << QString::fromUtf16(line.data(), qsizetype(line.size()));
    });
    return lines;
}

bool isRunHeader(const QString &line) {
    return line.startsWith(kHeaderPrefix) && line.size() > kHeaderPrefix.size();
}

QStringList withHeadersMarked(const QStringList &lines) {
    QStringList marked;
    for (const QString &line : lines)
        marked << (isRunHeader(line) ? QStringLiteral("<header>") : line);
    return marked;
}

SavedList readSavedList(const QString &path) {
    return readSavedList(path, storage::isUtf8Codeset(storage::userCodeset()));
}

SavedList readSavedList(const QString &path, bool utf8) {
    SavedList saved;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return saved;
    QByteArray bytes = file.readAll();
    QString text;
    if (utf8) {
        if (!bytes.startsWith("\xEF\xBB\xBF"))
            return saved;
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        text = QString::fromLatin1(bytes);
    }
    if (text.isEmpty()) {
        saved.whole = true;
        return saved;
    }
    if (!text.endsWith(QStringLiteral("\r\n")))
        return saved;
    text.chop(2);
    saved.lines = text.split(QStringLiteral("\r\n"));
    for (const QString &line : saved.lines) {
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
            return saved;
    }
    saved.whole = true;
    return saved;
}

bool otherWindowsVisible(const QWidget *own) {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget != own && widget->isVisible() && !widget->inherits("QToolTip") &&
            widget->windowType() != Qt::ToolTip)
            return true;
    }
    return false;
}

bool eventLoopAnswers(int timeoutMs) {
    bool fired = false;
    QTimer::singleShot(10, [&fired] { fired = true; });
    return testsupport::waitFor([&fired] { return fired; }, timeoutMs);
}

QByteArray faultPage(const QString &name) {
    return readFileBytes(QStringLiteral(ANCHORTRAWLER_FAULT_PAGES_DIR "/") + name);
}

void serveFaultPages(testsupport::TestHttpServer &server) {
    const QDir pages(QStringLiteral(ANCHORTRAWLER_FAULT_PAGES_DIR));
    for (const QString &name : pages.entryList(QDir::Files))
        server.setHtmlRoute(QLatin1Char('/') + name, faultPage(name));
}

BoxRecorder::BoxRecorder()
    : m_boxes(std::make_shared<QList<shell::MessageBoxRequest>>()) {
    shell::setMessageBoxInterceptor(
        [boxes = m_boxes](const shell::MessageBoxRequest &request) { boxes->append(request); });
}

BoxRecorder::~BoxRecorder() {
    shell::setMessageBoxInterceptor({});
}

QStringList BoxRecorder::texts() const {
    QStringList texts;
    for (const auto &box : *m_boxes)
        texts << box.text;
    return texts;
}

const QList<shell::MessageBoxRequest> &BoxRecorder::boxes() const {
    return *m_boxes;
}

void BoxRecorder::clear() {
    m_boxes->clear();
}

} // namespace anchortrawler::faults
