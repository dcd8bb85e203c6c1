#pragma once

#include "companion/chromium/PipeTransport.h"

#include <QString>
#include <QStringList>

namespace anchortrawler::companion::chromium {

// Where Debian's chromium-headless-shell is, and whether it is there. The environment variable
// ANCHORTRAWLER_HEADLESS_SHELL names another file (tests point it at nothing to see the fallback).
QString headlessShellPath();
bool headlessShellInstalled();

// How the shell frames its messages with those switches: the protocol's CBOR, in which the long
// texts of a read pass without the escaping (and the renderer's conversion) of the JSON form.
inline constexpr PipeTransport::Framing kHeadlessShellFraming = PipeTransport::Framing::CborEnvelopes;

// The switches the companion starts the shell with, the user-data folder given; the sandbox stays
// on unless `withoutSandbox`.
QStringList headlessShellArguments(const QString &userDataFolder, bool withoutSandbox);

} // namespace anchortrawler::companion::chromium
