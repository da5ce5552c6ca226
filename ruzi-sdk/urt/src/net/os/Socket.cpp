#include "net/os/Socket.h"

#include "CompletionPort.h"
#include "WinCodes.h"
#include "rt/Fatal.h"
#include "rt/RuntimeCore.h"
#include "rt/ThreadContext.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/uio.h>
#include <algorithm>
#include <unistd.h>

namespace urt::net::os {
namespace {

IoError lastError()
{
    return IoError::os(cport::win::errorFromErrno(errno));
}

Result<SocketAddress> nameOf(int fd, bool peer)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr *>(&storage), &length)
                  : ::getsockname(fd, reinterpret_cast<sockaddr *>(&storage), &length);
    if (rc != 0)
        return lastError();
    return SocketAddress::fromSockaddr(storage);
}

Result<void> setIntOption(int fd, int level, int name, int value)
{
    if (::setsockopt(fd, level, name, &value, sizeof value) != 0)
        return lastError();
    return {};
}

}  // namespace

void ensureNetworkInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        sockaddr_storage storage;
        socklen_t length = unspecifiedAddressV4().toSockaddr(storage);
        (void)::bind(fd, reinterpret_cast<sockaddr *>(&storage), length);
        ::close(fd);
    });
}

Result<Socket> Socket::create(int family, int type, int protocol)
{
    ensureNetworkInit();
    Socket s;
    uint32_t rc = cport::createSocket(family, type, protocol, s.handle_);
    if (rc != 0)
        return IoError::os(rc);
    return s;
}

Socket Socket::adopt(int fd, int type)
{
    Socket s;
    s.handle_.fd = fd;
    s.handle_.type = type;
    return s;
}

Socket &Socket::operator=(Socket &&other) noexcept
{
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, cport::SocketHandle{});
    }
    return *this;
}

void Socket::close()
{
    cport::closeSocket(handle_);
}

Result<void> Socket::attachToRuntime()
{
    rt::ThreadContext *tc = rt::ThreadContext::current();
    rt::RuntimeCore *core = tc ? tc->runtime() : nullptr;
    if (!core)
        fatal("No current runtime, must execute from within a urt task");
    cport::CompletionPort &port = core->port();
    if (handle_.port == &port)
        return {};
    uint32_t rc;
    if (handle_.port) {
        rc = cport::replaceAssociation(handle_, port, 0);
    } else {
        rc = cport::associate(handle_, port, 0);
        if (rc == 0)
            rc = cport::setCompletionNotificationModes(handle_, cport::win::FILE_SKIP_COMPLETION_PORT_ON_SUCCESS);
    }
    if (rc != 0)
        return IoError::os(rc);
    return {};
}

Result<void> Socket::bind(const SocketAddress &address)
{
    sockaddr_storage storage;
    socklen_t length = address.toSockaddr(storage);
    if (::bind(handle_.fd, reinterpret_cast<sockaddr *>(&storage), length) != 0)
        return lastError();
    return {};
}

Result<void> Socket::listen(int backlog)
{
    if (::listen(handle_.fd, backlog) != 0)
        return lastError();
    return {};
}

Result<void> Socket::connect(const SocketAddress &address)
{
    sockaddr_storage storage;
    socklen_t length = address.toSockaddr(storage);
    if (::connect(handle_.fd, reinterpret_cast<sockaddr *>(&storage), length) != 0)
        return lastError();
    return {};
}

Result<SocketAddress> Socket::localAddress() const
{
    return nameOf(handle_.fd, false);
}

Result<SocketAddress> Socket::peerAddress() const
{
    return nameOf(handle_.fd, true);
}

Result<std::size_t> Socket::sendNow(std::span<const std::span<const uint8_t>> pieces)
{
    constexpr std::size_t kMaxPieces = 64;
    iovec vectors[kMaxPieces];
    std::size_t count = std::min(pieces.size(), kMaxPieces);
    for (std::size_t i = 0; i < count; ++i)
        vectors[i] = iovec{const_cast<uint8_t *>(pieces[i].data()), pieces[i].size()};
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = count;
    ssize_t n = ::sendmsg(handle_.fd, &message, MSG_NOSIGNAL);
    if (n < 0)
        return lastError();
    return static_cast<std::size_t>(n);
}

Result<void> Socket::shutdown(Shutdown how)
{
    int mode = how == Shutdown::Read ? SHUT_RD : how == Shutdown::Write ? SHUT_WR : SHUT_RDWR;
    if (::shutdown(handle_.fd, mode) != 0)
        return lastError();
    return {};
}

Result<void> Socket::setAbortiveClose(bool on)
{
    linger value{on ? 1 : 0, 0};
    if (::setsockopt(handle_.fd, SOL_SOCKET, SO_LINGER, &value, sizeof value) != 0)
        return lastError();
    return {};
}

Result<void> Socket::abortConnection()
{
    // Connecting to AF_UNSPEC disconnects now, which sends the reset while
    // other holders keep the descriptor open.
    if (Result<void> abortive = setAbortiveClose(true); !abortive)
        return abortive;
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    if (::connect(handle_.fd, &unspecified, sizeof unspecified) != 0)
        return lastError();
    return {};
}

Result<std::size_t> Socket::receiveNow(std::span<uint8_t> buffer)
{
    // Like a plain receive: blocking sockets block, non-blocking ones report
    // would-block (10035) when nothing is queued.
    bool datagram = handle_.type == SOCK_DGRAM;
    ssize_t n = ::recv(handle_.fd, buffer.data(), buffer.size(), datagram ? MSG_TRUNC : 0);
    if (n < 0)
        return lastError();
    if (datagram && static_cast<std::size_t>(n) > buffer.size())
        return IoError::os(cport::win::WSAEMSGSIZE);
    return static_cast<std::size_t>(n);
}

Result<std::pair<std::size_t, SocketAddress>> Socket::receiveFromNow(std::span<uint8_t> buffer)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    ssize_t n = ::recvfrom(handle_.fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&storage),
                           &length);
    if (n < 0)
        return lastError();
    Result<SocketAddress> from = SocketAddress::fromSockaddr(storage);
    if (!from)
        return from.error();
    return std::pair<std::size_t, SocketAddress>(static_cast<std::size_t>(n), from.value());
}

Result<void> Socket::setReceiveBufferSize(uint32_t bytes)
{
    return setIntOption(handle_.fd, SOL_SOCKET, SO_RCVBUF, static_cast<int>(bytes));
}

Result<void> Socket::setNonBlocking(bool on)
{
    int flags = ::fcntl(handle_.fd, F_GETFL);
    if (flags < 0 || ::fcntl(handle_.fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) != 0)
        return lastError();
    return {};
}

Result<void> Socket::setReuseAddress(bool on)
{
    return setIntOption(handle_.fd, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}

Result<void> Socket::updateConnectContext()
{
    // Linux sockets know their connected state without being told.
    if (handle_.fd < 0)
        return IoError::os(cport::win::WSAENOTSOCK);
    return {};
}

}  // namespace urt::net::os
