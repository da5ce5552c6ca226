#pragma once

#include "connector/ProxyCredentials.h"
#include "doh/ResolveHost.h"
#include "net/SocketAddress.h"
#include "net/tcp/TcpStream.h"
#include "rt/Async.h"
#include "rt/Result.h"

#include <array>
#include <cstdint>
#include <span>

namespace proxy::connector {

// One accepted client during its handshake: everything it sends is
// collected in a 512-byte buffer (wiped at the end: it may hold the
// client's password).
class ClientConnection {
public:
    static constexpr std::size_t kBufferSize = 512;

    ClientConnection(urt::net::tcp::TcpStream stream, urt::net::SocketAddress clientAddress,
                     doh::ResolveContext resolve, SharedCredentials credentials);
    ~ClientConnection();
    ClientConnection(ClientConnection &&) = default;

    // One read into the free part of the buffer. A client that closed, and
    // a buffer already full, fail with unexpected end of file.
    urt::Async<urt::Result<void>> readMore();
    // Drops the first `count` bytes; later bytes move to the front.
    void consume(std::size_t count);

    std::span<const std::uint8_t> bytes() const { return {m_buffer.data(), m_filled}; }
    std::size_t filled() const { return m_filled; }
    std::uint8_t at(std::size_t i) const { return m_buffer[i]; }
    bool hasDns64() const;

    urt::net::tcp::TcpStream &stream() { return m_stream; }
    const urt::net::SocketAddress &clientAddress() const { return m_clientAddress; }
    const doh::ResolveContext &resolveContext() const { return m_resolve; }
    // What the client must give; null when nothing is asked.
    const ProxyCredentials *credentials() const { return m_credentials.get(); }

private:
    urt::net::tcp::TcpStream m_stream;
    urt::net::SocketAddress m_clientAddress;
    doh::ResolveContext m_resolve;
    SharedCredentials m_credentials;
    std::array<std::uint8_t, kBufferSize> m_buffer{};
    std::size_t m_filled = 0;
};

} // namespace proxy::connector
