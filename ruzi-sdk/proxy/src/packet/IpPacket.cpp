#include "packet/IpPacket.h"

#include "packet/Checksum.h"

#include <algorithm>
#include <array>

namespace proxy::packet {

using urt::net::IpAddress;

uint16_t readBigEndian16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t readBigEndian32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void writeBigEndian16(uint8_t *p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

std::optional<std::size_t> IpPacket::claimedLength(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kIpv4HeaderLength)
        return std::nullopt;
    switch (bytes[0] >> 4) {
    case 4:
        return readBigEndian16(&bytes[2]);
    case 6:
        return readBigEndian16(&bytes[4]) + kIpv6HeaderLength;
    default:
        return std::nullopt;
    }
}

std::optional<IpPacket> IpPacket::parse(std::span<const uint8_t> bytes)
{
    std::optional<std::size_t> claimed = claimedLength(bytes);
    if (!claimed || *claimed > bytes.size())
        return std::nullopt;
    IpPacket packet;
    packet.bytes_ = bytes.first(*claimed);
    packet.length_ = *claimed;
    if (bytes[0] >> 4 == 4) {
        std::size_t header = static_cast<std::size_t>(bytes[0] & 0x0f) * 4;
        if (header < kIpv4HeaderLength || header > packet.length_)
            return std::nullopt;
        if (checksumFinish(checksumAdd(0, bytes.first(header))) != 0)
            return std::nullopt;
        std::array<uint8_t, 4> s, d;
        std::copy_n(&bytes[12], 4, s.begin());
        std::copy_n(&bytes[16], 4, d.begin());
        packet.headerLength_ = header;
        packet.protocol_ = bytes[9];
        packet.source_ = IpAddress::v4(s);
        packet.destination_ = IpAddress::v4(d);
    } else {
        if (packet.length_ < kIpv6HeaderLength)
            return std::nullopt;
        std::array<uint8_t, 16> s, d;
        std::copy_n(&bytes[8], 16, s.begin());
        std::copy_n(&bytes[24], 16, d.begin());
        packet.headerLength_ = kIpv6HeaderLength;
        packet.protocol_ = bytes[6];
        packet.source_ = IpAddress::v6(s);
        packet.destination_ = IpAddress::v6(d);
    }
    return packet;
}

void writeIpv4Header(std::span<uint8_t, kIpv4HeaderLength> out, const IpAddress &source,
                     const IpAddress &destination, uint8_t protocol, uint8_t timeToLive, std::size_t payloadLength)
{
    out[0] = 0x45;
    out[1] = 0;
    writeBigEndian16(&out[2], static_cast<uint16_t>(kIpv4HeaderLength + payloadLength));
    writeBigEndian16(&out[4], 0);
    writeBigEndian16(&out[6], 0x4000);  // don't fragment
    out[8] = timeToLive;
    out[9] = protocol;
    writeBigEndian16(&out[10], 0);
    auto s = source.v4Bytes();
    auto d = destination.v4Bytes();
    std::copy(s.begin(), s.end(), &out[12]);
    std::copy(d.begin(), d.end(), &out[16]);
    writeBigEndian16(&out[10], checksumFinish(checksumAdd(0, out)));
}

void writeIpv6Header(std::span<uint8_t, kIpv6HeaderLength> out, const IpAddress &source,
                     const IpAddress &destination, uint8_t nextHeader, uint8_t hopLimit, std::size_t payloadLength)
{
    std::fill_n(out.begin(), 4, 0);
    out[0] = 0x60;
    writeBigEndian16(&out[4], static_cast<uint16_t>(payloadLength));
    out[6] = nextHeader;
    out[7] = hopLimit;
    std::copy(source.v6Bytes().begin(), source.v6Bytes().end(), &out[8]);
    std::copy(destination.v6Bytes().begin(), destination.v6Bytes().end(), &out[24]);
}

}  // namespace proxy::packet
