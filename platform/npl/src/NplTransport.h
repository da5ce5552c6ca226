// The byte streams under a connection: TCP, TLS over TCP, and TCP through
// a local SOCKS5 proxy. Sockets are non-blocking; set-up steps wait on
// the socket until a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace npl {

using Deadline = std::chrono::steady_clock::time_point;

struct Endpoint
{
    std::string host; // a name or an address, without brackets
    uint16_t port = 0;
};

// "host:port" or "[v6]:port".
bool parseEndpoint(const std::string &text, Endpoint *endpoint);

class Transport
{
public:
    static constexpr ssize_t WouldBlock = -1;
    static constexpr ssize_t Failed = -2;

    explicit Transport(int fd) : m_fd(fd) {}
    virtual ~Transport();
    Transport(const Transport &) = delete;
    Transport &operator=(const Transport &) = delete;

    int fd() const { return m_fd; }
    // Bytes moved, 0 at the end of the stream, WouldBlock or Failed.
    virtual ssize_t readSome(void *buffer, size_t size);
    virtual ssize_t writeSome(const void *data, size_t size);
    // A read that needs the socket writable first (TLS renegotiation).
    virtual bool wantsWritable() const { return false; }
    void shutdown();

protected:
    int m_fd;
};

// A connected non-blocking socket, or -1 with an NPL error code.
int connectTcp(const Endpoint &endpoint, Deadline deadline, int *error);
// Asks the SOCKS5 proxy on fd (no authentication) for the endpoint.
bool socksConnect(int fd, const Endpoint &target, Deadline deadline, int *error);
// TLS 1.2 or later, the hub's certificate checked against the system's
// roots and trustPem, and its name or address against the endpoint.
std::unique_ptr<Transport> startTls(int fd, const Endpoint &peer, const std::string &trustPem, Deadline deadline,
                                    int *error);

bool writeAll(Transport &transport, const void *data, size_t size, Deadline deadline);
bool readExact(Transport &transport, void *buffer, size_t size, Deadline deadline);

} // namespace npl
