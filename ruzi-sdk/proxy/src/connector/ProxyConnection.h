#pragma once

#include "net/SocketAddress.h"
#include "net/tcp/TcpStream.h"
#include "net/udp/UdpSocket.h"

#include <cstdint>
#include <variant>
#include <vector>

namespace proxy {

// Which protocol the client spoke, for the reply it is owed.
enum class ReplyProtocol { Socks4, Socks5, HttpConnect };

// What a finished handshake hands to the proxy loop.
struct ProxyConnection {
    // A TCP destination. The client has not been answered yet: the loop
    // sends send_connect_reply once the destination has answered (or has
    // not), and forwards `earlyData` (what the client sent after its
    // request, in order) to the destination before anything read later.
    struct Tcp {
        urt::net::tcp::TcpStream stream;
        urt::net::SocketAddress clientAddress;
        urt::net::SocketAddress destination;
        ReplyProtocol protocol;
        std::vector<std::uint8_t> earlyData;
    };
    // A ready UDP association: the relay socket (bound to 127.0.0.1 and
    // connected to the client's UDP address) and its first datagram.
    struct Udp {
        urt::net::tcp::TcpStream stream;
        urt::net::udp::UdpSocket relay;
        std::vector<std::uint8_t> datagram; // 65,535 bytes
        std::size_t length;
    };

    std::variant<Tcp, Udp> kind;
};

} // namespace proxy
