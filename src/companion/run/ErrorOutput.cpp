#include "companion/run/ErrorOutput.h"

#include "companion/run/DumpCommandLine.h"
#include "system/ProgramErrorOutput.h"
#include "text/OneLineLink.h"

#include <QByteArray>
#include <string_view>

namespace anchortrawler::companion {

namespace {

constexpr qsizetype kLongestAddressInLine = 200;

} // namespace

void writeError(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    system::writeProgramError(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString withControlsEncoded(const QString &text) {
    return QString::fromStdU16String(text::withControlsEncoded(text.toStdU16String()));
}

void writePageLine(const QString &address, const QString &text) {
    // An address, or a reason that quotes one, can hold what a terminal would act upon.
    writeError(QStringLiteral("%1: %2: %3\n")
                   .arg(QLatin1String(kProgramName), withControlsEncoded(addressForLine(address)),
                        withControlsEncoded(text)));
}

QString addressForLine(const QString &address) {
    if (address.size() <= kLongestAddressInLine)
        return address;
    qsizetype kept = kLongestAddressInLine;
    // A surrogate pair stays whole.
    if (address.at(kept - 1).isHighSurrogate())
        --kept;
    return QStringLiteral("%1... (%2 characters)").arg(address.left(kept)).arg(address.size());
}

} // namespace anchortrawler::companion
