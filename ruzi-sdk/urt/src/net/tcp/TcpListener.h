#pragma once
// A listening TCP socket. accept() yields the connected stream, already in
// non-blocking mode, and the peer's address.
#include "net/SocketAddress.h"
#include "net/os/PendingIo.h"
#include "net/os/Socket.h"
#include "net/tcp/TcpStream.h"

#include <utility>

namespace urt::net::tcp {

class TcpListener {
public:
    class Accept {
    public:
        explicit Accept(os::Socket &listener) : listener_(listener) {}
        Poll<Result<std::pair<TcpStream, SocketAddress>>> poll(Context &cx);

    private:
        os::Socket &listener_;
        os::PendingIo io_;  // a cancelled accept's late descriptor is closed with its record
    };

    // Binds and listens with a backlog of 5,000.
    static Result<TcpListener> bind(const SocketAddress &address);
    static constexpr int kBacklog = 5000;

    Accept accept() { return Accept(socket_); }
    Result<SocketAddress> localAddress() const { return socket_.localAddress(); }
    os::Socket &socket() { return socket_; }

private:
    explicit TcpListener(os::Socket socket) : socket_(std::move(socket)) {}
    os::Socket socket_;
};

}  // namespace urt::net::tcp
