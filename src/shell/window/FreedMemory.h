#pragma once

class QObject;

namespace anchortrawler::shell {

// Gives the heap's free pages back to the system. After a gathering run the heap holds the freed
// pieces of the run's reply, record and lines, which glibc keeps where they lie inside its heap;
// only malloc_trim returns those (on a page of 100,000 links, some 40 MB of the program's memory).
void releaseFreedMemory();

// The same a moment from now (while `context` lives), so that what was just asked for, such as the
// list's paint after a run, comes first.
void releaseFreedMemorySoon(QObject *context);

} // namespace anchortrawler::shell
