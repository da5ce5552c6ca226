#include "SocketIo.h"

#include "CompletionPort.h"
#include "WinCodes.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace cport {
namespace {

void prepare(Overlapped &ov, const SocketHandle &socket, RequestKind kind, uint32_t length)
{
    ov.internal = 0;
    ov.internalHigh = 0;
    ov.request.kind = kind;
    ov.request.fd = socket.fd;
    ov.request.port = socket.port;
    ov.request.key = socket.key;
    ov.request.length = length;
    ov.request.datagram = socket.type == SOCK_DGRAM;
}

uint64_t userData(Overlapped &ov)
{
    return reinterpret_cast<uint64_t>(&ov) | CompletionPort::kTagOverlapped;
}

// An immediate success: with skip-on-success no packet follows, otherwise one
// is queued exactly as the kernel would have.
uint32_t finishedAtOnce(SocketHandle &socket, Overlapped &ov, uint64_t bytes)
{
    ov.internal = 0;
    ov.internalHigh = bytes;
    if (!socket.skipOnSuccess && socket.port) {
        ov.request.kind = RequestKind::Posted;
        socket.port->post(static_cast<uint32_t>(bytes), socket.key, &ov);
    }
    return win::ERROR_SUCCESS;
}

uint32_t failedAtOnce(Overlapped &ov, int err)
{
    ov.internal = static_cast<uint64_t>(err);
    return win::errorFromErrno(err);
}

uint32_t needPort(const SocketHandle &socket)
{
    return socket.port ? win::ERROR_SUCCESS : win::ERROR_INVALID_PARAMETER;
}

uint32_t pending(SocketHandle &socket, io_uring_sqe *sqe, Overlapped &ov)
{
    io_uring_sqe_set_data64(sqe, userData(ov));
    socket.port->submit();
    return win::ERROR_IO_PENDING;
}

// A receive into an empty buffer only waits for something to be queued; a
// waiting datagram that has content is reported as too long and stays queued.
uint32_t receiveReady(SocketHandle &socket, Overlapped &ov)
{
    prepare(ov, socket, RequestKind::ReceiveReady, 0);
    pollfd p{socket.fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 1) {
        if (ov.request.datagram) {
            ssize_t n = ::recv(socket.fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
            if (n > 0)
                return failedAtOnce(ov, EMSGSIZE);
        }
        return finishedAtOnce(socket, ov, 0);
    }
    io_uring_sqe *sqe = socket.port->nextSubmission();
    io_uring_prep_poll_add(sqe, socket.fd, POLLIN);
    return pending(socket, sqe, ov);
}

// A send of nothing only waits until the socket can take data.
uint32_t sendReady(SocketHandle &socket, Overlapped &ov)
{
    prepare(ov, socket, RequestKind::SendReady, 0);
    pollfd p{socket.fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) == 1)
        return finishedAtOnce(socket, ov, 0);
    io_uring_sqe *sqe = socket.port->nextSubmission();
    io_uring_prep_poll_add(sqe, socket.fd, POLLOUT);
    return pending(socket, sqe, ov);
}

}  // namespace

