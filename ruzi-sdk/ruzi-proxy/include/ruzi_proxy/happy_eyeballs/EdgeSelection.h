#pragma once
// Finding an edge that answers WireGuard on this network: the ports are
// tried one after the other, and for each the IPv4 and the IPv6 address race
// (IPv6 after a short head start for IPv4). A candidate wins only with a
// datagram the engine authenticates (a handshake response); anything else
// from the network is ignored. Log target "ruzi_proxy::happy_eyeballs".
#include "net/SocketAddress.h"
#include "net/udp/UdpSocket.h"
#include "rt/Async.h"
#include "rt/Result.h"
#include "ruzi_proxy/ProxyContext.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace ruzi_proxy {

// The waits and lists of edge selection; the defaults are the product's.
struct EdgeSelectionTimings {
    std::chrono::nanoseconds ipv6HeadStart = std::chrono::milliseconds(50);
    // Response waits after each initiation, taken from the end: 2, 2, 1 s.
    std::vector<std::chrono::nanoseconds> responseWaits = {std::chrono::seconds(1), std::chrono::seconds(2),
                                                           std::chrono::seconds(2)};
    std::chrono::nanoseconds cookieBackoff = std::chrono::seconds(2);
    // Taken from the end: 2408, 500, 1701, 4500.
    std::vector<std::uint16_t> ports = {4500, 1701, 500, 2408};
    int attempts = 3;
    std::chrono::nanoseconds retryPause = std::chrono::seconds(3);
};

// One candidate: a socket connected to `peer`, handshake initiations until a
// response authenticates (the socket is the result), or the time-out error
// after the last wait. An authenticated cookie reply makes it wait and start
// a new cycle.
urt::Async<urt::Result<urt::net::udp::UdpSocket>> race_edge_handshakes(std::shared_ptr<ProxyContext> context,
                                                                       urt::net::SocketAddress peer,
                                                                       EdgeSelectionTimings timings);

// One pass over the port list; the winner's socket, or the error of the
// candidate that failed last.
urt::Async<urt::Result<urt::net::udp::UdpSocket>> select_edge(std::shared_ptr<ProxyContext> context,
                                                              EdgeSelectionTimings timings);

// Up to `attempts` passes with a pause between; after the last failure the
// host is told EdgeUnreachable (5) and the error is returned.
urt::Async<urt::Result<urt::net::udp::UdpSocket>> select_edge_with_retries(std::shared_ptr<ProxyContext> context,
                                                                           EdgeSelectionTimings timings);

} // namespace ruzi_proxy
