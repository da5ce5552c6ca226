#include "urt/json/IpAddress.h"

#include "urt/json/JsonReader.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace urt::json {
namespace {

// inet_pton needs a NUL-terminated copy; an embedded NUL never parses.
template <std::size_t N>
bool parseWith(int family, std::string_view text, std::array<std::uint8_t, N> &out)
{
    if (text.empty() || text.size() > 64 || text.find('\0') != std::string_view::npos)
        return false;
    std::string copy(text);
    return inet_pton(family, copy.c_str(), out.data()) == 1;
}

std::optional<std::uint16_t> parsePort(std::string_view text)
{
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value > 65535 || text.front() == '+')
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::string readAddressText(JsonReader &reader)
{
    return reader.readString("a string");
}

// A JSON string holding one address form; anything else fails the read with
// the form's message.
template <typename Address>
Address readAddress(JsonReader &reader, const char *syntaxError)
{
    auto a = Address::parse(readAddressText(reader));
    if (!a)
        reader.fail(syntaxError);
    return *a;
}

} // namespace

std::optional<Ipv4Address> Ipv4Address::parse(std::string_view text)
{
    Ipv4Address a;
    if (!parseWith(AF_INET, text, a.octets))
        return std::nullopt;
    return a;
}

std::string Ipv4Address::toString() const
{
    return std::to_string(octets[0]) + '.' + std::to_string(octets[1]) + '.' + std::to_string(octets[2]) + '.'
        + std::to_string(octets[3]);
}

std::optional<Ipv6Address> Ipv6Address::parse(std::string_view text)
{
    Ipv6Address a;
    if (!parseWith(AF_INET6, text, a.octets))
        return std::nullopt;
    return a;
}

std::string Ipv6Address::toString() const
{
    std::array<unsigned, 8> groups{};
    for (std::size_t i = 0; i < 8; ++i)
        groups[i] = static_cast<unsigned>(octets[2 * i] << 8 | octets[2 * i + 1]);
    bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 && groups[4] == 0
        && groups[5] == 0xffff;
    if (mapped) {
        Ipv4Address tail{{octets[12], octets[13], octets[14], octets[15]}};
        return "::ffff:" + tail.toString();
    }
    // The first longest run of at least two zero groups.
    int bestStart = -1, bestLen = 0;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        if (j - i > bestLen && j - i >= 2) {
            bestStart = i;
            bestLen = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out;
    char buf[8];
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            out += "::";
            i += bestLen - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':')
            out += ':';
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, groups[i], 16);
        (void)ec;
        out.append(buf, ptr);
    }
    return out;
}

std::optional<IpAddress> parseIpAddress(std::string_view text)
{
    if (auto v4 = Ipv4Address::parse(text))
        return IpAddress(*v4);
    if (auto v6 = Ipv6Address::parse(text))
        return IpAddress(*v6);
    return std::nullopt;
}

std::optional<SocketAddressV4> SocketAddressV4::parse(std::string_view text)
{
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    auto address = Ipv4Address::parse(text.substr(0, colon));
    auto port = parsePort(text.substr(colon + 1));
    if (!address || !port)
        return std::nullopt;
    return SocketAddressV4{*address, *port};
}

std::optional<SocketAddressV6> SocketAddressV6::parse(std::string_view text)
{
    std::size_t close = text.rfind("]:");
    if (text.empty() || text.front() != '[' || close == std::string_view::npos)
        return std::nullopt;
    auto address = Ipv6Address::parse(text.substr(1, close - 1));
    auto port = parsePort(text.substr(close + 2));
    if (!address || !port)
        return std::nullopt;
    return SocketAddressV6{*address, *port};
}

Ipv4Address readIpv4Address(JsonReader &reader)
{
    return readAddress<Ipv4Address>(reader, "invalid IPv4 address syntax");
}

Ipv6Address readIpv6Address(JsonReader &reader)
{
    return readAddress<Ipv6Address>(reader, "invalid IPv6 address syntax");
}

SocketAddressV4 readSocketAddressV4(JsonReader &reader)
{
    return readAddress<SocketAddressV4>(reader, "invalid IPv4 socket address syntax");
}

SocketAddressV6 readSocketAddressV6(JsonReader &reader)
{
    return readAddress<SocketAddressV6>(reader, "invalid IPv6 socket address syntax");
}

} // namespace urt::json
