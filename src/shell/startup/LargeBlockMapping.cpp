#include "shell/startup/LargeBlockMapping.h"

#include <QtGlobal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace anchortrawler::shell {

namespace {

constexpr int kMappedBlockBytes = 128 * 1024;
constexpr char kThresholdTunable[] = "glibc.malloc.mmap_threshold";

bool setsThreshold(const QByteArray &tunables) {
    return tunables.contains(kThresholdTunable);
}

} // namespace

QByteArray tunablesWithLargeBlocksMapped(const QByteArray &usersTunables) {
    if (setsThreshold(usersTunables))
        return usersTunables;
    const QByteArray ours = QByteArray(kThresholdTunable) + '=' + QByteArray::number(kMappedBlockBytes);
    return usersTunables.isEmpty() ? ours : usersTunables + ':' + ours;
}

void keepLargeBlocksMapped() {
    const QByteArray tunables = qgetenv("GLIBC_TUNABLES");
    // glibc read the tunables when this process started; a threshold among them is in force here.
    if (setsThreshold(tunables))
        return;
    qputenv("GLIBC_TUNABLES", tunablesWithLargeBlocksMapped(tunables));
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
#endif
}

} // namespace anchortrawler::shell
