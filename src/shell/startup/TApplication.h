#pragma once

#include <QApplication>

namespace anchortrawler::shell {

// The application object: names the program, gives every window the program's icon, and turns an
// exception that leaves an event handler into the standard error box instead of ending the process.
class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The icon MAINICON with all its stored sizes.
    static QIcon mainIcon();
};

} // namespace anchortrawler::shell
