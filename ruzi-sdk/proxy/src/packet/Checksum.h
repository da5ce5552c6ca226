#pragma once
// The Internet checksum (RFC 1071) and the pseudo-header sums of TCP, UDP and
// ICMPv6 over IPv4 and IPv6. Sums are kept unfolded in 32 bits so that parts
// of a packet can be added one after the other.
#include "net/SocketAddress.h"

#include <cstdint>
#include <span>

namespace proxy::packet {

// Adds bytes as big-endian 16-bit words; an odd length is padded with a zero.
// Only the last span of a sum may have an odd length.
uint32_t checksumAdd(uint32_t sum, std::span<const uint8_t> bytes);
// Folds the carries and complements: the value written into a header.
uint16_t checksumFinish(uint32_t sum);
// The sum of the pseudo-header: both addresses (of one family), the protocol
// and the upper-layer length.
uint32_t pseudoHeaderSum(const urt::net::IpAddress &source, const urt::net::IpAddress &destination,
                         uint8_t protocol, uint32_t length);
// The checksum field of a transport segment (its own checksum field counted
// as it stands, so zero it first when computing).
uint16_t transportChecksum(const urt::net::IpAddress &source, const urt::net::IpAddress &destination,
                           uint8_t protocol, std::span<const uint8_t> segment);

}  // namespace proxy::packet
