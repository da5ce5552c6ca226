#include "packet/TcpHeader.h"

#include "packet/Checksum.h"

namespace proxy::packet {

std::optional<TcpHeader> TcpHeader::parse(std::span<const uint8_t> segment)
{
    if (segment.size() < kMinLength)
        return std::nullopt;
    TcpHeader h;
    h.headerLength_ = static_cast<std::size_t>(segment[12] >> 4) * 4;
    if (h.headerLength_ < kMinLength || h.headerLength_ > segment.size())
        return std::nullopt;
    h.sourcePort_ = readBigEndian16(&segment[0]);
    h.destinationPort_ = readBigEndian16(&segment[2]);
    h.sequence_ = readBigEndian32(&segment[4]);
    h.acknowledgment_ = readBigEndian32(&segment[8]);
    h.flags_ = segment[13] & 0x3f;
    h.window_ = readBigEndian16(&segment[14]);
    h.checksum_ = readBigEndian16(&segment[16]);
    return h;
}

bool TcpHeader::verifyChecksum(const IpPacket &packet)
{
    return transportChecksum(packet.source(), packet.destination(), kProtocolTcp, packet.payload()) == 0;
}

void TcpHeader::updateChecksum(const IpPacket &packet, std::span<uint8_t> bytes)
{
    std::span<uint8_t> segment = bytes.subspan(packet.headerLength(), packet.length() - packet.headerLength());
    writeBigEndian16(&segment[16], 0);
    writeBigEndian16(&segment[16], transportChecksum(packet.source(), packet.destination(), kProtocolTcp, segment));
}

}  // namespace proxy::packet
