#include "shell/startup/TApplication.h"

#include "shell/desktop/MessageBoxes.h"
#include "shell/resources/ResourceLookup.h"
#include "versioninfo/ProgramFileVersion.h"

#include <QDir>
#include <QEvent>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <exception>
#include <string>

namespace anchortrawler::shell {

struct TApplication::NameOnlyArguments {
    int count = 1;
    std::string name;
    char *vector[2] = {nullptr, nullptr};
};

TApplication::NameOnlyArguments &TApplication::nameOnlyArguments(const char *programName) {
    // One application object lives at a time, so one set serves each in turn.
    static NameOnlyArguments arguments;
    arguments.count = 1;
    arguments.name = programName ? programName : "";
    arguments.vector[0] = arguments.name.data();
    arguments.vector[1] = nullptr;
    return arguments;
}

TApplication::TApplication(const char *programName)
    : TApplication(nameOnlyArguments(programName)) {}

TApplication::TApplication(NameOnlyArguments &arguments)
    : QApplication(arguments.count, arguments.vector) {
    setOrganizationName(QStringLiteral("Anchortrawler"));
    setOrganizationDomain(QStringLiteral("anchortrawler.example"));
    setApplicationName(QStringLiteral("Anchortrawler"));
    setApplicationVersion(QString::fromStdString(versioninfo::programFileVersion().toString()));
    setDesktopFileName(QStringLiteral("anchortrawler"));
    setWindowIcon(mainIcon());
    // Without the translations installed the engine's texts stay English; nothing else depends on them.
    if (m_engineTexts.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtwebengine"),
                           QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_engineTexts);
}

QIcon TApplication::mainIcon() {
    const QDir group(findResourcePath(u"ICON", u"MAINICON"));
    QIcon icon;
    const QStringList sizes = group.entryList(QDir::Files, QDir::Name);
    for (const QString &size : sizes)
        icon.addFile(group.filePath(size));
    return icon;
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    QString errorText;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        errorText = QString::fromUtf8(error.what());
    } catch (...) {
        errorText = QStringLiteral("Unknown error");
    }
    // A close whose handler failed is refused, so the window stays open.
    if (event->type() == QEvent::Close)
        event->ignore();
    showErrorBox(activeWindow(), errorText);
    return false;
}

} // namespace anchortrawler::shell
