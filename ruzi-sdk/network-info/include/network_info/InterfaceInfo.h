#pragma once
// The kinds and records of the chosen interfaces.
#include "net/SocketAddress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace network_info {

using urt::net::IpAddress;

class InterfaceKind {
public:
    enum class Type { Other, Ethernet, Cellular, WiFi };
    static InterfaceKind other() { return InterfaceKind(Type::Other, {}); }
    static InterfaceKind ethernet() { return InterfaceKind(Type::Ethernet, {}); }
    static InterfaceKind cellular() { return InterfaceKind(Type::Cellular, {}); }
    // The Wi-Fi network name as raw bytes (at most 32; empty when unknown).
    static InterfaceKind wifi(std::vector<uint8_t> ssid);

    Type type() const { return type_; }
    const std::vector<uint8_t> &ssid() const { return ssid_; }
    // "Other", "Ethernet", "Cellular", or "WiFi(" name ")" with invalid UTF-8
    // shown as U+FFFD.
    std::string toString() const;
    friend bool operator==(const InterfaceKind &, const InterfaceKind &) = default;

private:
    InterfaceKind(Type type, std::vector<uint8_t> ssid) : type_(type), ssid_(std::move(ssid)) {}
    Type type_;
    std::vector<uint8_t> ssid_;
};

struct InterfaceInfo {
    std::string name;
    InterfaceKind kind = InterfaceKind::other();
    std::string mac;  // "00:1a:2b:3c:4d:5e", empty without a physical address
    uint32_t index = 0;
    IpAddress address;

    // name; address; kind; index
    std::string toString() const;
    friend bool operator==(const InterfaceInfo &, const InterfaceInfo &) = default;
};

// "None", or "Some(" text ")".
std::string describe(const std::optional<InterfaceInfo> &info);
// Lower-case hex bytes joined by ':'.
std::string formatMac(const std::vector<uint8_t> &bytes);
// IPv4 before IPv6; then by value (IPv6 by its groups, first most significant).
bool addressLess(const IpAddress &a, const IpAddress &b);
// Replaces invalid UTF-8 sequences with U+FFFD.
std::string lossyUtf8(const std::vector<uint8_t> &bytes);

}  // namespace network_info
