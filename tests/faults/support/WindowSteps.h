#pragma once

#include "shell/desktop/MessageBoxes.h"
#include "support/FileBytes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace anchortrawler::shell {
class TForm1;
} // namespace anchortrawler::shell

namespace anchortrawler::testsupport {
class TestHttpServer;
} // namespace anchortrawler::testsupport

namespace anchortrawler::faults {

// What a user does with the window, through its own controls: type an address and press Enter,
// press a gathering button. Boxes are recorded by a BoxRecorder instead of shown.

void typeAddressAndEnter(shell::TForm1 &form, const QString &address);

QString linksCaption(int links);
QString frameLinksCaption(int links, int frames);

// Waits until both captions show the counts of a page with `links` links and `frames` frames.
bool waitForCounts(shell::TForm1 &form, int links, int frames, int timeoutMs = 30000);

// Navigates and waits for the counts.
bool loadPage(shell::TForm1 &form, const QString &address, int links, int frames, int timeoutMs = 30000);

void clickGetLinks(shell::TForm1 &form);
void clickGetFrameLinks(shell::TForm1 &form);

QStringList listLines(const shell::TForm1 &form);

// A run as it stands in the list: its header line is checked for its prefix and dropped.
bool isRunHeader(const QString &line);

// The lines of the list with every run header replaced by "<header>", for comparing.
QStringList withHeadersMarked(const QStringList &lines);

// links.txt as lines, decoded in the character set this process saves in, or as UTF-8 with its
// byte-order mark; `whole` is false when the file is missing, the mark is missing or a line lacks
// its CR LF.
struct SavedList {
    bool whole = false;
    QStringList lines;
};
SavedList readSavedList(const QString &path);
SavedList readSavedList(const QString &path, bool utf8);

// Whether any top-level window other than `own` is visible (an engine dialog or a box).
bool otherWindowsVisible(const QWidget *own);

// Whether the event loop still runs: a timer started now fires within the time.
bool eventLoopAnswers(int timeoutMs = 5000);

// The fault tests read and write whole files with the helpers every Qt test shares.
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

// A fixture page of tests/data/faults.
QByteArray faultPage(const QString &name);

// Serves every fixture page of tests/data/faults at "/<name>".
void serveFaultPages(testsupport::TestHttpServer &server);

// Records the message boxes the window would show, from construction to destruction.
class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder &) = delete;
    BoxRecorder &operator=(const BoxRecorder &) = delete;

    QStringList texts() const;
    const QList<shell::MessageBoxRequest> &boxes() const;
    void clear();

private:
    std::shared_ptr<QList<shell::MessageBoxRequest>> m_boxes;
};

} // namespace anchortrawler::faults
