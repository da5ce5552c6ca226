#pragma once
// A runtime socket: owns its descriptor and remembers the completion port it is
// associated with. Before each overlapped operation it is attached to the
// calling task's runtime, so it may be created on one runtime and used on
// another. Destroying it closes the descriptor.
#include "SocketIo.h"
#include "net/SocketAddress.h"
#include "rt/Result.h"

#include <cstdint>
#include <span>
#include <utility>

namespace urt::net::os {

class Socket {
public:
    // Windows family/type/protocol numbers (2 IPv4, 23 IPv6; 1 stream, 2 datagram).
    static Result<Socket> create(int family, int type, int protocol);
    static Socket adopt(int fd, int type);

    Socket() = default;
    Socket(Socket &&other) noexcept : handle_(std::exchange(other.handle_, cport::SocketHandle{})) {}
    Socket &operator=(Socket &&other) noexcept;
    Socket(const Socket &) = delete;
    ~Socket() { close(); }

    void close();
    bool isOpen() const { return handle_.fd >= 0; }

    // Associates with the current runtime's port (fatal outside a runtime).
    Result<void> attachToRuntime();
    Result<void> bind(const SocketAddress &address);
    Result<void> listen(int backlog);
    Result<void> connect(const SocketAddress &address);  // synchronous, for datagram sockets
    Result<SocketAddress> localAddress() const;
    Result<SocketAddress> peerAddress() const;
    Result<std::size_t> receiveNow(std::span<uint8_t> buffer);
    Result<std::pair<std::size_t, SocketAddress>> receiveFromNow(std::span<uint8_t> buffer);
    // A plain send of the pieces in order, as far as the socket takes them
    // now; would-block (10035) on a full non-blocking socket.
    Result<std::size_t> sendNow(std::span<const std::span<const uint8_t>> pieces);
    enum class Shutdown { Read, Write, Both };
    Result<void> shutdown(Shutdown how);
    // Whether closing a TCP socket sends a reset (linger 0) instead of a
    // normal end.
    Result<void> setAbortiveClose(bool on);
    // Ends a TCP connection at once with a reset, whoever else still holds
    // the descriptor; a later close sends nothing more.
    Result<void> abortConnection();
    Result<void> setReceiveBufferSize(uint32_t bytes);
    Result<void> setNonBlocking(bool on);  // FIONBIO
    Result<void> setReuseAddress(bool on);
    Result<void> updateConnectContext();

    cport::SocketHandle &handle() { return handle_; }
    const cport::SocketHandle &handle() const { return handle_; }

private:
    cport::SocketHandle handle_;
};

// Runs once per process before the first socket: binds a throw-away datagram
// socket to 0.0.0.0:0 and closes it, ignoring errors.
void ensureNetworkInit();

}  // namespace urt::net::os
