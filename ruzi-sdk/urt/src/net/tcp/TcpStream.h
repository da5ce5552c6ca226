#pragma once
// A connected TCP stream. Its socket sits in a shared block, so the reading
// and the writing side of a connection can each hold the stream (share()).
// Operations borrow the socket for their duration; each is awaited once.
#include "net/SocketAddress.h"
#include "net/os/PendingIo.h"
#include "net/os/Socket.h"
#include "rt/Poll.h"
#include "rt/Result.h"

#include <memory>
#include <optional>
#include <span>

namespace urt::net::tcp {

class TcpStream {
public:
    class Connect {
    public:
        explicit Connect(SocketAddress address) : address_(address) {}
        Poll<Result<TcpStream>> poll(Context &cx);

    private:
        SocketAddress address_;
        std::optional<os::Socket> socket_;  // owned until the connect succeeds
        os::PendingIo io_;                  // declared last: cancelled first
    };

    class Read {
    public:
        Read(os::Socket &socket, std::span<uint8_t> buffer) : socket_(socket), buffer_(buffer) {}
        Poll<Result<std::size_t>> poll(Context &cx);

    private:
        os::Socket &socket_;
        std::span<uint8_t> buffer_;
        os::PendingIo io_;
    };

    class Write {
    public:
        Write(os::Socket &socket, std::span<const uint8_t> buffer) : socket_(socket), buffer_(buffer) {}
        Poll<Result<std::size_t>> poll(Context &cx);

    private:
        os::Socket &socket_;
        std::span<const uint8_t> buffer_;
        os::PendingIo io_;
    };

    explicit TcpStream(os::Socket socket);

    // Creates a socket of the address's family, binds it to the unspecified
    // address and connects it.
    static Connect connect(const SocketAddress &address) { return Connect(address); }
    // Bytes received; 0 for a non-empty buffer means the peer closed. An empty
    // buffer waits until data or a close is queued and consumes nothing.
    Read read(std::span<uint8_t> buffer) { return Read(*socket_, buffer); }
    // An empty buffer waits until the socket can take data and sends nothing.
    Write write(std::span<const uint8_t> buffer) { return Write(*socket_, buffer); }
    // Not resumable: what is queued now, or would-block (10035) on a
    // non-blocking stream such as an accepted one.
    Result<std::size_t> tryRead(std::span<uint8_t> buffer) { return socket_->receiveNow(buffer); }
    // Not resumable: a plain send of the pieces in order, as much as fits
    // now; would-block (10035) when the socket takes nothing.
    Result<std::size_t> tryWrite(std::span<const std::span<const uint8_t>> pieces) { return socket_->sendNow(pieces); }
    Result<void> shutdown(os::Socket::Shutdown how) { return socket_->shutdown(how); }
    // For a connection that may be cut short, where a normal end would pass
    // for a complete one: whether the last close sends a reset.
    Result<void> resetOnClose(bool on) { return socket_->setAbortiveClose(on); }
    // A reset to the peer now.
    Result<void> abort() { return socket_->abortConnection(); }

    Result<SocketAddress> localAddress() const { return socket_->localAddress(); }
    Result<SocketAddress> peerAddress() const { return socket_->peerAddress(); }
    TcpStream share() const { return TcpStream(socket_); }
    os::Socket &socket() { return *socket_; }

private:
    explicit TcpStream(std::shared_ptr<os::Socket> socket) : socket_(std::move(socket)) {}
    std::shared_ptr<os::Socket> socket_;
};

}  // namespace urt::net::tcp
