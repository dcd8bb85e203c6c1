#pragma once

#include <QString>
#include <QStringList>

namespace anchortrawler::companion::chromium {

// Where Debian's chromium-headless-shell is, and whether it is there. The environment variable
// ANCHORTRAWLER_HEADLESS_SHELL names another file (tests point it at nothing to see the fallback).
QString headlessShellPath();
bool headlessShellInstalled();

// The switches the companion starts the shell with, the user-data folder given; the sandbox stays
// on unless `withoutSandbox`.
QStringList headlessShellArguments(const QString &userDataFolder, bool withoutSandbox);

} // namespace anchortrawler::companion::chromium
