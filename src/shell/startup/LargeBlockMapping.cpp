#include "shell/startup/LargeBlockMapping.h"

#include <QtGlobal>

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

void keepEngineLargeBlocksMapped() {
    const QByteArray tunables = qgetenv("GLIBC_TUNABLES");
    if (setsThreshold(tunables))
        return;
    qputenv("GLIBC_TUNABLES", tunablesWithLargeBlocksMapped(tunables));
}

} // namespace anchortrawler::shell
