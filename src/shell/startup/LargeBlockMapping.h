#pragma once

#include <QByteArray>

namespace anchortrawler::shell {

// glibc serves a block of 128 KiB or more from a mapping of its own, which goes back to the system
// when it is freed; but each time such a block is freed it raises that threshold to the block's
// size (up to 32 MiB). The engine's renderers then keep what a big page's read freed around the
// blocks they still hold; a fixed threshold at glibc's own starting value keeps every large block of
// theirs in its own mapping (some 12 MB less in the renderer of a page of 100,000 links). Set
// through GLIBC_TUNABLES, which the engine's processes read when they start.
//
// The program itself keeps glibc's rising threshold: a gathering run's large buffers (the reply,
// the record, the lines) come and go within the click, and from the heap they reuse pages that are
// already there instead of a fresh mapping each, zero-filled page by page. What must not sit among
// them, the link list's blocks, is mapped on its own (harvesting::MappedBlock), and the freed pages
// go back once the program is idle after a run (releaseFreedMemorySoon).
//
// A threshold the user sets in GLIBC_TUNABLES is left as it is. Must run before the engine starts
// its processes.
void keepEngineLargeBlocksMapped();

// GLIBC_TUNABLES for the engine's processes: the user's own tunables with the fixed threshold after
// them, unless they set a threshold themselves.
QByteArray tunablesWithLargeBlocksMapped(const QByteArray &usersTunables);

} // namespace anchortrawler::shell
