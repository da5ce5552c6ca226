#pragma once
// The local proxy side of one edge connection: the listener on 127.0.0.1,
// the running client handshakes, the clients waiting on the stack, the relay
// sockets of SOCKS5 UDP associations, and the channels to the stack sockets'
// wakers and to the tunnel side's translation (the Nat).
#include "connector/ProxyConnection.h"
#include "connector/ProxyCredentials.h"
#include "doh/ResolverSettings.h"
#include "net/SocketAddress.h"
#include "net/tcp/TcpListener.h"
#include "rt/Async.h"
#include "rt/PendingSet.h"
#include "rt/Result.h"
#include "signal/Signal.h"
#include "stack/NetStack.h"
#include "translate/ProxyChannels.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace proxy {

// A UDP association's relay socket with the TCP connection that asked for
// it; the association lives as long as that connection.
struct RelayEntry {
    UdpSocket relay;
    TcpStream control;
    urt::net::SocketAddress client;  // the client's UDP address
};

// A relay entry back from its wait: a datagram may be queued, or the
// association's control connection ended.
struct RelayReady {
    RelayEntry entry;
    bool controlClosed = false;
};
using RelayWaits = urt::rt::PendingSet<urt::Async<RelayReady>>;
using Handshakes = urt::rt::PendingSet<urt::Async<urt::Result<ProxyConnection>>>;

// What a TCP client is owed once its stack socket has connected (or failed).
struct PendingReply {
    ReplyProtocol protocol;
    std::vector<uint8_t> earlyData;
};

struct Proxy {
    Proxy(std::shared_ptr<urt::net::tcp::TcpListener> listener, std::shared_ptr<NetStack> stack, urt::signal::Signal stackSignal,
          WakeSender wakeSender, WakeReceiver wakeReceiver, NewSocketSender newSockets, std::size_t stackBufferSize,
          urt::net::IpAddress interfaceV4, urt::net::IpAddress interfaceV6, doh::ResolverSettings resolver)
        : listener(std::move(listener)), stack(std::move(stack)), stackSignal(std::move(stackSignal)),
          wakeSender(std::move(wakeSender)), wakeReceiver(std::move(wakeReceiver)), newSockets(std::move(newSockets)),
          stackBufferSize(stackBufferSize), interfaceV4(interfaceV4), interfaceV6(interfaceV6),
          resolver(std::move(resolver))
    {
    }
    Proxy(const Proxy &) = delete;
    Proxy &operator=(const Proxy &) = delete;

    std::shared_ptr<urt::net::tcp::TcpListener> listener; // outlives the edge connection
    Handshakes handshakes;
    ClientMap clients;
    std::shared_ptr<NetStack> stack;
    urt::signal::Signal stackSignal;
    WakeSender wakeSender;
    WakeReceiver wakeReceiver;
    NewSocketSender newSockets;
    ReadinessWaits clientWaits;
    RelayWaits relayWaits;
    std::size_t stackBufferSize;
    urt::net::IpAddress interfaceV4;
    urt::net::IpAddress interfaceV6;
    doh::ResolverSettings resolver;
    connector::SharedCredentials credentials; // what every client must give
    std::unordered_map<ConnectionKey, PendingReply, ConnectionKeyHash> pendingReplies;
};

// Yields the entry at its first resumption (a relay socket that just
// delivered is tried again at once).
urt::Async<RelayReady> relay_ready(RelayEntry entry);
// Yields the entry once a datagram can be read or the control connection
// has closed (bytes the client sends on it are discarded). Destroying it
// closes both sockets.
urt::Async<RelayReady> wait_relay_readable(RelayEntry entry);

}  // namespace proxy
