#pragma once

#include <QProcess>
#include <QString>

namespace anchortrawler::testsupport {

// An X server of the test's own (Xvfb, which scripts/install-deps installs), for what only a real
// window system shows: a window made anew while it is shown, WebGL over a GL driver. It picks a
// free display itself and goes with this object.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    bool isRunning() const;
    // ":<number>", for DISPLAY; empty when it did not start.
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

} // namespace anchortrawler::testsupport
