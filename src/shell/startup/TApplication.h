#pragma once

#include <QApplication>
#include <QTranslator>

namespace anchortrawler::shell {

// The application object: names the program, gives every window the program's icon, and turns an
// exception that leaves an event handler into the standard error box instead of ending the process.
// The web engine's own texts (the page's context menu) speak Russian like the rest of the window,
// from Qt's translations; the toolkit's are left as they are, so the boxes keep their OK.
// It is made from the program's name alone, so that neither the toolkit nor the engine reads any
// argument (-platform, -reverse, --webEngineArgs, ...); their environment variables still apply.
class TApplication : public QApplication {
    Q_OBJECT

public:
    explicit TApplication(const char *programName);

    bool notify(QObject *receiver, QEvent *event) override;

    // The icon MAINICON with all its stored sizes.
    static QIcon mainIcon();

private:
    // The argument count and vector the toolkit keeps referring to for the object's whole life.
    struct NameOnlyArguments;
    static NameOnlyArguments &nameOnlyArguments(const char *programName);
    explicit TApplication(NameOnlyArguments &arguments);

    QTranslator m_engineTexts;
};

} // namespace anchortrawler::shell
