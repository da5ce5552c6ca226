/*
 * Gives interface data its printable forms and defines the order in which addresses are sorted.
 */
#include "network_info/InterfaceInfo.h"

#include "text/Utf8.h"

#include <cstdio>

namespace network_info {

InterfaceKind InterfaceKind::wifi(std::vector<uint8_t> ssid)
{
    // An SSID has at most 32 bytes, so a longer input is cut rather than refused.
    if (ssid.size() > 32)
        ssid.resize(32);
    return InterfaceKind(Type::WiFi, std::move(ssid));
}

std::string InterfaceKind::toString() const
{
    switch (type_) {
    case Type::Other: return "Other";
    case Type::Ethernet: return "Ethernet";
    case Type::Cellular: return "Cellular";
    case Type::WiFi: return "WiFi(" + lossyUtf8(ssid_) + ")";
    }
    return "Other";
}

std::string InterfaceInfo::toString() const
{
    return name + "; " + address.toString() + "; " + kind.toString() + "; " + std::to_string(index);
}

std::string describe(const std::optional<InterfaceInfo> &info)
{
    return info ? "Some(" + info->toString() + ")" : "None";
}

std::string formatMac(const std::vector<uint8_t> &bytes)
{
    std::string out;
    // Exactly enough for a colon, two hex digits and the terminator. Bytes 0x0a, 0x1b give
    // "0a:1b", and an empty input gives an empty string.
    char part[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(part, sizeof part, i ? ":%02x" : "%02x", bytes[i]);
        out += part;
    }
    return out;
}

bool addressLess(const IpAddress &a, const IpAddress &b)
{
    // IPv4 sorts before IPv6, so the byte comparison below sees two addresses of the same family.
    if (a.isV4() != b.isV4())
        return a.isV4();
    return a.v6Bytes() < b.v6Bytes();  // network order: bytes compare as numbers
}

std::string lossyUtf8(const std::vector<uint8_t> &bytes)
{
    return urt::text::lossyUtf8(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

}  // namespace network_info
