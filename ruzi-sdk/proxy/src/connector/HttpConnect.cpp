// HTTP CONNECT: "CONNECT host:port HTTP/1.1", headers, an empty line.
#include "connector/Handshakes.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace proxy::connector {
namespace {

constexpr std::string_view kMethod = "CONNECT ";
constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kAuthorization = "proxy-authorization:";
constexpr std::string_view kChallenge = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                        "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
                                        "Content-Length: 0\r\n\r\n";

// The value of the head's Proxy-Authorization header (the name matched
// without regard to case), empty when there is none.
std::string_view authorizationOf(std::string_view head)
{
    std::size_t lineStart = head.find("\r\n");
    while (lineStart != std::string_view::npos) {
        lineStart += 2;
        const std::size_t lineEnd = head.find("\r\n", lineStart);
        if (lineEnd == std::string_view::npos)
            break;
        const std::string_view line = head.substr(lineStart, lineEnd - lineStart);
        bool named = line.size() >= kAuthorization.size();
        for (std::size_t i = 0; named && i < kAuthorization.size(); ++i)
            named = char(line[i] | 0x20) == kAuthorization[i];
        if (named)
            return line.substr(kAuthorization.size());
        lineStart = lineEnd;
    }
    return {};
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The second whitespace-separated piece of the head.
std::optional<std::string_view> targetOf(std::string_view head)
{
    std::size_t pieceStart = std::string_view::npos;
    int piece = 0;
    for (std::size_t i = 0; i <= head.size(); ++i) {
        bool space = i == head.size() || isAsciiSpace(head[i]);
        if (!space && pieceStart == std::string_view::npos) {
            pieceStart = i;
        } else if (space && pieceStart != std::string_view::npos) {
            if (++piece == 2)
                return head.substr(pieceStart, i - pieceStart);
            pieceStart = std::string_view::npos;
        }
    }
    return std::nullopt;
}

struct HostPort {
    std::string host;
    std::uint16_t port;
};

// "host:port", split at the last colon; "[v6 literal]:port" keeps its
// literal apart from the brackets.
std::optional<HostPort> splitTarget(std::string_view target)
{
    std::size_t colon = target.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view portText = target.substr(colon + 1);
    unsigned port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || portText.empty() || port > 65535)
        return std::nullopt;
    std::string_view host = target.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    auto raw = std::span(reinterpret_cast<const std::uint8_t *>(host.data()), host.size());
    return HostPort{lossyText(raw), static_cast<std::uint16_t>(port)};
}

} // namespace

Handshake httpConnect(ClientConnection &c)
{
    while (c.filled() <= 7) {
        urt::Result<void> more = co_await c.readMore();
        if (!more)
            co_return more.error();
    }
    auto text = [&] { return std::string_view(reinterpret_cast<const char *>(c.bytes().data()), c.filled()); };
    if (text().substr(0, kMethod.size()) != kMethod)
        co_return invalidData("CONNECT");
    // The head ends at the first empty line; what follows is the client's
    // first data for the destination.
    while (text().find(kHeadEnd) == std::string_view::npos) {
        urt::Result<void> more = co_await c.readMore();
        if (!more)
            co_return more.error();
    }
    std::size_t headLength = text().find(kHeadEnd) + kHeadEnd.size();
    std::string_view head = text().substr(0, headLength);
    if (const ProxyCredentials *credentials = c.credentials();
        credentials && !credentials->matchesBasic(authorizationOf(head))) {
        const auto *challenge = reinterpret_cast<const std::uint8_t *>(kChallenge.data());
        urt::Result<void> sent = co_await write_all(c.stream(), std::span(challenge, kChallenge.size()));
        if (!sent)
            co_return sent.error();
        co_return urt::IoError::withMessage(urt::IoError::Kind::PermissionDenied, "CONNECT without the proxy's credentials");
    }
    std::optional<std::string_view> target = targetOf(head);
    std::optional<HostPort> hostPort = target ? splitTarget(*target) : std::nullopt;
    urt::net::AddressList addresses;
    if (hostPort)
        addresses = co_await resolveTarget(c, hostPort->host);
    if (addresses.empty())
        co_return invalidData("DOMAIN " + lossyText(c.bytes()));
    std::vector<std::uint8_t> early(c.bytes().begin() + static_cast<std::ptrdiff_t>(headLength), c.bytes().end());
    co_return ProxyConnection{ProxyConnection::Tcp{c.stream().share(), c.clientAddress(),
                                                   urt::net::SocketAddress(addresses.front(), hostPort->port),
                                                   ReplyProtocol::HttpConnect, std::move(early)}};
}

} // namespace proxy::connector
