#include "doh/Dns64Detection.h"

#include "dns/Lookup.h"
#include "log/Log.h"

#include <algorithm>

namespace network_info {

std::array<std::uint8_t, 16> dns64AddressIn(const urt::net::AddressList &addresses)
{
    static constexpr std::uint8_t kWellKnown[2][4] = {{192, 0, 0, 170}, {192, 0, 0, 171}};
    for (const urt::net::IpAddress &ip : addresses) {
        if (!ip.isV6())
            continue;
        const auto &bytes = ip.v6Bytes();
        for (const auto &tail : kWellKnown)
            if (std::equal(bytes.begin() + 12, bytes.end(), tail))
                return bytes;
    }
    return {};
}

urt::Async<std::array<std::uint8_t, 16>> detect_dns64()
{
    urt::dns::windows::Lookup lookup = urt::dns::windows::Lookup::create(kDns64ProbeName);
    urt::Result<urt::net::AddressList> found = co_await lookup;
    std::array<std::uint8_t, 16> dns64 = found ? dns64AddressIn(*found) : std::array<std::uint8_t, 16>{};
    if (urt::log::enabled(urt::log::Level::Info))
        urt::log::write(urt::log::Level::Info, "network_info",
                        "dns64_prefix: " + urt::net::IpAddress::v6(dns64).toString());
    co_return dns64;
}

} // namespace network_info
