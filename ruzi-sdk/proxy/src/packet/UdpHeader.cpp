#include "packet/UdpHeader.h"

#include "packet/Checksum.h"

namespace proxy::packet {

std::optional<UdpHeader> UdpHeader::parse(std::span<const uint8_t> datagram)
{
    if (datagram.size() < kLength)
        return std::nullopt;
    UdpHeader h;
    h.sourcePort_ = readBigEndian16(&datagram[0]);
    h.destinationPort_ = readBigEndian16(&datagram[2]);
    h.length_ = readBigEndian16(&datagram[4]);
    h.checksum_ = readBigEndian16(&datagram[6]);
    if (h.length_ < kLength || h.length_ > datagram.size())
        return std::nullopt;
    return h;
}

void UdpHeader::write(std::span<uint8_t> datagram, const urt::net::IpAddress &source,
                      const urt::net::IpAddress &destination, uint16_t sourcePort, uint16_t destinationPort)
{
    writeBigEndian16(&datagram[0], sourcePort);
    writeBigEndian16(&datagram[2], destinationPort);
    writeBigEndian16(&datagram[4], static_cast<uint16_t>(datagram.size()));
    writeBigEndian16(&datagram[6], 0);
    uint16_t sum = transportChecksum(source, destination, kProtocolUdp, datagram);
    writeBigEndian16(&datagram[6], sum == 0 ? 0xffff : sum);
}

}  // namespace proxy::packet
