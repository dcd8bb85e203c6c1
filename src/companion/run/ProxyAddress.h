#pragma once

#include <QString>
#include <optional>

namespace anchortrawler::companion {

// The proxy --proxy names: http://, https:// or socks5:// (socks5h:// the same: the proxy resolves
// names), a host and a port. Credentials in the address are refused where they are given rather
// than sent or printed.
struct ProxyAddress {
    QString scheme; // http, https or socks5
    QString host;
    int port = 0;
};

struct ProxyAddressRead {
    std::optional<ProxyAddress> proxy;
    QString problem; // when there is none: why, without any credential of the address
};

ProxyAddressRead parseProxyAddress(const QString &text);

// "socks5://127.0.0.1:1080", as Chromium's --proxy-server takes it.
QString proxyServerSwitch(const ProxyAddress &proxy);

} // namespace anchortrawler::companion
