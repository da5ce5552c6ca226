#pragma once
// The 8-byte UDP header: read from a datagram (the IP payload), or written in
// front of a payload with its checksum over the pseudo-header.
#include "packet/IpPacket.h"

#include <cstdint>
#include <optional>
#include <span>

namespace proxy::packet {

class UdpHeader {
public:
    static constexpr std::size_t kLength = 8;

    // The length field must be at least 8 and no larger than the datagram.
    static std::optional<UdpHeader> parse(std::span<const uint8_t> datagram);

    uint16_t sourcePort() const { return sourcePort_; }
    uint16_t destinationPort() const { return destinationPort_; }
    uint16_t length() const { return length_; }
    uint16_t checksum() const { return checksum_; }

    // Writes the header into datagram[0 .. 8); the payload follows it in the
    // same span. A checksum that computes to 0 is sent as 0xffff.
    static void write(std::span<uint8_t> datagram, const urt::net::IpAddress &source,
                      const urt::net::IpAddress &destination, uint16_t sourcePort, uint16_t destinationPort);

private:
    uint16_t sourcePort_ = 0;
    uint16_t destinationPort_ = 0;
    uint16_t length_ = 0;
    uint16_t checksum_ = 0;
};

}  // namespace proxy::packet
