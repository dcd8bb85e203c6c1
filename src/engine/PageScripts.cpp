#include "engine/PageScripts.h"

#include "pagescripts/PageScripts.h"

#include <string>

namespace anchortrawler::engine {

namespace {

std::string toUtf8(const QString &text) {
    return text.toStdString();
}

} // namespace

QString scriptText(std::string_view script) {
    return QString::fromUtf8(script.data(), static_cast<qsizetype>(script.size()));
}

QString documentReportScript(const QString &token) {
    return scriptText(pagescripts::documentReportScript(toUtf8(token)));
}

QString documentCreatedMessage(const QString &token) {
    return scriptText(pagescripts::documentCreatedMessage(toUtf8(token)));
}

QString documentCreatedScript(const QString &token) {
    return scriptText(pagescripts::documentCreatedScript(toUtf8(token)));
}

QString canonicalAddressPattern() {
    return scriptText(pagescripts::canonicalAddressPattern());
}

QString pageReadScript(bool full) {
    // The same text for every read of a kind: made once.
    static const QString fullRead = scriptText(pagescripts::pageReadScript(true));
    static const QString countsRead = scriptText(pagescripts::pageReadScript(false));
    return full ? fullRead : countsRead;
}

} // namespace anchortrawler::engine
