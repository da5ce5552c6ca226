#include "network_info/InterfaceInfo.h"

#include <cstdio>

namespace network_info {

InterfaceKind InterfaceKind::wifi(std::vector<uint8_t> ssid)
{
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
    char part[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(part, sizeof part, i ? ":%02x" : "%02x", bytes[i]);
        out += part;
    }
    return out;
}

bool addressLess(const IpAddress &a, const IpAddress &b)
{
    if (a.isV4() != b.isV4())
        return a.isV4();
    return a.v6Bytes() < b.v6Bytes();  // network order: bytes compare as numbers
}

std::string lossyUtf8(const std::vector<uint8_t> &b)
{
    static const char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    std::size_t i = 0;
    while (i < b.size()) {
        const uint8_t c = b[i];
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool valid = len > 0 && i + len <= b.size();
        for (std::size_t k = 1; valid && k < len; ++k)
            valid = (b[i + k] & 0xC0) == 0x80;
        if (valid && len > 1) {
            // Overlong forms, surrogates and values beyond U+10FFFF.
            uint32_t cp = c & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k)
                cp = cp << 6 | (b[i + k] & 0x3F);
            static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            valid = cp >= minimum[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (!valid) {
            out += replacement;
            ++i;
            continue;
        }
        out.append(reinterpret_cast<const char *>(&b[i]), len);
        i += len;
    }
    return out;
}

}  // namespace network_info
