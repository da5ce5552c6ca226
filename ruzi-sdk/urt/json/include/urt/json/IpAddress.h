#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace urt::json {

class JsonReader;
class JsonWriter;

// Addresses as the JSON records carry them, in network byte order.
struct Ipv4Address {
    std::array<std::uint8_t, 4> octets{};

    // Four decimal numbers 0 to 255 separated by dots, nothing else.
    static std::optional<Ipv4Address> parse(std::string_view text);
    std::string toString() const;
    bool operator==(const Ipv4Address &) const = default;
};

struct Ipv6Address {
    std::array<std::uint8_t, 16> octets{};

    // The standard text form (compressed forms, an IPv4 tail); no brackets,
    // no zone, no port.
    static std::optional<Ipv6Address> parse(std::string_view text);
    // RFC 5952: lower-case groups without leading zeros, the first longest
    // run of two or more zero groups as "::"; IPv4-mapped addresses end in
    // dotted decimal.
    std::string toString() const;
    bool operator==(const Ipv6Address &) const = default;
};

using IpAddress = std::variant<Ipv4Address, Ipv6Address>;

// An IPv4 or else an IPv6 address text.
std::optional<IpAddress> parseIpAddress(std::string_view text);

struct SocketAddressV4 {
    Ipv4Address address;
    std::uint16_t port = 0;

    // "192.0.2.1:443"
    static std::optional<SocketAddressV4> parse(std::string_view text);
    bool operator==(const SocketAddressV4 &) const = default;
};

struct SocketAddressV6 {
    Ipv6Address address;
    std::uint16_t port = 0;

    // "[2001:db8::1]:443"
    static std::optional<SocketAddressV6> parse(std::string_view text);
    bool operator==(const SocketAddressV6 &) const = default;
};

// String values holding these forms; text that does not parse fails with
// "invalid IPv4 address syntax" and its kin.
Ipv4Address readIpv4Address(JsonReader &reader);
Ipv6Address readIpv6Address(JsonReader &reader);
SocketAddressV4 readSocketAddressV4(JsonReader &reader);
SocketAddressV6 readSocketAddressV6(JsonReader &reader);

} // namespace urt::json
