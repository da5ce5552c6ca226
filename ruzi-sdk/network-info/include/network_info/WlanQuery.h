#pragma once
// Asks the wireless service for the network an interface is connected to.
#include "network_info/Errors.h"

#include <cstdint>
#include <variant>
#include <vector>

namespace network_info {

class WlanQuery {
public:
    virtual ~WlanQuery() = default;
    // The SSID bytes of the interface's current connection (at most 32).
    virtual std::variant<std::vector<uint8_t>, WlanError> currentSsid(uint32_t ifIndex) const = 0;
};

}  // namespace network_info
