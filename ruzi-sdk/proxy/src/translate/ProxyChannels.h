#pragma once
// What the proxy loop and the address translation hand each other: wake
// messages of stack sockets, the proxy loop's clients waiting for send space,
// its readiness waits, and the announcements of new clients to the Nat.
#include "net/tcp/TcpStream.h"
#include "net/udp/UdpSocket.h"
#include "rt/Async.h"
#include "rt/PendingSet.h"
#include "rt/Unbounded.h"
#include "stack/ConnectionKey.h"
#include "stack/SocketSet.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

namespace proxy {

using urt::net::tcp::TcpStream;
using urt::net::udp::UdpSocket;

// Sent by a stack socket's send-space waker.
struct WakeMessage {
    SocketHandle handle;
    ConnectionKey key;
};
using WakeSender = urt::rt::unbounded::Sender<WakeMessage>;
using WakeReceiver = urt::rt::unbounded::Receiver<WakeMessage>;

// Clients by connection; a stream in here shares its socket with the Nat's.
using ClientMap = std::unordered_map<ConnectionKey, TcpStream, ConnectionKeyHash>;

// A finished readiness wait hands the client back with its connection.
using ReadyClient = std::pair<ConnectionKey, TcpStream>;
using ReadinessWaits = urt::rt::PendingSet<urt::Async<ReadyClient>>;

// A new client for the Nat: a TCP client with its connection, or the relay
// socket of a SOCKS5 UDP association (connected to the client's address), or
// the end of an association (its control connection closed).
struct NewSocket {
    struct Tcp {
        ConnectionKey key;
        TcpStream stream;
    };
    struct UdpEnded {
        urt::net::SocketAddress client;
    };
    std::variant<Tcp, UdpSocket, UdpEnded> socket;

    static std::unique_ptr<NewSocket> ofTcp(ConnectionKey key, TcpStream stream)
    {
        return std::make_unique<NewSocket>(NewSocket{Tcp{std::move(key), std::move(stream)}});
    }
    static std::unique_ptr<NewSocket> ofUdp(UdpSocket socket)
    {
        return std::make_unique<NewSocket>(NewSocket{std::move(socket)});
    }
    static std::unique_ptr<NewSocket> udpEnded(urt::net::SocketAddress client)
    {
        return std::make_unique<NewSocket>(NewSocket{UdpEnded{client}});
    }
};
// Boxed: a small queue slot, and moves GCC 12 does not misread.
using NewSocketSender = urt::rt::unbounded::Sender<std::unique_ptr<NewSocket>>;
using NewSocketReceiver = urt::rt::unbounded::Receiver<std::unique_ptr<NewSocket>>;

}  // namespace proxy
