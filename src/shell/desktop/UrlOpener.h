#pragma once

#include <QUrl>
#include <functional>

namespace anchortrawler::shell {

// Opens an address in the desktop's default handler (QDesktopServices::openUrl). Tests replace the
// opener so that no outside program starts; an empty function restores the real one.
bool openUrlExternally(const QUrl &url);
void setUrlOpener(std::function<bool(const QUrl &)> opener);

} // namespace anchortrawler::shell
