#pragma once
// The fixed part of a TCP header, read from a segment (the IP payload).
// Parsing checks that the data offset covers at least 20 bytes and fits the
// segment; it does not verify the checksum (see verifyChecksum).
#include "packet/IpPacket.h"

#include <cstdint>
#include <optional>
#include <span>

namespace proxy::packet {

class TcpHeader {
public:
    enum Flag : uint8_t { Fin = 0x01, Syn = 0x02, Rst = 0x04, Psh = 0x08, Ack = 0x10, Urg = 0x20 };
    static constexpr std::size_t kMinLength = 20;

    static std::optional<TcpHeader> parse(std::span<const uint8_t> segment);

    uint16_t sourcePort() const { return sourcePort_; }
    uint16_t destinationPort() const { return destinationPort_; }
    uint32_t sequence() const { return sequence_; }
    uint32_t acknowledgment() const { return acknowledgment_; }
    std::size_t headerLength() const { return headerLength_; }
    uint8_t flags() const { return flags_; }
    bool has(Flag flag) const { return (flags_ & flag) != 0; }
    uint16_t window() const { return window_; }
    uint16_t checksum() const { return checksum_; }

    // Whether the segment of this packet carries a correct checksum.
    static bool verifyChecksum(const IpPacket &packet);
    // Recomputes the checksum field of the TCP segment of `packet`, which
    // lies at `bytes` (the packet's own bytes, writable).
    static void updateChecksum(const IpPacket &packet, std::span<uint8_t> bytes);

private:
    uint16_t sourcePort_ = 0;
    uint16_t destinationPort_ = 0;
    uint32_t sequence_ = 0;
    uint32_t acknowledgment_ = 0;
    std::size_t headerLength_ = 0;
    uint8_t flags_ = 0;
    uint16_t window_ = 0;
    uint16_t checksum_ = 0;
};

}  // namespace proxy::packet
