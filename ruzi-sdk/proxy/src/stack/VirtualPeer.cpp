#include "stack/VirtualPeer.h"

#include "packet/Checksum.h"
#include "packet/IpPacket.h"

#include <algorithm>

namespace proxy::VirtualPeer {

namespace {

constexpr std::size_t kEth = VirtualDevice::kEthernetHeaderLength;
constexpr std::size_t kArpLength = 28;
constexpr uint8_t kNeighbourSolicitation = 135;
constexpr uint8_t kNeighbourAdvertisement = 136;
constexpr std::size_t kNeighbourMessageLength = 24;  // type .. target address
constexpr std::size_t kLinkLayerOptionLength = 8;

void writeEthernetHeader(Frame &out, std::span<const uint8_t> request, uint16_t type)
{
    std::copy_n(&request[6], 6, out.begin());  // back to the requester
    std::copy(VirtualDevice::kPeerMac.begin(), VirtualDevice::kPeerMac.end(), out.begin() + 6);
    packet::writeBigEndian16(&out[12], type);
}

}  // namespace

std::optional<Frame> answerArp(std::span<const uint8_t> frame)
{
    if (frame.size() < kEth + 8)
        return std::nullopt;
    std::span<const uint8_t> arp = frame.subspan(kEth);
    std::size_t hardwareLength = arp[4];
    std::size_t protocolLength = arp[5];
    if (arp.size() < 8 + 2 * (hardwareLength + protocolLength))
        return std::nullopt;
    bool ethernetIpv4 = packet::readBigEndian16(&arp[0]) == 1 && packet::readBigEndian16(&arp[2]) == 0x0800 &&
                        hardwareLength == 6 && protocolLength == 4;
    if (!ethernetIpv4 || packet::readBigEndian16(&arp[6]) != 1)
        return std::nullopt;

    Frame out(kEth + kArpLength);
    writeEthernetHeader(out, frame, 0x0806);
    uint8_t *reply = &out[kEth];
    std::copy_n(&arp[0], 6, reply);  // hardware and protocol type, lengths
    packet::writeBigEndian16(&reply[6], 2);
    std::copy(VirtualDevice::kPeerMac.begin(), VirtualDevice::kPeerMac.end(), &reply[8]);
    std::copy_n(&arp[24], 4, &reply[14]);  // the address asked for is ours
    std::copy_n(&arp[8], 6, &reply[18]);
    std::copy_n(&arp[14], 4, &reply[24]);
    return out;
}

std::optional<Frame> answerNeighbourSolicitation(std::span<const uint8_t> frame)
{
    if (frame.size() < kEth + packet::kIpv6HeaderLength)
        return std::nullopt;
    std::span<const uint8_t> ip = frame.subspan(kEth);
    std::size_t payloadLength = packet::readBigEndian16(&ip[4]);
    if (payloadLength < 8 || payloadLength > ip.size() - packet::kIpv6HeaderLength)
        return std::nullopt;
    std::optional<packet::IpPacket> parsed = packet::IpPacket::parse(ip);
    if (!parsed || parsed->version() != 6 || parsed->protocol() != packet::kProtocolIcmpv6)
        return std::nullopt;
    std::span<const uint8_t> icmp = parsed->payload();
    if (icmp[0] != kNeighbourSolicitation || icmp[1] != 0 || icmp.size() < kNeighbourMessageLength)
        return std::nullopt;
    if (packet::transportChecksum(parsed->source(), parsed->destination(), packet::kProtocolIcmpv6, icmp) != 0)
        return std::nullopt;

    std::array<uint8_t, 16> targetBytes;
    std::copy_n(&icmp[8], 16, targetBytes.begin());
    urt::net::IpAddress target = urt::net::IpAddress::v6(targetBytes);
    const std::size_t messageLength = kNeighbourMessageLength + kLinkLayerOptionLength;

    Frame out(kEth + packet::kIpv6HeaderLength + messageLength, 0);
    writeEthernetHeader(out, frame, 0x86dd);
    packet::writeIpv6Header(std::span<uint8_t, packet::kIpv6HeaderLength>(&out[kEth], packet::kIpv6HeaderLength),
                            target, parsed->source(), packet::kProtocolIcmpv6, 255, messageLength);
    uint8_t *na = &out[kEth + packet::kIpv6HeaderLength];
    na[0] = kNeighbourAdvertisement;
    na[4] = 0x40;  // Solicited
    std::copy(targetBytes.begin(), targetBytes.end(), &na[8]);
    na[24] = 2;  // target link-layer address, one 8-byte unit
    na[25] = 1;
    std::copy(VirtualDevice::kPeerMac.begin(), VirtualDevice::kPeerMac.end(), &na[26]);
    uint16_t sum = packet::transportChecksum(target, parsed->source(), packet::kProtocolIcmpv6,
                                             std::span<const uint8_t>(na, messageLength));
    packet::writeBigEndian16(&na[2], sum);
    return out;
}

}  // namespace proxy::VirtualPeer
