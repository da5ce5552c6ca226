// SOCKS4: VN 04, CD, DSTPORT (2), DSTIP (4), USERID, NUL. Only CONNECT to a
// literal IPv4 address is served; a SOCKS4a name is not looked at. SOCKS4
// carries no password, so a proxy with credentials refuses it.
#include "connector/Handshakes.h"

#include <algorithm>

namespace proxy::connector {

static constexpr std::size_t kFixedPart = 8;

Handshake socks4(ClientConnection &c)
{
    // The fixed part first, so the destination never comes from bytes the
    // client has not sent.
    while (c.filled() < kFixedPart) {
        urt::Result<void> more = co_await c.readMore();
        if (!more)
            co_return more.error();
    }
    if (c.at(1) != 0x01 || c.credentials()) {
        const std::uint8_t refused[] = {0x04, 0x5B};
        urt::Result<void> sent = co_await write_all(c.stream(), refused);
        if (!sent)
            co_return sent.error();
        co_return invalidData("SOCKS4");
    }
    auto bytes = c.bytes();
    auto nul = std::find(bytes.begin() + kFixedPart, bytes.end(), 0);
    while (nul == bytes.end()) {
        urt::Result<void> more = co_await c.readMore();
        if (!more)
            co_return more.error();
        bytes = c.bytes();
        nul = std::find(bytes.begin() + kFixedPart, bytes.end(), 0);
    }
    urt::net::SocketAddress destination(urt::net::IpAddress::v4({c.at(4), c.at(5), c.at(6), c.at(7)}),
                                        static_cast<std::uint16_t>(c.at(2) << 8 | c.at(3)));
    std::vector<std::uint8_t> early(nul + 1, bytes.end());
    co_return ProxyConnection{ProxyConnection::Tcp{c.stream().share(), c.clientAddress(), destination,
                                                   ReplyProtocol::Socks4, std::move(early)}};
}

} // namespace proxy::connector
