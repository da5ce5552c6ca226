// The rig's offloads: its writer joins runs of one flow's segments into one
// offloaded write and keeps apart whatever the kernel must see on its own;
// its reader cuts what the kernel offloaded back into the link's packets.
#include "packet/Checksum.h"
#include "packet/IpPacket.h"
#include "support/TcpCoalescer.h"
#include "support/TcpSegmenter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace proxy::test {
namespace {

using urt::net::IpAddress;

struct SegmentSpec {
    uint32_t seq;
    std::size_t payload;
    uint16_t port = 40000;
    uint8_t flags = 0x10;  // ACK
    bool badChecksum = false;
};

std::vector<uint8_t> segment(bool v6, const SegmentSpec &s)
{
    IpAddress from = *IpAddress::parse(v6 ? "fd00:77::2" : "10.77.0.2");
    IpAddress to = *IpAddress::parse(v6 ? "fd00:77::1" : "10.77.0.1");
    const std::size_t ip = v6 ? packet::kIpv6HeaderLength : packet::kIpv4HeaderLength;
    std::vector<uint8_t> p(ip + 20 + s.payload);
    if (v6)
        packet::writeIpv6Header(std::span<uint8_t, packet::kIpv6HeaderLength>(p.data(), ip), from, to, 6, 64,
                                20 + s.payload);
    else
        packet::writeIpv4Header(std::span<uint8_t, packet::kIpv4HeaderLength>(p.data(), ip), from, to, 6, 64,
                                20 + s.payload);
    uint8_t *tcp = p.data() + ip;
    packet::writeBigEndian16(tcp, s.port);
    packet::writeBigEndian16(tcp + 2, 9000);
    for (int i = 0; i < 4; ++i)
        tcp[4 + i] = static_cast<uint8_t>(s.seq >> (24 - 8 * i));
    tcp[12] = 5 << 4;
    tcp[13] = s.flags;
    packet::writeBigEndian16(tcp + 14, 1000);
    for (std::size_t i = 0; i < s.payload; ++i)
        tcp[20 + i] = static_cast<uint8_t>(s.seq + i);
    uint16_t sum = packet::transportChecksum(from, to, 6, std::span<const uint8_t>(tcp, 20 + s.payload));
    packet::writeBigEndian16(tcp + 16, static_cast<uint16_t>(sum ^ (s.badChecksum ? 1 : 0)));
    return p;
}

TEST(TcpCoalescer, joinsOneFlowsContiguousSegmentsAndKeepsTheRestApart)
{
    struct Case {
        const char *what;
        std::vector<SegmentSpec> segments;
        std::size_t joined;
    } cases[] = {
        {"a run that ends short", {{1000, 1240}, {2240, 1240}, {3480, 100}, {3580, 1240}}, 3},
        {"PSH ends a run", {{1000, 1240}, {2240, 1240, 40000, 0x18}, {3480, 1240}}, 2},
        {"a gap", {{1000, 1240}, {2241, 1240}}, 1},
        {"another flow", {{1000, 1240}, {2240, 1240, 40001}}, 1},
        {"a wrong checksum stays alone for the kernel to drop", {{1000, 1240}, {2240, 1240, 40000, 0x10, true}}, 1},
        {"a bare ACK", {{1000, 0}, {1000, 0}}, 1},
        {"a SYN", {{1000, 0, 40000, 0x02}, {1001, 1240}}, 1},
    };
    for (bool v6 : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (v6 ? " (IPv6)" : " (IPv4)"));
            std::vector<std::vector<uint8_t>> packets;
            std::vector<std::span<const uint8_t>> spans;
            for (const SegmentSpec &s : c.segments)
                packets.push_back(segment(v6, s));
            for (const auto &p : packets)
                spans.emplace_back(p);
            std::size_t run = TcpCoalescer::runLength(spans);
            ASSERT_EQ(run, c.joined);

            std::vector<uint8_t> out;
            TcpCoalescer::build(std::span(spans).first(run), out);
            const std::size_t ip = v6 ? 40 : 20, headers = ip + 20;
            std::vector<uint8_t> expected(out.begin(), out.begin() + TcpCoalescer::kVnetHeader);
            for (std::size_t i = 0; i < run; ++i)
                expected.insert(expected.end(), packets[i].begin() + (i ? static_cast<long>(headers) : 0),
                                packets[i].end());
            ASSERT_EQ(out.size(), expected.size());
            const uint8_t *joined = out.data() + TcpCoalescer::kVnetHeader;
            EXPECT_TRUE(std::equal(out.begin() + TcpCoalescer::kVnetHeader + static_cast<long>(headers), out.end(),
                                   expected.begin() + TcpCoalescer::kVnetHeader + static_cast<long>(headers)))
                << "the payloads in order";
            std::size_t length = out.size() - TcpCoalescer::kVnetHeader;
            if (run == 1) {
                EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 10), std::vector<uint8_t>(10, 0));
                EXPECT_EQ(0, std::memcmp(joined, packets[0].data(), packets[0].size())) << "as it was";
                continue;
            }
            EXPECT_EQ(out[0], 1) << "checksum left to the kernel";
            EXPECT_EQ(out[1], v6 ? 4 : 1) << "GSO TCP";
            uint16_t gsoSize, csumStart, csumOffset;
            std::memcpy(&gsoSize, &out[4], 2);
            std::memcpy(&csumStart, &out[6], 2);
            std::memcpy(&csumOffset, &out[8], 2);
            EXPECT_EQ(gsoSize, 1240);
            EXPECT_EQ(csumStart, ip);
            EXPECT_EQ(csumOffset, 16);
            if (v6) {
                EXPECT_EQ(packet::readBigEndian16(joined + 4), length - 40);
            } else {
                EXPECT_EQ(packet::readBigEndian16(joined + 2), length);
                uint32_t header = packet::checksumAdd(0, std::span<const uint8_t>(joined, 20));
                EXPECT_EQ(packet::checksumFinish(header), 0) << "IPv4 header checksum";
            }
            IpAddress from = *IpAddress::parse(v6 ? "fd00:77::2" : "10.77.0.2");
            IpAddress to = *IpAddress::parse(v6 ? "fd00:77::1" : "10.77.0.1");
            uint32_t pseudo = packet::pseudoHeaderSum(from, to, 6, static_cast<uint32_t>(length - ip));
            EXPECT_EQ(packet::readBigEndian16(joined + ip + 16), static_cast<uint16_t>(~packet::checksumFinish(pseudo)))
                << "the pseudo header's sum, for the kernel to complete";
        }
    }
}

