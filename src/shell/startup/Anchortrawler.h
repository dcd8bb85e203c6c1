#pragma once

#include <QString>
#include <QStringView>
#include <functional>

class QWidget;

namespace anchortrawler::shell {

// What the start-up sequence works with. The program uses the defaults; tests point the readme at
// another resource or look at the main window once it shows.
struct StartupOptions {
    QString readmeType = QStringLiteral("QORV");
    QString readmeName = QStringLiteral("Anchortrawler");
    QString readmeFileName = QStringLiteral("Anchortrawler-readme.txt");
    // Runs once the main window has been shown, just before the event loop starts.
    std::function<void(QWidget &mainWindow)> windowShown;
};

// Writes the resource's bytes to `fileName`. A missing resource throws EResNotFound to the caller;
// every failure while writing is absorbed.
void SaveResourceToFile(QStringView type, QStringView name, const QString &fileName);

// The start-up sequence: the check that a window system can be reached, the readme, the application object
// (which gets the program's name and no argument), the style, the main window and the event loop. Returns the
// exit code: 0, or 1 when the list was lost at an end the desktop asked for (see TForm1::endOnRequest). No
// window system and a missing readme resource throw to the caller.
int runStartup(const char *programName, const StartupOptions &options);

// main()'s body: runs the sequence under the program's name, ignoring every other argument, and
// reports an error that escapes it on stderr ("anchortrawler: <message>"), exiting non-zero.
int anchortrawlerMain(int argc, char **argv, const StartupOptions &options);

} // namespace anchortrawler::shell
