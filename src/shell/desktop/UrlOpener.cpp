#include "shell/desktop/UrlOpener.h"

#include <QDesktopServices>

namespace anchortrawler::shell {

namespace {
std::function<bool(const QUrl &)> &replacementOpener() {
    static std::function<bool(const QUrl &)> opener;
    return opener;
}
} // namespace

bool openUrlExternally(const QUrl &url) {
    if (const auto &opener = replacementOpener()) {
        return opener(url);
    }
    return QDesktopServices::openUrl(url);
}

void setUrlOpener(std::function<bool(const QUrl &)> opener) {
    replacementOpener() = std::move(opener);
}

} // namespace anchortrawler::shell
