#pragma once
// The kernel's wireless configuration over generic netlink (nl80211): the
// interface's answer to NL80211_CMD_GET_INTERFACE carries the SSID of the
// network a station is connected to.
#include "network_info/WlanQuery.h"

#include <span>

namespace network_info {

class Nl80211WlanQuery : public WlanQuery {
public:
    std::variant<std::vector<uint8_t>, WlanError> currentSsid(uint32_t ifIndex) const override;

    // Reads one received answer of the nl80211 family `familyId`: the SSID of
    // its interface message, InvalidState (5023) when it has none (not
    // connected), the errno of an error message, InvalidParameter for
    // anything malformed.
    static std::variant<std::vector<uint8_t>, WlanError> parseInterfaceAnswer(std::span<const uint8_t> answer,
                                                                              uint16_t familyId);
};

}  // namespace network_info
