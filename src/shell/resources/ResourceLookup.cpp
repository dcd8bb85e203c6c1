#include "shell/resources/ResourceLookup.h"

#include "shell/resources/EResNotFound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace anchortrawler::shell {

namespace {

const QString kResourceRoot = QStringLiteral(":/resources");

// The stored entry of `dir` equal to `wanted` without regard to case; empty when there is none.
// Entries come sorted, so two stored names that differ only in case resolve the same way every time.
QString matchEntry(const QDir &dir, QStringView wanted, QDir::Filters filters) {
    if (wanted.isEmpty())
        return {};
    const QStringList entries = dir.entryList(filters | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (QStringView(entry).compare(wanted, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

[[noreturn]] void throwNotFound(QStringView name) {
    throw EResNotFound("Resource " + name.toString().toStdString() + " not found");
}

// The stored path of the resource, or empty.
QString lookUp(QStringView type, QStringView name) {
    const QDir root(kResourceRoot);
    const QString storedType = matchEntry(root, type, QDir::Dirs);
    if (storedType.isEmpty())
        return {};
    const QDir typeDir(root.filePath(storedType));
    const QString storedName = matchEntry(typeDir, name, QDir::Dirs | QDir::Files);
    if (storedName.isEmpty())
        return {};
    return typeDir.filePath(storedName);
}

} // namespace

QString findResourcePath(QStringView type, QStringView name) {
    const QString path = lookUp(type, name);
    if (path.isEmpty())
        throwNotFound(name);
    return path;
}

QByteArray findResource(QStringView type, QStringView name) {
    const QString path = lookUp(type, name);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throwNotFound(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throwNotFound(name);
    return file.readAll();
}

QStringList resourceNames(QStringView type) {
    const QDir root(kResourceRoot);
    const QString storedType = matchEntry(root, type, QDir::Dirs);
    if (storedType.isEmpty())
        return {};
    return QDir(root.filePath(storedType))
        .entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace anchortrawler::shell
