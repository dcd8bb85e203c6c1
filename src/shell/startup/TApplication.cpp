#include "shell/startup/TApplication.h"

#include "shell/desktop/MessageBoxes.h"
#include "shell/resources/ResourceLookup.h"
#include "versioninfo/ProgramFileVersion.h"

#include <QDir>
#include <QEvent>
#include <QIcon>
#include <exception>

namespace anchortrawler::shell {

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv) {
    setOrganizationName(QStringLiteral("Anchortrawler"));
    setOrganizationDomain(QStringLiteral("anchortrawler.example"));
    setApplicationName(QStringLiteral("Anchortrawler"));
    setApplicationVersion(QString::fromStdString(versioninfo::programFileVersion().toString()));
    setDesktopFileName(QStringLiteral("anchortrawler"));
    setWindowIcon(mainIcon());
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
