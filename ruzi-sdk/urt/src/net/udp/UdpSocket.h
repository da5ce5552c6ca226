#pragma once
// A UDP socket of the runtime, non-blocking for its immediate receives.
#include "net/SocketAddress.h"
#include "net/os/PendingIo.h"
#include "net/os/Socket.h"

#include <memory>
#include <span>
#include <utility>

namespace urt::net::udp {

class UdpSocket {
public:
    class Recv {
    public:
        Recv(os::Socket &socket, std::span<uint8_t> buffer) : socket_(socket), buffer_(buffer) {}
        Poll<Result<std::size_t>> poll(Context &cx);

    private:
        os::Socket &socket_;
        std::span<uint8_t> buffer_;
        os::PendingIo io_;
    };

    class Send {
    public:
        Send(os::Socket &socket, std::span<const uint8_t> buffer) : socket_(socket), buffer_(buffer) {}
        Poll<Result<std::size_t>> poll(Context &cx);

    private:
        os::Socket &socket_;
        std::span<const uint8_t> buffer_;
        os::PendingIo io_;
    };

    class RecvFrom {
    public:
        RecvFrom(os::Socket &socket, std::span<uint8_t> buffer) : socket_(socket), buffer_(buffer) {}
        Poll<Result<std::pair<std::size_t, SocketAddress>>> poll(Context &cx);

    private:
        os::Socket &socket_;
        std::span<uint8_t> buffer_;
        os::PendingIo io_;
    };

    // Creates a socket of the address's family, non-blocking, and binds it.
    static Result<UdpSocket> bind(const SocketAddress &address);
    Result<void> connect(const SocketAddress &peer) { return socket_->connect(peer); }

    // A datagram longer than the buffer fails with 10040; an empty buffer only
    // waits for a datagram and leaves it queued.
    Recv recv(std::span<uint8_t> buffer) { return Recv(*socket_, buffer); }
    Send send(std::span<const uint8_t> buffer) { return Send(*socket_, buffer); }
    RecvFrom recvFrom(std::span<uint8_t> buffer) { return RecvFrom(*socket_, buffer); }
    // Not resumable: 10035 (would block) when nothing is queued.
    Result<std::size_t> tryRecv(std::span<uint8_t> buffer) { return socket_->receiveNow(buffer); }
    Result<std::pair<std::size_t, SocketAddress>> tryRecvFrom(std::span<uint8_t> buffer)
    {
        return socket_->receiveFromNow(buffer);
    }

    Result<void> setReceiveBufferSize(uint32_t bytes) { return socket_->setReceiveBufferSize(bytes); }
    Result<SocketAddress> localAddress() const { return socket_->localAddress(); }
    Result<SocketAddress> peerAddress() const { return socket_->peerAddress(); }

    // Closes this socket and opens two sharing its local address (and peer).
    static Result<std::pair<UdpSocket, UdpSocket>> reopenPair(UdpSocket socket);
    // A second socket on the same local address (and peer, when connected).
    Result<UdpSocket> tryClone() const;

    UdpSocket share() const { return UdpSocket(socket_); }
    os::Socket &socket() { return *socket_; }

private:
    explicit UdpSocket(std::shared_ptr<os::Socket> socket) : socket_(std::move(socket)) {}
    static Result<UdpSocket> open(const SocketAddress &local, const std::optional<SocketAddress> &peer,
                                  bool reuse);
    std::shared_ptr<os::Socket> socket_;
};

}  // namespace urt::net::udp
