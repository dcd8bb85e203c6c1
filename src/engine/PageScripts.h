#pragma once

#include <QString>
#include <QtGlobal>
#include <string_view>

namespace anchortrawler::engine {

// The isolated world in which the bridge's own scripts run. The page's own scripts live in the main
// world and can neither see nor change what runs here.
inline constexpr quint32 kBridgeWorldId = 42;

// The page scripts of pagescripts/PageScripts.h that the bridge runs, as Qt WebEngine takes them.
QString scriptText(std::string_view script);

// Runs in every document of the page, sub-frames included, and reports it by writing the session
// token to the console.
QString documentReportScript(const QString &token);

// What documentCreatedScript writes to the console: the session token and " created".
QString documentCreatedMessage(const QString &token);

// Runs in the top document of the page as soon as it is created, which is when a navigation has
// committed, and says so by writing documentCreatedMessage(token) to the console.
QString documentCreatedScript(const QString &token);

// A regular expression (its source text) that matches only absolute addresses whose href the
// engine gives exactly as written. The page read takes those as written instead of resolving them.
QString canonicalAddressPattern();

// Reads the top document (and, for a full read, every document below it) in one go and returns
// the page record's wire text. `full` false reads the link and frame counts only.
QString pageReadScript(bool full);

} // namespace anchortrawler::engine
