#include "support/TcpCoalescer.h"

#include "packet/Checksum.h"
#include "support/VnetHeader.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace proxy::test {

namespace {

constexpr std::size_t kLargest = 65535;

static_assert(sizeof(VnetHeader) == TcpCoalescer::kVnetHeader);
constexpr uint8_t kAck = 0x10, kPsh = 0x08;

uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t *p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
void put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

struct Segment {
    int version;
    std::size_t ipHeader;   // bytes of IP header
    std::size_t headers;    // IP and TCP headers
    std::size_t payload;
    uint32_t seq;
    uint8_t flags;
};

uint32_t sum16(const uint8_t *p, std::size_t n, uint32_t sum)
{
    return packet::checksumAdd(sum, std::span<const uint8_t>(p, n));
}

uint16_t fold(uint32_t sum)
{
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<uint16_t>(sum);
}

// The TCP checksum as the kernel would check it: once joined, nobody checks
// the stack's own checksums any more, so a wrong one keeps its packet apart.
bool checksumHolds(std::span<const uint8_t> p, const Segment &s)
{
    const std::size_t from = s.version == 4 ? 12 : 8, length = s.version == 4 ? 8 : 32;
    const std::size_t tcpLength = p.size() - s.ipHeader;
    uint32_t sum = sum16(p.data() + from, length, 6 + static_cast<uint32_t>(tcpLength));
    return fold(sum16(p.data() + s.ipHeader, tcpLength, sum)) == 0xffff;
}

// A plain data segment that may join others: no IPv4 options or fragments,
// no IPv6 extension headers, ACK with at most PSH, some payload.
std::optional<Segment> dataSegment(std::span<const uint8_t> p)
{
    Segment s{};
    if (p.size() < 40)
        return std::nullopt;
    s.version = p[0] >> 4;
    if (s.version == 4) {
        if ((p[0] & 0x0f) != 5 || p[9] != 6 || (be16(&p[6]) & 0x3fff) != 0 || be16(&p[2]) != p.size())
            return std::nullopt;
        s.ipHeader = 20;
    } else if (s.version == 6) {
        if (p.size() < 60 || p[6] != 6 || std::size_t{be16(&p[4])} + 40 != p.size())
            return std::nullopt;
        s.ipHeader = 40;
    } else {
        return std::nullopt;
    }
    const uint8_t *tcp = p.data() + s.ipHeader;
    s.headers = s.ipHeader + static_cast<std::size_t>(tcp[12] >> 4) * 4u;
    s.flags = tcp[13];
    if (s.headers < s.ipHeader + 20 || s.headers >= p.size() || (s.flags & ~kPsh) != kAck)
        return std::nullopt;
    s.payload = p.size() - s.headers;
    s.seq = be32(tcp + 4);
    if (!checksumHolds(p, s))
        return std::nullopt;
    return s;
}

// Same addresses, ports, ack, window and options: everything in the headers
// but the lengths, the IP identification and checksums, the sequence number
// and PSH.
bool sameFlow(std::span<const uint8_t> a, std::span<const uint8_t> b, const Segment &s)
{
    const std::size_t addresses = s.version == 4 ? 12 : 8;
    const std::size_t length = s.version == 4 ? 8 : 32;
    const uint8_t *ta = a.data() + s.ipHeader, *tb = b.data() + s.ipHeader;
    return std::memcmp(a.data() + addresses, b.data() + addresses, length) == 0 &&
           std::memcmp(ta, tb, 4) == 0 && std::memcmp(ta + 8, tb + 8, 5) == 0 &&
           std::memcmp(ta + 14, tb + 14, 2) == 0 &&
           std::memcmp(ta + 20, tb + 20, s.headers - s.ipHeader - 20) == 0;
}

uint16_t ipv4HeaderChecksum(const uint8_t *h)
{
    return static_cast<uint16_t>(~fold(sum16(h, 10, 0) + sum16(h + 12, 8, 0)));
}

// The pseudo header's sum, folded and not complemented: what a packet whose
// TCP checksum is left to the device carries in its checksum field.
uint16_t pseudoHeaderSum(const uint8_t *ip, int version, std::size_t tcpLength)
{
    const std::size_t from = version == 4 ? 12 : 8, length = version == 4 ? 8 : 32;
    return fold(sum16(ip + from, length, 6 + static_cast<uint32_t>(tcpLength)));
}

}  // namespace

std::size_t TcpCoalescer::runLength(std::span<const std::span<const uint8_t>> packets)
{
    if (packets.empty())
        return 0;
    std::optional<Segment> first = dataSegment(packets[0]);
    if (!first || first->flags & kPsh)
        return 1;
    std::size_t count = 1, total = packets[0].size();
    uint32_t next = first->seq + static_cast<uint32_t>(first->payload);
    while (count < packets.size()) {
        std::optional<Segment> s = dataSegment(packets[count]);
        if (!s || s->version != first->version || s->headers != first->headers || s->seq != next ||
            s->payload > first->payload || total + s->payload > kLargest ||
            !sameFlow(packets[0], packets[count], *first))
            break;
        ++count;
        total += s->payload;
        next += static_cast<uint32_t>(s->payload);
        // a short segment or PSH ends the run, as it ends a sender's burst
        if (s->payload < first->payload || s->flags & kPsh)
            break;
    }
    return count;
}

void TcpCoalescer::build(std::span<const std::span<const uint8_t>> run, std::vector<uint8_t> &out)
{
    out.assign(kVnetHeader, 0);
    if (run.size() == 1) {
        out.insert(out.end(), run[0].begin(), run[0].end());
        return;
    }
    const Segment first = *dataSegment(run[0]);
    out.insert(out.end(), run[0].begin(), run[0].begin() + static_cast<std::ptrdiff_t>(first.headers));
    uint8_t flags = 0;
    for (std::span<const uint8_t> p : run) {
        out.insert(out.end(), p.begin() + static_cast<std::ptrdiff_t>(first.headers), p.end());
        flags |= p[first.ipHeader + 13];
    }
    uint8_t *ip = out.data() + kVnetHeader;
    const std::size_t length = out.size() - kVnetHeader;
    if (first.version == 4) {
        put16(ip + 2, static_cast<uint16_t>(length));
        put16(ip + 10, ipv4HeaderChecksum(ip));
    } else {
        put16(ip + 4, static_cast<uint16_t>(length - 40));
    }
    uint8_t *tcp = ip + first.ipHeader;
    tcp[13] = flags;
    put16(tcp + 16, pseudoHeaderSum(ip, first.version, length - first.ipHeader));

    VnetHeader header{};
    header.flags = VnetHeader::kNeedsChecksum;
    header.gsoType = first.version == 4 ? VnetHeader::kGsoTcpV4 : VnetHeader::kGsoTcpV6;
    header.hdrLen = static_cast<uint16_t>(first.headers);
    header.gsoSize = static_cast<uint16_t>(first.payload);
    header.csumStart = static_cast<uint16_t>(first.ipHeader);
    header.csumOffset = 16;
    std::memcpy(out.data(), &header, sizeof header);
}

}  // namespace proxy::test
