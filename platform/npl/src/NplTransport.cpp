/*
 * Opens TCP connections, optionally asks a SOCKS5 proxy to extend them to a target, and moves
 * bytes over the result. An address is parsed, connected with connectTcp and, for a proxy, passed
 * to socksConnect before any Transport wraps the socket. The set-up helpers work on the bare
 * descriptor, while writeAll and readExact go through the virtual calls and so serve TLS too. All
 * of these loops try first and poll only when the socket is not ready, against one absolute
 * deadline that retries do not extend.
 */
#include "NplTransport.h"

#include "npl/NPL.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace npl {

namespace {

int remainingMs(Deadline deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Never negative, because poll would take that as no time limit. Less than a whole millisecond
    // counts as 0.
    return left.count() > 0 ? int(left.count()) : 0;
}

// True once fd is ready for the events, false at the deadline.
bool waitFd(int fd, short events, Deadline deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remainingMs(deadline));
        // poll also reports errors and hang-ups here, so ready means only that the next call will
        // not block; that call shows the outcome.
        if (n > 0)
            return true;
        // A signal restarts the wait with the time still left.
        if (n == 0 || errno != EINTR)
            return false;
    }
}

bool sendAllFd(int fd, const void *data, size_t size, Deadline deadline)
{
    const char *p = static_cast<const char *>(data);
    while (size) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            size -= size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFd(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Never reads past size, so bytes that follow a proxy's reply stay in the socket for the next
// reader. An end of stream before size bytes is a failure.
bool recvExactFd(int fd, void *buffer, size_t size, Deadline deadline)
{
    char *p = static_cast<char *>(buffer);
    while (size) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n > 0) {
            p += n;
            size -= size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFd(fd, POLLIN, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

int connectOne(const addrinfo *ai, Deadline deadline, int *error)
{
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
        *error = NPL_ERROR_RESOURCE;
        return -1;
    }
    // On a non-blocking socket EINPROGRESS is the normal answer, not an error.
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 || errno == EINPROGRESS) {
        int soError = 0;
        socklen_t length = sizeof soError;
        // Becoming writable shows only that the attempt has ended; SO_ERROR tells whether it
        // succeeded. If the wait runs out, soError is still 0 and the error becomes a timeout.
        if (waitFd(fd, POLLOUT, deadline) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) == 0 &&
            soError == 0) {
            // Small messages go out at once instead of waiting to be merged.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return fd;
        }
        *error = soError ? NPL_ERROR_REFUSED : NPL_ERROR_TIMEOUT;
    } else {
        *error = NPL_ERROR_REFUSED;
    }
    ::close(fd);
    return -1;
}

} // namespace

// The endpoint is written only on success. "[::1]:443" has its bracket at index 4, so the host is
// "::1" and the port text starts at index 6.
bool parseEndpoint(const std::string &text, Endpoint *endpoint)
{
    std::string host, port;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const size_t colon = text.rfind(':');
        // More than one colon means an IPv6 address without brackets, where the port could not be
        // told apart, so it is refused.
        if (colon == std::string::npos || text.find(':') != colon)
            return false;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // With at most five digits and nothing else, stoul cannot throw; the largest value, 99999, is
    // caught by the range check.
    if (host.empty() || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long number = std::stoul(port);
    if (number == 0 || number > 65535)
        return false;
    endpoint->host = host;
    endpoint->port = uint16_t(number);
    return true;
}

Transport::~Transport()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ssize_t Transport::readSome(void *buffer, size_t size)
{
    const ssize_t n = ::recv(m_fd, buffer, size, 0);
    if (n >= 0)
        return n;
    // An interrupted call is reported like an empty socket: the caller waits and tries again.
    return errno == EAGAIN || errno == EINTR ? WouldBlock : Failed;
}

ssize_t Transport::writeSome(const void *data, size_t size)
{
    const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
    if (n >= 0)
        return n;
    return errno == EAGAIN || errno == EINTR ? WouldBlock : Failed;
}

// Ends both directions but keeps the descriptor open, so its number cannot be reused while another
// thread still polls it; the destructor closes it.
void Transport::shutdown()
{
    ::shutdown(m_fd, SHUT_RDWR);
}

int connectTcp(const Endpoint &endpoint, Deadline deadline, int *error)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *list = nullptr;
    if (::getaddrinfo(endpoint.host.c_str(), std::to_string(endpoint.port).c_str(), &hints, &list) != 0 || !list) {
        *error = NPL_ERROR_ADDRESS;
        return -1;
    }
    int fd = -1;
    // Addresses are tried in the resolver's order under the same deadline. The error holds the
    // last failed attempt and may be set even when a later one succeeds, so check the returned
    // socket first.
    for (const addrinfo *ai = list; ai && fd < 0; ai = ai->ai_next)
        fd = connectOne(ai, deadline, error);
    ::freeaddrinfo(list);
    return fd;
}

