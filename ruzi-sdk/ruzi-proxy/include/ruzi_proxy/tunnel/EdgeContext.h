#pragma once
// What the tunnel's tasks share of a started proxy: the WireGuard tunnel
// object, the edge's addresses, the routing id and the host's status report.
// Shared by reference count between the tasks of one proxy.
#include "net/SocketAddress.h"
#include "wireguard/Tunnel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace ruzi_proxy {

enum class Status { ConnectionAttempt = 0, Connected = 1, ConnectionEnded = 2, Stopped = 3, NoNetwork = 4, EdgeUnreachable = 5 };

struct EdgeContext {
    std::shared_ptr<wireguard::Tunnel> tunnel;
    urt::net::IpAddress edgeV4;
    urt::net::IpAddress edgeV6;
    std::array<std::uint8_t, 3> routingId{};
    // The host's status callback; called on the proxy thread.
    std::function<void(Status, std::optional<std::string>)> report;
};

// Every message of four or more bytes carries the routing id in bytes 1-3
// on its way to the edge, and has them cleared on its way back.
void applyRoutingId(std::span<std::uint8_t> message, const std::array<std::uint8_t, 3> &routingId);
void clearRoutingId(std::span<std::uint8_t> message);

} // namespace ruzi_proxy
