#pragma once

#include <QByteArray>

namespace anchortrawler::shell {

// glibc serves a block of 128 KiB or more from a mapping of its own, which goes back to the system
// when it is freed; but each time such a block is freed it raises that threshold to the block's
// size (up to 32 MiB). After the first read of a big page has freed its reply, its record and its
// lines, the next read's buffers come from the heap instead, where what is freed around the blocks
// still held (the list's) stays resident. Fixing the threshold at glibc's own starting value keeps
// every large block in its own mapping, in this process and, through GLIBC_TUNABLES, in the
// engine's processes, whose renderers allocate the same way (some 30 to 50 MB less at the peak of
// ten gatherings of 100,000 links).
//
// A threshold the user sets in GLIBC_TUNABLES is left as it is, for this process and the engine's.
// Must run before the engine starts its processes.
void keepLargeBlocksMapped();

// GLIBC_TUNABLES for the engine's processes: the user's own tunables with the fixed threshold after
// them, unless they set a threshold themselves.
QByteArray tunablesWithLargeBlocksMapped(const QByteArray &usersTunables);

} // namespace anchortrawler::shell
