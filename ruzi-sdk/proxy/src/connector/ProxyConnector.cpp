#include "connector/ProxyConnector.h"

#include "connector/Handshakes.h"
#include "doh/Dns64Detection.h"
#include "log/Log.h"

namespace proxy {
namespace connector {

urt::IoError invalidData(std::string text)
{
    return urt::IoError::withMessage(urt::IoError::Kind::InvalidData, std::move(text));
}

urt::Async<urt::Result<ProxyConnection>> reject_socks5(urt::net::tcp::TcpStream &stream, std::uint8_t code)
{
    const std::uint8_t reply[] = {0x05, code, 0x00};
    urt::Result<void> sent = co_await write_all(stream, reply);
    if (!sent)
        co_return sent.error();
    co_return invalidData("SOCKS5");
}

std::string lossyText(std::span<const std::uint8_t> bytes)
{
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::uint8_t c = bytes[i];
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = n > 0 && i + n <= bytes.size();
        std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; valid && k < n; ++k) {
            valid = (bytes[i + k] >> 6) == 0x2;
            cp = (cp << 6) | (bytes[i + k] & 0x3F);
        }
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && cp >= kMin[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (valid) {
            out.append(reinterpret_cast<const char *>(bytes.data() + i), n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

namespace {

std::string listText(const urt::net::AddressList &list)
{
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + list[i].toString();
    return out + "]";
}

void info(const std::string &text)
{
    urt::log::write(urt::log::Level::Info, kLogTarget, text);
}

} // namespace

urt::Async<urt::net::AddressList> resolveTarget(const ClientConnection &c, std::string host)
{
    if (std::optional<urt::net::IpAddress> literal = urt::net::IpAddress::parse(host))
        co_return urt::net::AddressList{*literal};
    urt::Result<urt::net::AddressList> found = co_await doh::resolve_host(c.resolveContext(), host, false);
    urt::net::AddressList list = found ? std::move(*found) : urt::net::AddressList{};
    if (list.empty() && c.hasDns64()) {
        info("IPv4 unavailable for DNS64 network, retrying A records.");
        urt::Result<urt::net::AddressList> again = co_await doh::resolve_host(c.resolveContext(), host, true);
        list = again ? std::move(*again) : urt::net::AddressList{};
    }
    if (urt::log::enabled(urt::log::Level::Info))
        info("Using IP addresses: " + listText(list));
    co_return list;
}

namespace {

std::string byteList(std::span<const std::uint8_t> bytes)
{
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out += (i ? ", " : "") + std::to_string(bytes[i]);
    return out + "]";
}

} // namespace
} // namespace connector

urt::Async<urt::Result<ProxyConnection>> proxy_connect_client(connector::ClientConnection connection)
{
    urt::Result<void> first = co_await connection.readMore();
    if (!first)
        co_return first.error();
    switch (connection.at(0)) {
    case 0x04: co_return co_await connector::socks4(connection);
    case 0x05: co_return co_await connector::socks5(connection);
    case 'C': co_return co_await connector::httpConnect(connection);
    default: co_return connector::invalidData(connector::byteList(connection.bytes()));
    }
}

urt::Async<urt::Result<ProxyConnection>> handle_proxy_client(urt::net::tcp::TcpStream stream,
                                                             urt::net::SocketAddress clientAddress,
                                                             doh::ResolverSettings resolver,
                                                             connector::SharedCredentials credentials)
{
    std::array<std::uint8_t, 16> dns64 = co_await network_info::detect_dns64();
    doh::ResolveContext context{std::move(resolver), dns64};
    co_return co_await proxy_connect_client(
        connector::ClientConnection(std::move(stream), clientAddress, std::move(context), std::move(credentials)));
}

} // namespace proxy
