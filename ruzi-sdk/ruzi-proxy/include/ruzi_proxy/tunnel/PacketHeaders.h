#pragma once
// What the tunnel's receive path reads of a decapsulated IP packet: the IP
// header (IPv4, or IPv6 with its extension headers) and where the TCP or UDP
// header starts, when the packet carries one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace ruzi_proxy {

struct PacketHeaders {
    int version = 0;               // 4 or 6
    std::size_t ipHeaderLength = 0; // IPv6: 40 plus the extension headers
    std::uint8_t protocol = 0;     // of the transport header (6 TCP, 17 UDP, ...)
    // The TCP or UDP header's offset; none for other protocols and for
    // fragments after the first.
    std::optional<std::size_t> transportOffset;
};

// The headers, or why the packet cannot be read: a packet too short for its
// headers, an unknown version, or lengths that do not fit.
std::variant<PacketHeaders, std::string> parsePacketHeaders(std::span<const std::uint8_t> packet);

// For a TCP SYN whose first maximum-segment-size option offers more than
// 1160: the offset of the option's 16-bit value in the packet. None
// otherwise (no TCP, no SYN, no such option, or 1160 and less).
std::optional<std::size_t> clamp_syn_mss(const PacketHeaders &headers, std::span<const std::uint8_t> packet);

// The largest segment size the far side may offer the local stack.
inline constexpr std::uint16_t kClampedMss = 1160;

// "IPv4 packet of 60 bytes, protocol 6" and the like, for log lines: the
// length and header fields, never the payload.
std::string describePacket(std::span<const std::uint8_t> packet);

} // namespace ruzi_proxy
