#include "net/tcp/TcpListener.h"

#include "WinCodes.h"

#include <sys/socket.h>

namespace urt::net::tcp {

using namespace cport::win;
using Accepted = std::pair<TcpStream, SocketAddress>;

Result<TcpListener> TcpListener::bind(const SocketAddress &address)
{
    Result<os::Socket> created =
        os::Socket::create(address.isV6() ? AF_INET6_W : AF_INET_W, SOCK_STREAM_W, IPPROTO_TCP_W);
    if (!created)
        return created.error();
    os::Socket socket = std::move(created.value());
    // Connections of an earlier listener on the port may linger in
    // TIME-WAIT; on Linux they would refuse a new listener for a minute (a
    // port held by another listener is still refused).
    if (Result<void> reuse = socket.setReuseAddress(true); !reuse)
        return reuse.error();
    if (Result<void> bound = socket.bind(address); !bound)
        return bound.error();
    if (Result<void> listening = socket.listen(kBacklog); !listening)
        return listening.error();
    return TcpListener(std::move(socket));
}

Poll<Result<Accepted>> TcpListener::Accept::poll(Context &cx)
{
    os::Socket accepted;
    std::optional<Result<SocketAddress>> peer;
    Poll<Result<uint64_t>> done = io_.poll(
        listener_, cx, [](cport::SocketHandle &h, cport::Overlapped &ov) { return cport::acceptEx(h, ov); },
        [&](cport::Overlapped &ov) {
            accepted = os::Socket::adopt(std::exchange(ov.request.acceptedFd, -1), SOCK_STREAM);
            peer.emplace(SocketAddress::fromSockaddr(ov.request.address));
        });
    if (!done)
        return std::nullopt;
    if (!*done)
        return Result<Accepted>(done->error());
    if (!*peer)
        return Result<Accepted>(peer->error());  // `accepted` closes on return
    if (Result<void> nb = accepted.setNonBlocking(true); !nb)
        return Result<Accepted>(nb.error());
    return Result<Accepted>(Accepted(TcpStream(std::move(accepted)), peer->value()));
}

}  // namespace urt::net::tcp
