#pragma once
// Names one proxied TCP connection on the tunnel side: the stack socket's
// local port (the client's own source port) and its remote endpoint. The
// remote endpoint is part of the key so that two clients using the same
// source port towards different destinations never replace each other.
#include "net/SocketAddress.h"

#include <cstdint>
#include <functional>

namespace proxy {

struct ConnectionKey {
    uint16_t localPort = 0;
    urt::net::SocketAddress remote;

    friend bool operator==(const ConnectionKey &a, const ConnectionKey &b)
    {
        return a.localPort == b.localPort && a.remote.ip() == b.remote.ip() && a.remote.port() == b.remote.port();
    }
};

struct ConnectionKeyHash {
    std::size_t operator()(const ConnectionKey &key) const;
};

}  // namespace proxy
