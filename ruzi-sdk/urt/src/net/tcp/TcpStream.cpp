#include "net/tcp/TcpStream.h"

#include "WinCodes.h"

namespace urt::net::tcp {

using namespace cport::win;

TcpStream::TcpStream(os::Socket socket) : socket_(std::make_shared<os::Socket>(std::move(socket))) {}

Poll<Result<TcpStream>> TcpStream::Connect::poll(Context &cx)
{
    if (!socket_) {
        Result<os::Socket> created = os::Socket::create(address_.isV6() ? AF_INET6_W : AF_INET_W, SOCK_STREAM_W,
                                                       IPPROTO_TCP_W);
        if (!created)
            return Result<TcpStream>(created.error());
        socket_.emplace(std::move(created.value()));
        SocketAddress any = address_.isV6() ? unspecifiedAddressV6() : unspecifiedAddressV4();
        if (Result<void> bound = socket_->bind(any); !bound)
            return Result<TcpStream>(bound.error());
    }
    Poll<Result<uint64_t>> done = io_.poll(*socket_, cx, [this](cport::SocketHandle &h, cport::Overlapped &ov) {
        sockaddr_storage storage;
        socklen_t length = address_.toSockaddr(storage);
        return cport::connectEx(h, reinterpret_cast<sockaddr *>(&storage), length, ov);
    });
    if (!done)
        return std::nullopt;
    if (!*done)
        return Result<TcpStream>(done->error());
    if (Result<void> updated = socket_->updateConnectContext(); !updated)
        return Result<TcpStream>(updated.error());
    os::Socket connected = std::move(*socket_);
    socket_.reset();
    return Result<TcpStream>(TcpStream(std::move(connected)));
}

Poll<Result<std::size_t>> TcpStream::Read::poll(Context &cx)
{
    uint32_t flags = MSG_PUSH_IMMEDIATE_W | (buffer_.empty() ? MSG_PEEK_W : 0);
    return os::bytesOrError<std::size_t>(
        io_.poll(socket_, cx, [this, flags](cport::SocketHandle &h, cport::Overlapped &ov) {
            return cport::receive(h, buffer_.data(), static_cast<uint32_t>(buffer_.size()), flags, ov);
        }));
}

Poll<Result<std::size_t>> TcpStream::Write::poll(Context &cx)
{
    return os::bytesOrError<std::size_t>(io_.poll(socket_, cx, [this](cport::SocketHandle &h, cport::Overlapped &ov) {
        return cport::send(h, buffer_.data(), static_cast<uint32_t>(buffer_.size()), ov);
    }));
}

}  // namespace urt::net::tcp
