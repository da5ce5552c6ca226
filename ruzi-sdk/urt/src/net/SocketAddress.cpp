#include "net/SocketAddress.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstring>
#include <netinet/in.h>

namespace urt::net {

IpAddress IpAddress::v4(std::array<uint8_t, 4> bytes)
{
    IpAddress a;
    std::memcpy(a.bytes_.data(), bytes.data(), 4);
    return a;
}

IpAddress IpAddress::v6(std::array<uint8_t, 16> bytes)
{
    IpAddress a;
    a.isV6_ = true;
    a.bytes_ = bytes;
    return a;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text)
{
    std::string s(text);
    std::array<uint8_t, 4> v4{};
    if (::inet_pton(AF_INET, s.c_str(), v4.data()) == 1)
        return IpAddress::v4(v4);
    std::array<uint8_t, 16> v6{};
    if (::inet_pton(AF_INET6, s.c_str(), v6.data()) == 1)
        return IpAddress::v6(v6);
    return std::nullopt;
}

std::array<uint8_t, 4> IpAddress::v4Bytes() const
{
    return {bytes_[0], bytes_[1], bytes_[2], bytes_[3]};
}

std::string IpAddress::toString() const
{
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(isV6_ ? AF_INET6 : AF_INET, bytes_.data(), text, sizeof text);
    return text;
}

std::optional<SocketAddress> SocketAddress::parse(std::string_view text)
{
    std::string_view host;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find("]:");
        if (close == std::string_view::npos)
            return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        auto colon = text.rfind(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    std::optional<IpAddress> ip = IpAddress::parse(host);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (!ip || ec != std::errc() || end != port.data() + port.size() || port.empty() || value > 65535)
        return std::nullopt;
    if (ip->isV6() != (text.front() == '['))
        return std::nullopt;
    return SocketAddress(*ip, static_cast<uint16_t>(value));
}

Result<SocketAddress> SocketAddress::fromSockaddr(const sockaddr_storage &storage)
{
    if (storage.ss_family == AF_INET) {
        const auto &in = reinterpret_cast<const sockaddr_in &>(storage);
        std::array<uint8_t, 4> bytes;
        std::memcpy(bytes.data(), &in.sin_addr, 4);
        return SocketAddress(IpAddress::v4(bytes), ntohs(in.sin_port));
    }
    if (storage.ss_family == AF_INET6) {
        const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(storage);
        std::array<uint8_t, 16> bytes;
        std::memcpy(bytes.data(), &in6.sin6_addr, 16);
        return SocketAddress(IpAddress::v6(bytes), ntohs(in6.sin6_port), ntohl(in6.sin6_flowinfo),
                             in6.sin6_scope_id);
    }
    return IoError::withMessage(IoError::Kind::InvalidData, "Invalid sock family");
}

socklen_t SocketAddress::toSockaddr(sockaddr_storage &storage) const
{
    std::memset(&storage, 0, sizeof storage);
    if (ip_.isV4()) {
        auto &in = reinterpret_cast<sockaddr_in &>(storage);
        in.sin_family = AF_INET;
        in.sin_port = htons(port_);
        std::memcpy(&in.sin_addr, ip_.v6Bytes().data(), 4);
        return sizeof(sockaddr_in);
    }
    auto &in6 = reinterpret_cast<sockaddr_in6 &>(storage);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port_);
    in6.sin6_flowinfo = htonl(flowInfo_);
    in6.sin6_scope_id = scopeId_;
    std::memcpy(&in6.sin6_addr, ip_.v6Bytes().data(), 16);
    return sizeof(sockaddr_in6);
}

std::string SocketAddress::toString() const
{
    if (ip_.isV6())
        return "[" + ip_.toString() + "]:" + std::to_string(port_);
    return ip_.toString() + ":" + std::to_string(port_);
}

SocketAddress unspecifiedAddressV4()
{
    return SocketAddress(IpAddress::v4({0, 0, 0, 0}), 0);
}

SocketAddress unspecifiedAddressV6()
{
    return SocketAddress(IpAddress::v6({}), 0, 0, 0);
}

}  // namespace urt::net
