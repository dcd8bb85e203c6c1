#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace anchortrawler::shell {

// The program's resources are compiled in under :/resources/<TYPE>/<NAME>; a NAME is a file, or a
// folder for a group such as the icon's sizes. Types and names are compared without regard to case,
// and only the compiled-in tree is searched, never the file system.

// The stored bytes of a resource file. Throws EResNotFound when there is no such file.
QByteArray findResource(QStringView type, QStringView name);

// The resource path (":/resources/TYPE/NAME" as stored) of a file or a group folder. Throws
// EResNotFound when there is none.
QString findResourcePath(QStringView type, QStringView name);

// The stored names of every resource of one type; empty when the type is unknown.
QStringList resourceNames(QStringView type);

} // namespace anchortrawler::shell
