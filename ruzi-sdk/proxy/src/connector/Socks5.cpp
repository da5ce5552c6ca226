// SOCKS5: the greeting, user/password authentication (RFC 1929) when the
// proxy has credentials, then a CONNECT or UDP ASSOCIATE request with an
// IPv4, IPv6 or name destination.
#include "connector/Handshakes.h"
#include "rt/Fuse.h"
#include "rt/Select.h"
#include "log/Log.h"

#include <algorithm>

namespace proxy::connector {
namespace {

constexpr std::size_t kDatagramSize = 65535;

urt::Async<urt::Result<void>> readUntil(ClientConnection &c, std::size_t count)
{
    while (c.filled() < count) {
        urt::Result<void> more = co_await c.readMore();
        if (!more)
            co_return more;
    }
    co_return urt::Result<void>();
}

std::uint16_t portAt(const ClientConnection &c, std::size_t i)
{
    return static_cast<std::uint16_t>(c.at(i) << 8 | c.at(i + 1));
}

constexpr std::uint8_t kNoAuthentication = 0x00;
constexpr std::uint8_t kUserPassword = 0x02;

urt::IoError refused(const char *why)
{
    urt::log::write(urt::log::Level::Warn, kLogTarget, std::string("SOCKS5 client refused: ") + why);
    return urt::IoError::withMessage(urt::IoError::Kind::PermissionDenied, why);
}

// The user/password exchange: VER 01, ULEN, UNAME, PLEN, PASSWD; answered
// 01 00 when both match, else 01 01 and the connection ends.
urt::Async<urt::Result<void>> authenticate(ClientConnection &c, const ProxyCredentials &credentials)
{
    if (urt::Result<void> r = co_await readUntil(c, 2); !r)
        co_return r;
    if (c.at(0) != 0x01)
        co_return refused("not a user/password request");
    const std::size_t userLength = c.at(1);
    if (urt::Result<void> r = co_await readUntil(c, 3 + userLength); !r)
        co_return r;
    const std::size_t passwordLength = c.at(2 + userLength);
    const std::size_t length = 3 + userLength + passwordLength;
    if (urt::Result<void> r = co_await readUntil(c, length); !r)
        co_return r;
    auto text = [&](std::size_t at, std::size_t n) {
        return std::string_view(reinterpret_cast<const char *>(c.bytes().data()) + at, n);
    };
    const bool good = credentials.matches(text(2, userLength), text(3 + userLength, passwordLength));
    const std::uint8_t reply[] = {0x01, static_cast<std::uint8_t>(good ? 0x00 : 0x01)};
    urt::Result<void> sent = co_await write_all(c.stream(), reply);
    if (!sent)
        co_return sent.error();
    if (!good)
        co_return refused("wrong user name or password");
    c.consume(length);
    co_return urt::Result<void>();
}

// Chooses user/password when the proxy has credentials, else "no
// authentication"; a client that offers neither is refused. Bytes the
// client sent after its greeting stay for the next step.
urt::Async<urt::Result<void>> negotiateMethod(ClientConnection &c)
{
    if (urt::Result<void> r = co_await readUntil(c, 2); !r)
        co_return r;
    std::size_t greeting = 2 + c.at(1);
    if (urt::Result<void> r = co_await readUntil(c, greeting); !r)
        co_return r;
    auto methods = c.bytes().subspan(2, greeting - 2);
    const ProxyCredentials *credentials = c.credentials();
    const std::uint8_t wanted = credentials ? kUserPassword : kNoAuthentication;
    bool offered = std::find(methods.begin(), methods.end(), wanted) != methods.end();
    const std::uint8_t reply[] = {0x05, static_cast<std::uint8_t>(offered ? wanted : 0xFF)};
    urt::Result<std::size_t> sent = co_await c.stream().write(reply);
    if (!sent)
        co_return sent.error();
    if (!offered)
        co_return credentials ? refused("no user/password authentication offered")
                              : urt::IoError::ofKind(urt::IoError::Kind::PermissionDenied);
    c.consume(greeting);
    if (credentials)
        co_return co_await authenticate(c, *credentials);
    co_return urt::Result<void>();
}

struct Target {
    urt::net::AddressList addresses;
    std::uint16_t port = 0;
    std::size_t requestLength = 0;
};

// Reads the destination of a request whose address type (1, 3 or 4) is
// checked; a name is resolved.
urt::Async<urt::Result<Target>> readTarget(ClientConnection &c)
{
    Target t;
    switch (c.at(3)) {
    case 0x01:
        if (urt::Result<void> r = co_await readUntil(c, 10); !r)
            co_return r.error();
        t.addresses = {urt::net::IpAddress::v4({c.at(4), c.at(5), c.at(6), c.at(7)})};
        t.port = portAt(c, 8);
        t.requestLength = 10;
        break;
    case 0x04: {
        if (urt::Result<void> r = co_await readUntil(c, 22); !r)
            co_return r.error();
        std::array<std::uint8_t, 16> ip{};
        std::copy_n(c.bytes().begin() + 4, 16, ip.begin());
        t.addresses = {urt::net::IpAddress::v6(ip)};
        t.port = portAt(c, 20);
        t.requestLength = 22;
        break;
    }
    default: { // 0x03, checked by the caller
        std::size_t n = c.at(4);
        if (urt::Result<void> r = co_await readUntil(c, n + 7); !r)
            co_return r.error();
        t.port = portAt(c, 5 + n);
        t.requestLength = n + 7;
        t.addresses = co_await resolveTarget(c, lossyText(c.bytes().subspan(5, n)));
        break;
    }
    }
    co_return t;
}

// A datagram counts only when it comes from the client's own address (and
// from the port the request named, when it named one): the relay must not
// carry another local user's traffic into the tunnel.
bool fromClient(const urt::net::SocketAddress &source, const urt::net::SocketAddress &client, std::uint16_t port)
{
    return source.ip() == client.ip() && (port == 0 || source.port() == port);
}

Handshake udpAssociate(ClientConnection &c, std::uint16_t clientPort)
{
    urt::Result<urt::net::udp::UdpSocket> relay = urt::net::udp::UdpSocket::bind(
        urt::net::SocketAddress(urt::net::IpAddress::v4({127, 0, 0, 1}), 0));
    if (!relay)
        co_return relay.error();
    urt::Result<urt::net::SocketAddress> local = relay->localAddress();
    if (!local)
        co_return local.error();
    const std::uint8_t reply[] = {0x05, 0x00, 0x00, 0x01, 0x7F, 0x00, 0x00, 0x01,
                                  static_cast<std::uint8_t>(local->port() >> 8),
                                  static_cast<std::uint8_t>(local->port() & 0xFF)};
    if (urt::Result<void> sent = co_await write_all(c.stream(), reply); !sent)
        co_return sent.error();

    std::vector<std::uint8_t> datagram(kDatagramSize);
    std::array<std::uint8_t, ClientConnection::kBufferSize> control{};
    bool controlData = c.filled() > 0; // bytes pipelined after the request
    urt::rt::Fuse<urt::net::udp::UdpSocket::RecvFrom> received(relay->recvFrom(datagram));
    urt::rt::Fuse<urt::net::tcp::TcpStream::Read> tcp(c.stream().read(control));
    while (!controlData) {
        auto ready = co_await urt::rt::selectFair(received, tcp);
        if (ready.index() == 1) {
            controlData = true;
            break;
        }
        auto &got = std::get<0>(ready);
        if (!got)
            co_return got.error();
        auto [length, source] = *got;
        if (fromClient(source, c.clientAddress(), clientPort)) {
            if (urt::Result<void> connected = relay->connect(source); !connected)
                co_return connected.error();
            co_return ProxyConnection{
                ProxyConnection::Udp{c.stream().share(), std::move(*relay), std::move(datagram), length}};
        }
        if (urt::log::enabled(urt::log::Level::Warn))
            urt::log::write(urt::log::Level::Warn, kLogTarget,
                            "Dropped a UDP relay datagram from " + source.toString() + ", not from the client "
                                + c.clientAddress().toString());
        received.set(relay->recvFrom(datagram));
    }
    const std::uint8_t failed[] = {0x05, 0x01, 0x00};
    (void)co_await write_all(c.stream(), failed);
    urt::log::write(urt::log::Level::Error, kLogTarget, "Proxy handshake error. Invalid data on TCP socket.");
    co_return invalidData("SOCKS5");
}

} // namespace

Handshake socks5(ClientConnection &c)
{
    if (urt::Result<void> r = co_await negotiateMethod(c); !r)
        co_return r.error();
    if (urt::Result<void> r = co_await readUntil(c, 5); !r)
        co_return r.error();
    if (c.at(0) != 0x05)
        co_return co_await reject_socks5(c.stream(), 0x01);
    std::uint8_t command = c.at(1);
    if (command != 0x01 && command != 0x03)
        co_return co_await reject_socks5(c.stream(), 0x07);
    if (c.at(2) != 0x00)
        co_return co_await reject_socks5(c.stream(), 0x01);
    std::uint8_t type = c.at(3);
    if (type != 0x01 && type != 0x03 && type != 0x04) {
        const std::uint8_t unsupported[] = {0x05, 0x08, 0x00};
        if (urt::Result<void> sent = co_await write_all(c.stream(), unsupported); !sent)
            co_return sent.error();
        co_return invalidData("SOCKS5");
    }
    urt::Result<Target> target = co_await readTarget(c);
    if (!target)
        co_return target.error();
    c.consume(target->requestLength);
    if (command == 0x03)
        co_return co_await udpAssociate(c, target->port);
    if (target->addresses.empty())
        co_return co_await reject_socks5(c.stream(), 0x01);
    std::vector<std::uint8_t> early(c.bytes().begin(), c.bytes().end());
    co_return ProxyConnection{ProxyConnection::Tcp{c.stream().share(), c.clientAddress(),
                                                   urt::net::SocketAddress(target->addresses.front(), target->port),
                                                   ReplyProtocol::Socks5, std::move(early)}};
}

} // namespace proxy::connector
