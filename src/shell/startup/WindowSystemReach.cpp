#include "shell/startup/WindowSystemReach.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace anchortrawler::shell {

namespace {

std::string environmentText(const char *name) {
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::vector<std::string> platformCandidates() {
    const std::string requested = environmentText("QT_QPA_PLATFORM");
    std::vector<std::string> names;
    std::string_view rest = requested;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        entry = entry.substr(0, entry.find(':'));
        if (!entry.empty())
            names.emplace_back(entry);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    if (names.empty()) {
        if (environmentText("XDG_SESSION_TYPE") == "wayland")
            names.emplace_back("wayland");
        names.emplace_back("xcb");
    }
    return names;
}

std::optional<std::string> whyNoX11() {
    const std::string display = environmentText("DISPLAY");
    if (display.empty())
        return std::string("DISPLAY is not set");
    xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (connected)
        return std::nullopt;
    return "cannot connect to the X display " + display;
}

std::optional<std::string> whyNoWayland() {
    std::string socketPath = environmentText("WAYLAND_DISPLAY");
    if (socketPath.empty())
        return std::string("WAYLAND_DISPLAY is not set");
    if (socketPath.front() != '/') {
        const std::string runtimeFolder = environmentText("XDG_RUNTIME_DIR");
        if (runtimeFolder.empty())
            return std::string("XDG_RUNTIME_DIR is not set");
        socketPath = runtimeFolder + '/' + socketPath;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(address.sun_path))
        return "the Wayland socket's name is too long: " + socketPath;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0)
        return std::string("no socket for Wayland");
    const bool connected =
        ::connect(socketFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(socketFd);
    if (connected)
        return std::nullopt;
    return "cannot connect to the Wayland display " + socketPath;
}

} // namespace

std::optional<std::string> whyNoWindowSystem() {
    std::string reasons;
    for (const std::string &platform : platformCandidates()) {
        std::optional<std::string> reason;
        if (platform == "xcb")
            reason = whyNoX11();
        else if (platform.rfind("wayland", 0) == 0)
            reason = whyNoWayland();
        else
            return std::nullopt;
        if (!reason)
            return std::nullopt;
        reasons += (reasons.empty() ? "" : ", ") + *reason;
    }
    return reasons;
}

} // namespace anchortrawler::shell
