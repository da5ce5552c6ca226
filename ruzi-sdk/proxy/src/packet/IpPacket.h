#pragma once
// A read-only view of one IPv4 or IPv6 packet, and the writers of the two
// fixed headers. Parsing checks what the translation relies on: the version,
// the header length, that the stated length fits the bytes given, and the IPv4
// header checksum. IPv6 extension headers are not walked: protocol() is the
// first next-header value.
#include "net/SocketAddress.h"

#include <cstdint>
#include <optional>
#include <span>

namespace proxy::packet {

constexpr uint8_t kProtocolTcp = 6;
constexpr uint8_t kProtocolUdp = 17;
constexpr uint8_t kProtocolIcmpv6 = 58;
constexpr std::size_t kIpv4HeaderLength = 20;
constexpr std::size_t kIpv6HeaderLength = 40;

class IpPacket {
public:
    // The packet occupies the first length() bytes; any bytes after it are
    // not part of it.
    static std::optional<IpPacket> parse(std::span<const uint8_t> bytes);
    // The length a packet at the start of `bytes` claims (IPv4 total length,
    // IPv6 payload length plus 40), or nullopt when fewer than 20 bytes remain
    // or the version is neither 4 nor 6.
    static std::optional<std::size_t> claimedLength(std::span<const uint8_t> bytes);

    int version() const { return source_.isV4() ? 4 : 6; }
    std::size_t headerLength() const { return headerLength_; }
    std::size_t length() const { return length_; }
    uint8_t protocol() const { return protocol_; }
    const urt::net::IpAddress &source() const { return source_; }
    const urt::net::IpAddress &destination() const { return destination_; }
    std::span<const uint8_t> payload() const { return bytes_.subspan(headerLength_, length_ - headerLength_); }

private:
    std::span<const uint8_t> bytes_;
    std::size_t headerLength_ = 0;
    std::size_t length_ = 0;
    uint8_t protocol_ = 0;
    urt::net::IpAddress source_;
    urt::net::IpAddress destination_;
};

// Both write a header in front of `payloadLength` bytes of upper-layer data.
// IPv4: header length 5 words, type of service 0, identification 0, don't
// fragment, the header checksum filled in.
void writeIpv4Header(std::span<uint8_t, kIpv4HeaderLength> out, const urt::net::IpAddress &source,
                     const urt::net::IpAddress &destination, uint8_t protocol, uint8_t timeToLive,
                     std::size_t payloadLength);
// IPv6: traffic class and flow label 0.
void writeIpv6Header(std::span<uint8_t, kIpv6HeaderLength> out, const urt::net::IpAddress &source,
                     const urt::net::IpAddress &destination, uint8_t nextHeader, uint8_t hopLimit,
                     std::size_t payloadLength);

uint16_t readBigEndian16(const uint8_t *p);
uint32_t readBigEndian32(const uint8_t *p);
void writeBigEndian16(uint8_t *p, uint16_t value);

}  // namespace proxy::packet
