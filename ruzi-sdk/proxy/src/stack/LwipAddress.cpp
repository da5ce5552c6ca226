#include "stack/LwipAddress.h"

#include <cstring>

namespace proxy {

ip_addr_t toLwip(const urt::net::IpAddress &address)
{
    ip_addr_t out;
    std::memset(&out, 0, sizeof out);
    if (address.isV4()) {
        auto b = address.v4Bytes();
        IP_SET_TYPE_VAL(out, IPADDR_TYPE_V4);
        std::memcpy(&ip_2_ip4(&out)->addr, b.data(), 4);  // network order in memory
    } else {
        IP_SET_TYPE_VAL(out, IPADDR_TYPE_V6);
        std::memcpy(ip_2_ip6(&out)->addr, address.v6Bytes().data(), 16);
        ip6_addr_clear_zone(ip_2_ip6(&out));
    }
    return out;
}

urt::net::IpAddress fromLwip(const ip_addr_t &address)
{
    if (IP_IS_V4_VAL(address)) {
        std::array<uint8_t, 4> b;
        std::memcpy(b.data(), &ip_2_ip4(&address)->addr, 4);
        return urt::net::IpAddress::v4(b);
    }
    std::array<uint8_t, 16> b;
    std::memcpy(b.data(), ip_2_ip6(&address)->addr, 16);
    return urt::net::IpAddress::v6(b);
}

}  // namespace proxy