// A burst as the kernel hands it over (here: joined by the coalescer, whose
// output is what a segmenting device receives) comes back as the very
// segments, IPv4 identifications counting up and PSH only on the last; a
// packet whose checksum was left to us gets it completed; what cannot be cut
// is dropped.
TEST(TcpSegmenter, cutsOffloadedBurstsBackIntoTheLinksPackets)
{
    for (bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
        const std::size_t ip = v6 ? 40 : 20;
        std::vector<std::vector<uint8_t>> packets;
        std::vector<uint8_t> expected;
        const SegmentSpec specs[] = {{1000, 1240}, {2240, 1240}, {3480, 1240}, {4720, 300, 40000, 0x18}};
        for (std::size_t i = 0; i < std::size(specs); ++i) {
            std::vector<uint8_t> p = segment(v6, specs[i]);
            if (!v6) {  // identifications as a sender numbers them
                packet::writeBigEndian16(p.data() + 4, static_cast<uint16_t>(0x4100 + i));
                packet::writeBigEndian16(p.data() + 10, 0);
                packet::writeBigEndian16(
                    p.data() + 10, packet::checksumFinish(packet::checksumAdd(0, std::span<const uint8_t>(p.data(), 20))));
            }
            expected.insert(expected.end(), p.begin(), p.end());
            packets.push_back(std::move(p));
        }
        std::vector<std::span<const uint8_t>> spans(packets.begin(), packets.end());
        ASSERT_EQ(TcpCoalescer::runLength(spans), packets.size());
        std::vector<uint8_t> burst;
        TcpCoalescer::build(spans, burst);
        std::span<const uint8_t, TcpSegmenter::kVnetHeader> header(burst.data(), TcpSegmenter::kVnetHeader);
        std::span<const uint8_t> body = std::span<const uint8_t>(burst).subspan(TcpSegmenter::kVnetHeader);

        std::vector<uint8_t> room(TcpSegmenter::kLargestExpansion);
        std::size_t n = TcpSegmenter::split(header, body, room);
        ASSERT_EQ(n, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), room.begin())) << "the segments as they were sent";
        EXPECT_EQ(TcpSegmenter::split(header, body, std::span(room).first(expected.size() - 1)), 0u)
            << "a burst that does not fit";

        // one segment whose checksum the kernel left to the device
        std::vector<uint8_t> partial = packets[3];
        IpAddress from = *IpAddress::parse(v6 ? "fd00:77::2" : "10.77.0.2");
        IpAddress to = *IpAddress::parse(v6 ? "fd00:77::1" : "10.77.0.1");
        uint32_t pseudo = packet::pseudoHeaderSum(from, to, 6, static_cast<uint32_t>(partial.size() - ip));
        packet::writeBigEndian16(partial.data() + ip + 16, static_cast<uint16_t>(~packet::checksumFinish(pseudo)));
        uint8_t needsChecksum[TcpSegmenter::kVnetHeader] = {1, 0, 0, 0, 0, 0};
        uint16_t start = static_cast<uint16_t>(ip), offset = 16;
        std::memcpy(needsChecksum + 6, &start, 2);
        std::memcpy(needsChecksum + 8, &offset, 2);
        ASSERT_EQ(TcpSegmenter::split(needsChecksum, partial, room), partial.size());
        EXPECT_TRUE(std::equal(packets[3].begin(), packets[3].end(), room.begin())) << "checksum completed";

        uint8_t udpBurst[TcpSegmenter::kVnetHeader] = {1, 3};  // an offload the reader does not take
        EXPECT_EQ(TcpSegmenter::split(udpBurst, body, room), 0u);
    }
}

}  // namespace
}  // namespace proxy::test
