#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <cstdint>
#include <sys/types.h>

namespace anchortrawler::companion::chromium {

// Ends every renderer of one headless shell that holds more memory than the bound: the shell's
// processes are its process group, its renderers those with --type=renderer, looked at in /proc a
// few times a second. The DevTools protocol does not say which process a page's renderer is, so a
// page learns of an end for memory by its own renderer's crash, which follows at once: each page
// has a renderer of its own.
class RendererMemoryWatch : public QObject {
    Q_OBJECT

public:
    RendererMemoryWatch(pid_t processGroup, std::uint64_t boundBytes, QObject *parent = nullptr);

    // True once for each renderer ended for memory in the last seconds: the page whose renderer
    // has just crashed takes the reason.
    bool takeRecentEnd();

private:
    void look();
    bool isRenderer(pid_t pid);

    pid_t m_processGroup;
    std::uint64_t m_boundBytes;
    QTimer m_timer;
    QSet<pid_t> m_renderers; // seen with a renderer's command line
    QSet<pid_t> m_ended;     // killed, and maybe not gone yet
    int m_untakenEnds = 0;
    QElapsedTimer m_sinceLastEnd;
};

} // namespace anchortrawler::companion::chromium
