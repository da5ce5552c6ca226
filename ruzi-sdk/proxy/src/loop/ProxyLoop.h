#pragma once
// The local proxy loop of one edge connection (log target "proxy"): takes
// the stack's outgoing packets and the relayed UDP datagrams and hands them
// to the link output, which encapsulates them and sends them to the edge in
// batches on this thread, and serves the listener, the handshakes, the stack sockets' wake
// messages and the clients' readiness.
#include "loop/Proxy.h"
#include "net/udp/UdpSocket.h"
#include "rt/Async.h"
#include "rt/Result.h"
#include "wireguard/Tunnel.h"

#include <array>
#include <cstdint>
#include <memory>

namespace proxy {

// Never completes successfully: a failed send to the edge (reported by the
// link output) ends it.
urt::Async<urt::Result<void>> process_proxy_packets(std::shared_ptr<wireguard::Tunnel> tunnel,
                                                    std::array<uint8_t, 3> routingId, UdpSocket edge,
                                                    std::unique_ptr<Proxy> proxy);

// Whether a send error means the network under the socket is gone for now
// (the address or route went away); such a packet is dropped and the loop
// goes on.
bool networkResourceGone(const urt::IoError &error);

}  // namespace proxy
