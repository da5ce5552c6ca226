#include "dns/AddressList.h"

#include <algorithm>
#include <cstring>

namespace urt::dns {

net::AddressList &dropDns64Addresses(net::AddressList &list, const std::array<uint8_t, 16> &prefix)
{
    constexpr std::size_t kPrefixBytes = 12;  // RFC 6052 /96: the address lives in the last 4
    bool known = std::any_of(prefix.begin(), prefix.end(), [](uint8_t b) { return b != 0; });
    if (!known)
        return list;
    auto synthesised = [&](const net::IpAddress &a) {
        return a.isV6() && std::memcmp(a.v6Bytes().data(), prefix.data(), kPrefixBytes) == 0;
    };
    list.erase(std::remove_if(list.begin(), list.end(), synthesised), list.end());
    return list;
}

}  // namespace urt::dns
