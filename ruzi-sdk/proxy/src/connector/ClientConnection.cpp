#include "connector/ClientConnection.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace proxy::connector {

ClientConnection::ClientConnection(urt::net::tcp::TcpStream stream, urt::net::SocketAddress clientAddress,
                                   doh::ResolveContext resolve, SharedCredentials credentials)
    : m_stream(std::move(stream)), m_clientAddress(clientAddress), m_resolve(std::move(resolve)),
      m_credentials(std::move(credentials))
{
}

ClientConnection::~ClientConnection()
{
    OPENSSL_cleanse(m_buffer.data(), m_buffer.size());
}

urt::Async<urt::Result<void>> ClientConnection::readMore()
{
    if (m_filled == kBufferSize)
        co_return urt::IoError::ofKind(urt::IoError::Kind::UnexpectedEof);
    urt::Result<std::size_t> n = co_await m_stream.read(std::span(m_buffer).subspan(m_filled));
    if (!n)
        co_return n.error();
    if (n.value() == 0)
        co_return urt::IoError::ofKind(urt::IoError::Kind::UnexpectedEof);
    m_filled += n.value();
    co_return urt::Result<void>();
}

void ClientConnection::consume(std::size_t count)
{
    count = std::min(count, m_filled);
    std::memmove(m_buffer.data(), m_buffer.data() + count, m_filled - count);
    m_filled -= count;
}

bool ClientConnection::hasDns64() const
{
    const auto &d = m_resolve.dns64;
    return std::any_of(d.begin(), d.end(), [](std::uint8_t b) { return b != 0; });
}

} // namespace proxy::connector