// Leaves the socket open on failure; closing it is up to the caller. The error stays
// NPL_ERROR_PROXY unless the proxy itself turns the request down.
bool socksConnect(int fd, const Endpoint &target, Deadline deadline, int *error)
{
    *error = NPL_ERROR_PROXY;
    const unsigned char greeting[] = {5, 1, 0};
    unsigned char answer[2];
    if (!sendAllFd(fd, greeting, sizeof greeting, deadline) || !recvExactFd(fd, answer, 2, deadline) ||
        answer[0] != 5 || answer[1] != 0)
        return false;
    // The explicit length keeps the final zero byte, which would otherwise end the string.
    std::string request("\x05\x01\x00", 3);
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, target.host.c_str(), &v4) == 1) {
        request.push_back('\x01');
        request.append(reinterpret_cast<const char *>(&v4), 4);
    } else if (::inet_pton(AF_INET6, target.host.c_str(), &v6) == 1) {
        request.push_back('\x04');
        request.append(reinterpret_cast<const char *>(&v6), 16);
    } else if (target.host.size() <= 255) {
        // The name goes to the proxy unresolved, so no local lookup is made for it. Its length
        // must fit in one byte.
        request.push_back('\x03');
        request.push_back(char(target.host.size()));
        request.append(target.host);
    } else {
        return false;
    }
    // High byte first: port 443 is sent as 1 and 187.
    request.push_back(char(target.port >> 8));
    request.push_back(char(target.port & 0xff));
    unsigned char reply[4];
    if (!sendAllFd(fd, request.data(), request.size(), deadline) || !recvExactFd(fd, reply, 4, deadline) ||
        reply[0] != 5)
        return false;
    if (reply[1] != 0) {
        *error = NPL_ERROR_REFUSED;
        return false;
    }
    // The reply ends with an address of variable length that is not used but must be read, or its
    // bytes would appear at the start of the stream.
    size_t skip = reply[3] == 1 ? 4 : reply[3] == 4 ? 16 : 0;
    if (reply[3] == 3) {
        unsigned char length;
        if (!recvExactFd(fd, &length, 1, deadline))
            return false;
        skip = length;
    } else if (skip == 0) {
        return false;
    }
    // Holds the longest case, a 255-byte name and a 2-byte port, 257 bytes in all.
    unsigned char bound[258];
    return recvExactFd(fd, bound, skip + 2, deadline);
}

bool writeAll(Transport &transport, const void *data, size_t size, Deadline deadline)
{
    const char *p = static_cast<const char *>(data);
    while (size) {
        // After WouldBlock the same pointer and size are passed again, as a TLS write retry
        // requires. That write may be waiting for incoming data, hence the wait for either
        // direction.
        const ssize_t n = transport.writeSome(p, size);
        if (n > 0) {
            p += n;
            size -= size_t(n);
        } else if (n != Transport::WouldBlock ||
                   !waitFd(transport.fd(), transport.wantsWritable() ? POLLOUT : POLLOUT | POLLIN, deadline)) {
            return false;
        }
    }
    return true;
}

bool readExact(Transport &transport, void *buffer, size_t size, Deadline deadline)
{
    char *p = static_cast<char *>(buffer);
    while (size) {
        // A 0 here is the end of the stream and fails the read; the buffer may then be partly
        // filled.
        const ssize_t n = transport.readSome(p, size);
        if (n > 0) {
            p += n;
            size -= size_t(n);
        } else if (n != Transport::WouldBlock ||
                   !waitFd(transport.fd(), transport.wantsWritable() ? POLLOUT : POLLIN, deadline)) {
            return false;
        }
    }
    return true;
}

} // namespace npl
