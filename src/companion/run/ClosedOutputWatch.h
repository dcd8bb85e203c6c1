#pragma once

#include <QObject>
#include <QTimer>

namespace anchortrawler::companion {

// A reader that has gone (`| head -1`) is otherwise noticed only at the next write, which a slow
// page may hold back for its whole time. When stdout is a pipe, it is looked at now and then, and a
// pipe without its reader ends the process at once, as a write into it would.
class ClosedOutputWatch : public QObject {
    Q_OBJECT

public:
    explicit ClosedOutputWatch(QObject *parent = nullptr);

private:
    QTimer m_timer;
};

} // namespace anchortrawler::companion
