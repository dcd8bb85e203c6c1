#include "shell/window/FreedMemory.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace anchortrawler::shell {

namespace {

constexpr int kReleaseDelayMs = 100;

} // namespace

void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void releaseFreedMemorySoon(QObject *context) {
    QTimer::singleShot(kReleaseDelayMs, context, [] { releaseFreedMemory(); });
}

} // namespace anchortrawler::shell
