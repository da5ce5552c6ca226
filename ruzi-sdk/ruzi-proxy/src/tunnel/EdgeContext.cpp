#include "ruzi_proxy/tunnel/EdgeContext.h"

#include <algorithm>

namespace ruzi_proxy {

void applyRoutingId(std::span<std::uint8_t> message, const std::array<std::uint8_t, 3> &routingId)
{
    if (message.size() >= 4)
        std::copy(routingId.begin(), routingId.end(), message.begin() + 1);
}

void clearRoutingId(std::span<std::uint8_t> message)
{
    if (message.size() >= 4)
        std::fill_n(message.begin() + 1, 3, std::uint8_t{0});
}

} // namespace ruzi_proxy