uint32_t createSocket(int winFamily, int winType, int protocol, SocketHandle &out)
{
    out = SocketHandle{};
    int family = win::familyToLinux(winFamily);
    if (family < 0)
        return win::WSAEAFNOSUPPORT;
    out.type = winType;
    if (family == AF_UNSPEC && winType == SOCK_STREAM)
        return win::ERROR_SUCCESS;  // accept placeholder
    int fd = ::socket(family, winType | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return win::errorFromErrno(errno);
    out.fd = fd;
    return win::ERROR_SUCCESS;
}

void closeSocket(SocketHandle &socket)
{
    if (socket.fd >= 0)
        ::close(socket.fd);
    socket.fd = -1;
    socket.port = nullptr;
}

uint32_t associate(SocketHandle &socket, CompletionPort &port, uint64_t key)
{
    if (socket.fd < 0)
        return win::ERROR_INVALID_HANDLE;
    if (socket.port && socket.port != &port)
        return win::ERROR_INVALID_PARAMETER;
    socket.port = &port;
    socket.key = key;
    return win::ERROR_SUCCESS;
}

uint32_t replaceAssociation(SocketHandle &socket, CompletionPort &port, uint64_t key)
{
    if (socket.fd < 0)
        return win::ERROR_INVALID_HANDLE;
    socket.port = &port;
    socket.key = key;
    return win::ERROR_SUCCESS;
}

uint32_t setCompletionNotificationModes(SocketHandle &socket, uint32_t flags)
{
    if (socket.fd < 0)
        return win::ERROR_INVALID_HANDLE;
    socket.skipOnSuccess = (flags & win::FILE_SKIP_COMPLETION_PORT_ON_SUCCESS) != 0;
    return win::ERROR_SUCCESS;
}

uint32_t receive(SocketHandle &socket, void *buffer, uint32_t length, uint32_t winFlags, Overlapped &ov)
{
    if (uint32_t e = needPort(socket))
        return e;
    if (length == 0)
        return receiveReady(socket, ov);
    prepare(ov, socket, RequestKind::Receive, length);
    int flags = win::recvFlagsToLinux(winFlags) | (ov.request.datagram ? MSG_TRUNC : 0);
    ssize_t n = ::recv(socket.fd, buffer, length, flags | MSG_DONTWAIT);
    if (n >= 0) {
        if (ov.request.datagram && static_cast<uint64_t>(n) > length) {
            ov.internalHigh = length;
            return failedAtOnce(ov, EMSGSIZE);
        }
        return finishedAtOnce(socket, ov, static_cast<uint64_t>(n));
    }
    if (errno != EAGAIN)
        return failedAtOnce(ov, errno);
    io_uring_sqe *sqe = socket.port->nextSubmission();
    io_uring_prep_recv(sqe, socket.fd, buffer, length, flags);
    return pending(socket, sqe, ov);
}

uint32_t send(SocketHandle &socket, const void *buffer, uint32_t length, Overlapped &ov)
{
    if (uint32_t e = needPort(socket))
        return e;
    if (length == 0)
        return sendReady(socket, ov);
    prepare(ov, socket, RequestKind::Send, length);
    ssize_t n = ::send(socket.fd, buffer, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0)
        return finishedAtOnce(socket, ov, static_cast<uint64_t>(n));
    if (errno != EAGAIN)
        return failedAtOnce(ov, errno);
    io_uring_sqe *sqe = socket.port->nextSubmission();
    io_uring_prep_send(sqe, socket.fd, buffer, length, MSG_NOSIGNAL);
    return pending(socket, sqe, ov);
}

uint32_t receiveFrom(SocketHandle &socket, void *buffer, uint32_t length, Overlapped &ov)
{
    if (uint32_t e = needPort(socket))
        return e;
    prepare(ov, socket, RequestKind::ReceiveFrom, length);
    IoRequest &rq = ov.request;
    std::memset(&rq.address, 0, sizeof rq.address);
    rq.addressLength = sizeof rq.address;
    rq.vector = iovec{buffer, length};
    rq.message = msghdr{};
    rq.message.msg_name = &rq.address;
    rq.message.msg_namelen = rq.addressLength;
    rq.message.msg_iov = &rq.vector;
    rq.message.msg_iovlen = 1;
    ssize_t n = ::recvmsg(socket.fd, &rq.message, MSG_TRUNC | MSG_DONTWAIT);
    if (n >= 0) {
        if (rq.datagram && static_cast<uint64_t>(n) > length) {
            ov.internalHigh = length;
            return failedAtOnce(ov, EMSGSIZE);
        }
        return finishedAtOnce(socket, ov, static_cast<uint64_t>(n));
    }
    if (errno != EAGAIN)
        return failedAtOnce(ov, errno);
    rq.message.msg_namelen = rq.addressLength;
    io_uring_sqe *sqe = socket.port->nextSubmission();
    io_uring_prep_recvmsg(sqe, socket.fd, &rq.message, MSG_TRUNC);
    return pending(socket, sqe, ov);
}

uint32_t acceptEx(SocketHandle &listener, Overlapped &ov)
{
    if (uint32_t e = needPort(listener))
        return e;
    prepare(ov, listener, RequestKind::Accept, 0);
    IoRequest &rq = ov.request;
    rq.acceptedFd = -1;
    std::memset(&rq.address, 0, sizeof rq.address);
    rq.addressLength = sizeof rq.address;
    io_uring_sqe *sqe = listener.port->nextSubmission();
    io_uring_prep_accept(sqe, listener.fd, reinterpret_cast<sockaddr *>(&rq.address), &rq.addressLength,
                         SOCK_CLOEXEC);
    return pending(listener, sqe, ov);
}

uint32_t connectEx(SocketHandle &socket, const sockaddr *address, socklen_t length, Overlapped &ov)
{
    if (uint32_t e = needPort(socket))
        return e;
    if (length > sizeof(sockaddr_storage))
        return win::WSAEFAULT;
    prepare(ov, socket, RequestKind::Connect, 0);
    IoRequest &rq = ov.request;
    std::memcpy(&rq.address, address, length);
    rq.addressLength = length;
    io_uring_sqe *sqe = socket.port->nextSubmission();
    io_uring_prep_connect(sqe, socket.fd, reinterpret_cast<sockaddr *>(&rq.address), rq.addressLength);
    return pending(socket, sqe, ov);
}

uint32_t cancelIoEx(SocketHandle &, Overlapped &ov)
{
    // The request is cancelled on the port it was issued on, even when the
    // socket has moved to another port since.
    if (!ov.request.port || ov.request.kind == RequestKind::Posted)
        return win::ERROR_NOT_FOUND;
    return ov.request.port->cancelRequest(userData(ov));
}

uint32_t overlappedResult(const SocketHandle &, const Overlapped &ov)
{
    if (ov.internal == 0)
        return win::ERROR_SUCCESS;
    return win::errorFromErrno(static_cast<int>(ov.internal));
}

}  // namespace cport
