#include "net/udp/UdpSocket.h"

#include "WinCodes.h"

namespace urt::net::udp {

using namespace cport::win;

Result<UdpSocket> UdpSocket::open(const SocketAddress &local, const std::optional<SocketAddress> &peer, bool reuse)
{
    Result<os::Socket> created = os::Socket::create(local.isV6() ? AF_INET6_W : AF_INET_W, SOCK_DGRAM_W,
                                                   IPPROTO_UDP_W);
    if (!created)
        return created.error();
    auto socket = std::make_shared<os::Socket>(std::move(created.value()));
    if (reuse) {
        if (Result<void> r = socket->setReuseAddress(true); !r)
            return r.error();
    }
    if (Result<void> r = socket->setNonBlocking(true); !r)
        return r.error();
    if (Result<void> r = socket->bind(local); !r)
        return r.error();
    if (peer) {
        if (Result<void> r = socket->connect(*peer); !r)
            return r.error();
    }
    return UdpSocket(std::move(socket));
}

Result<UdpSocket> UdpSocket::bind(const SocketAddress &address)
{
    // No SO_REUSEADDR: with it, two sockets bound to port 0 can be given the
    // same port, and one of them silently loses its datagrams. Sharing is
    // asked for only where an address is opened twice on purpose
    // (reopenPair, tryClone).
    return open(address, std::nullopt, false);
}

Result<std::pair<UdpSocket, UdpSocket>> UdpSocket::reopenPair(UdpSocket socket)
{
    Result<SocketAddress> local = socket.localAddress();
    if (!local)
        return local.error();  // `socket` closes on return
    Result<SocketAddress> peerResult = socket.peerAddress();
    std::optional<SocketAddress> peer;
    if (peerResult)
        peer = peerResult.value();
    socket.socket_->close();
    Result<UdpSocket> first = open(local.value(), peer, true);
    if (!first)
        return first.error();
    Result<UdpSocket> second = open(local.value(), peer, true);
    if (!second)
        return second.error();
    return std::pair<UdpSocket, UdpSocket>(std::move(first.value()), std::move(second.value()));
}

Result<UdpSocket> UdpSocket::tryClone() const
{
    Result<SocketAddress> local = localAddress();
    if (!local)
        return local.error();
    Result<SocketAddress> peerResult = peerAddress();
    std::optional<SocketAddress> peer;
    if (peerResult)
        peer = peerResult.value();
    // Linux shares a datagram address only when every socket on it allows
    // it, so this one now allows it too.
    if (Result<void> r = socket_->setReuseAddress(true); !r)
        return r.error();
    return open(local.value(), peer, true);
}

Poll<Result<std::size_t>> UdpSocket::Recv::poll(Context &cx)
{
    return os::bytesOrError<std::size_t>(io_.poll(socket_, cx, [this](cport::SocketHandle &h, cport::Overlapped &ov) {
        return cport::receive(h, buffer_.data(), static_cast<uint32_t>(buffer_.size()), MSG_PUSH_IMMEDIATE_W, ov);
    }));
}

Poll<Result<std::size_t>> UdpSocket::Send::poll(Context &cx)
{
    return os::bytesOrError<std::size_t>(io_.poll(socket_, cx, [this](cport::SocketHandle &h, cport::Overlapped &ov) {
        return cport::send(h, buffer_.data(), static_cast<uint32_t>(buffer_.size()), ov);
    }));
}

Poll<Result<std::pair<std::size_t, SocketAddress>>> UdpSocket::RecvFrom::poll(Context &cx)
{
    using Out = std::pair<std::size_t, SocketAddress>;
    std::optional<Result<SocketAddress>> from;
    Poll<Result<uint64_t>> done = io_.poll(
        socket_, cx,
        [this](cport::SocketHandle &h, cport::Overlapped &ov) {
            return cport::receiveFrom(h, buffer_.data(), static_cast<uint32_t>(buffer_.size()), ov);
        },
        [&](cport::Overlapped &ov) { from.emplace(SocketAddress::fromSockaddr(ov.request.address)); });
    if (!done)
        return std::nullopt;
    if (!*done)
        return Result<Out>(done->error());
    if (!*from)
        return Result<Out>(from->error());
    return Result<Out>(Out(static_cast<std::size_t>(done->value()), from->value()));
}

}  // namespace urt::net::udp
