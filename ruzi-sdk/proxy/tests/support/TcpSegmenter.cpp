#include "support/TcpSegmenter.h"

#include "packet/Checksum.h"
#include "packet/IpPacket.h"
#include "support/VnetHeader.h"

#include <algorithm>
#include <cstring>

namespace proxy::test {

namespace {

using packet::readBigEndian16;
using packet::writeBigEndian16;

static_assert(sizeof(VnetHeader) == TcpSegmenter::kVnetHeader);
constexpr uint8_t kFin = 0x01, kPsh = 0x08, kCwr = 0x80;
constexpr std::size_t kUdpChecksumOffset = 6;

void writeBigEndian32(uint8_t *p, uint32_t value)
{
    writeBigEndian16(p, static_cast<uint16_t>(value >> 16));
    writeBigEndian16(p + 2, static_cast<uint16_t>(value));
}

// A checksum the kernel left to the device: the field holds the pseudo
// header's sum, and the sum from csum_start to the end completes it.
bool completeChecksum(std::span<uint8_t> packet, const VnetHeader &h)
{
    std::size_t field = std::size_t{h.csumStart} + h.csumOffset;
    if (field + 2 > packet.size())
        return false;
    uint16_t sum = packet::checksumFinish(packet::checksumAdd(0, packet.subspan(h.csumStart)));
    if (sum == 0 && h.csumOffset == kUdpChecksumOffset)
        sum = 0xffff;  // UDP sends a zero sum as all ones
    writeBigEndian16(packet.data() + field, sum);
    return true;
}

// The TCP checksum of a segment from scratch: pseudo header, then the
// segment with its checksum field zero.
void writeTcpChecksum(uint8_t *ip, std::size_t ipHeader, std::size_t tcpLength, bool v6)
{
    uint8_t *tcp = ip + ipHeader;
    writeBigEndian16(tcp + 16, 0);
    std::span<const uint8_t> addresses(ip + (v6 ? 8 : 12), v6 ? 32 : 8);
    uint32_t sum = packet::checksumAdd(0, addresses) + packet::kProtocolTcp + static_cast<uint32_t>(tcpLength);
    sum = packet::checksumAdd(sum, std::span<const uint8_t>(tcp, tcpLength));
    writeBigEndian16(tcp + 16, packet::checksumFinish(sum));
}

void writeIpv4HeaderChecksum(uint8_t *ip, std::size_t ipHeader)
{
    writeBigEndian16(ip + 10, 0);
    writeBigEndian16(ip + 10, packet::checksumFinish(packet::checksumAdd(0, std::span<const uint8_t>(ip, ipHeader))));
}

std::size_t single(std::span<const uint8_t> packet, const VnetHeader &h, std::span<uint8_t> room)
{
    if (packet.size() > room.size())
        return 0;
    std::span<uint8_t> out = room.first(packet.size());
    std::copy(packet.begin(), packet.end(), out.begin());
    if ((h.flags & VnetHeader::kNeedsChecksum) && !completeChecksum(out, h))
        return 0;
    return packet.size();
}

std::size_t segments(std::span<const uint8_t> p, const VnetHeader &h, bool v6, std::span<uint8_t> room)
{
    if (p.size() < 40 || (p[0] >> 4) != (v6 ? 6 : 4))
        return 0;
    const std::size_t ipHeader = v6 ? packet::kIpv6HeaderLength : std::size_t{p[0] & 0x0fu} * 4u;
    if (ipHeader < 20 || p.size() < ipHeader + 20 || p[v6 ? 6 : 9] != packet::kProtocolTcp)
        return 0;
    const std::size_t headers = ipHeader + static_cast<std::size_t>(p[ipHeader + 12] >> 4) * 4u;
    const std::size_t size = h.gsoSize;
    if (headers < ipHeader + 20 || headers >= p.size() || size == 0)
        return 0;
    const std::size_t payload = p.size() - headers;
    const std::size_t count = (payload + size - 1) / size;
    if (payload + count * headers > room.size())
        return 0;
    const uint32_t seq = packet::readBigEndian32(p.data() + ipHeader + 4);
    const uint16_t id = v6 ? 0 : readBigEndian16(p.data() + 4);
    std::size_t written = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = std::min(size, payload - i * size);
        uint8_t *ip = room.data() + written;
        std::memcpy(ip, p.data(), headers);
        std::memcpy(ip + headers, p.data() + headers + i * size, n);
        uint8_t *tcp = ip + ipHeader;
        writeBigEndian32(tcp + 4, seq + static_cast<uint32_t>(i * size));
        if (i + 1 < count)
            tcp[13] &= static_cast<uint8_t>(~(kFin | kPsh));  // only the burst's last segment ends it
        if (i > 0)
            tcp[13] &= static_cast<uint8_t>(~kCwr);  // and only its first reports the window's reduction
        if (v6) {
            writeBigEndian16(ip + 4, static_cast<uint16_t>(headers - ipHeader + n));
        } else {
            writeBigEndian16(ip + 2, static_cast<uint16_t>(headers + n));
            writeBigEndian16(ip + 4, static_cast<uint16_t>(id + i));
            writeIpv4HeaderChecksum(ip, ipHeader);
        }
        writeTcpChecksum(ip, ipHeader, headers - ipHeader + n, v6);
        written += headers + n;
    }
    return written;
}

}  // namespace

std::size_t TcpSegmenter::split(std::span<const uint8_t, kVnetHeader> vnetHeader, std::span<const uint8_t> packet,
                                std::span<uint8_t> room)
{
    VnetHeader h;
    std::memcpy(&h, vnetHeader.data(), sizeof h);
    switch (h.gsoType & ~VnetHeader::kGsoEcn) {
    case VnetHeader::kGsoNone:
        return single(packet, h, room);
    case VnetHeader::kGsoTcpV4:
        return segments(packet, h, false, room);
    case VnetHeader::kGsoTcpV6:
        return segments(packet, h, true, room);
    default:
        return 0;
    }
}

}  // namespace proxy::test
