// The header parser against packets scapy built, the header writers
// checked by scapy's decoder, and the checksum's sum against the plain
// word-by-word one.
#include "packet/Checksum.h"
#include "packet/IpPacket.h"
#include "packet/TcpHeader.h"
#include "packet/UdpHeader.h"
#include "support/Scapy.h"

#include <gtest/gtest.h>

#include <random>

namespace proxy::packet {
namespace {

using test::fromHex;
using urt::net::IpAddress;

TEST(PacketTest, parsesWhatScapyBuilt)
{
    auto cases = test::scapy("packets");
    ASSERT_EQ(cases.size(), 5u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c[0]);
        std::vector<uint8_t> bytes = fromHex(c[1]);
        auto want = test::fields(c[2]);
        bytes.push_back(0xee);  // a following packet's byte is not part of this one
        std::optional<IpPacket> p = IpPacket::parse(bytes);
        ASSERT_TRUE(p);
        EXPECT_EQ(std::to_string(p->version()), want["version"]);
        EXPECT_EQ(std::to_string(p->protocol()), want["protocol"]);
        EXPECT_EQ(p->source().toString(), want["src"]);
        EXPECT_EQ(p->destination().toString(), want["dst"]);
        EXPECT_EQ(std::to_string(p->headerLength()), want["header"]);
        EXPECT_EQ(std::to_string(p->length()), want["length"]);
        if (p->protocol() == kProtocolTcp) {
            std::optional<TcpHeader> tcp = TcpHeader::parse(p->payload());
            ASSERT_TRUE(tcp);
            EXPECT_EQ(std::to_string(tcp->sourcePort()), want["sport"]);
            EXPECT_EQ(std::to_string(tcp->destinationPort()), want["dport"]);
            EXPECT_EQ(std::to_string(tcp->sequence()), want["seq"]);
            EXPECT_EQ(std::to_string(tcp->acknowledgment()), want["ack"]);
            EXPECT_EQ(std::to_string(tcp->flags()), want["flags"]);
            EXPECT_EQ(std::to_string(tcp->window()), want["window"]);
            EXPECT_TRUE(TcpHeader::verifyChecksum(*p));
        } else {
            std::optional<UdpHeader> udp = UdpHeader::parse(p->payload());
            ASSERT_TRUE(udp);
            EXPECT_EQ(std::to_string(udp->sourcePort()), want["sport"]);
            EXPECT_EQ(std::to_string(udp->destinationPort()), want["dport"]);
        }
    }
}

TEST(PacketTest, refusesDamagedHeaders)
{
    std::vector<uint8_t> v4 = fromHex(test::scapy("packets")[0][1]);
    struct Case {
        const char *name;
        std::size_t offset;
        uint8_t value;
        std::size_t truncate;  // 0: keep the length
    } cases[] = {
        {"header checksum", 10, 0x00, 0},
        {"header length below 20", 0, 0x44, 0},
        {"version 5", 0, 0x55, 0},
        {"total length past the bytes", 3, 0xff, 0},
        {"fewer than 20 bytes", 0, 0x45, 19},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = v4;
        bytes[c.offset] = c.value;
        if (c.truncate)
            bytes.resize(c.truncate);
        EXPECT_FALSE(IpPacket::parse(bytes));
    }
    std::optional<IpPacket> p = IpPacket::parse(v4);
    ASSERT_TRUE(p);
    std::vector<uint8_t> tampered = v4;
    tampered.back() ^= 1;
    EXPECT_FALSE(TcpHeader::verifyChecksum(*IpPacket::parse(tampered)));
    std::vector<uint8_t> shortOffset = v4;
    shortOffset[20 + 12] = 0x40;  // data offset 16 bytes
    EXPECT_FALSE(TcpHeader::parse(IpPacket::parse(shortOffset)->payload()));
    EXPECT_FALSE(UdpHeader::parse(std::vector<uint8_t>{0, 1, 0, 2, 0, 20, 0, 0}));  // length past the datagram
}

TEST(PacketTest, writtenHeadersDecodeWithCorrectChecksums)
{
    struct Case {
        const char *source;
        const char *destination;
        std::size_t payload;
    } cases[] = {
        {"10.7.0.2", "10.7.0.1", 0},
        {"10.7.0.2", "8.8.8.8", 333},
        {"fd00:7::2", "2001:db8::1", 0},
        {"fd00:7::2", "2001:db8::1", 1001},
    };
    std::string input;
    for (const Case &c : cases) {
        IpAddress s = *IpAddress::parse(c.source), d = *IpAddress::parse(c.destination);
        std::size_t header = s.isV4() ? kIpv4HeaderLength : kIpv6HeaderLength;
        std::vector<uint8_t> bytes(header + UdpHeader::kLength + c.payload);
        for (std::size_t i = 0; i < c.payload; ++i)
            bytes[header + 8 + i] = static_cast<uint8_t>(i * 7);
        if (s.isV4())
            writeIpv4Header(std::span<uint8_t, 20>(bytes.data(), 20), s, d, kProtocolUdp, 128, 8 + c.payload);
        else
            writeIpv6Header(std::span<uint8_t, 40>(bytes.data(), 40), s, d, kProtocolUdp, 128, 8 + c.payload);
        UdpHeader::write(std::span<uint8_t>(bytes).subspan(header), s, d, 4000, 53);
        input += test::toHex(bytes) + "\n";
    }
    auto decoded = test::scapy("check", input);
    ASSERT_EQ(decoded.size(), std::size(cases));
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        SCOPED_TRACE(cases[i].destination);
        auto f = test::fields(decoded[i][0]);
        EXPECT_EQ(f["src"], cases[i].source);
        EXPECT_EQ(f["dst"], cases[i].destination);
        EXPECT_EQ(f["sport"], "4000");
        EXPECT_EQ(f["dport"], "53");
        EXPECT_EQ(f["udp_len"], std::to_string(8 + cases[i].payload));
        EXPECT_EQ(f["l4_checksum_ok"], "1");
        if (f["version"] == "4") {
            EXPECT_EQ(f["ip_checksum_ok"], "1");
            EXPECT_EQ(f["df"], "1");
            EXPECT_EQ(f["ttl"], "128");
        } else {
            EXPECT_EQ(f["hlim"], "128");
        }
    }
}

// The sum taken eight bytes a step equals the sum of big-endian 16-bit words
// for every length and alignment, with carries (all ones) and without, and
// even-length parts add up to the whole.
TEST(PacketTest, checksumSumsMatchTheWordByWordSum)
{
    auto plain = [](std::span<const uint8_t> bytes) {
        uint64_t sum = 0;
        for (std::size_t i = 0; i < bytes.size(); i += 2)
            sum += uint32_t{bytes[i]} << 8 | (i + 1 < bytes.size() ? bytes[i + 1] : 0);
        return checksumFinish(static_cast<uint32_t>((sum & 0xffffffffu) + (sum >> 32)));
    };
    std::mt19937 random(86);
    std::vector<uint8_t> noise(65544), ones(65544, 0xff);
    for (uint8_t &b : noise)
        b = static_cast<uint8_t>(random());
    for (const std::vector<uint8_t> *data : {&noise, &ones}) {
        for (std::size_t length : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 1240u, 1241u, 65535u}) {
            for (std::size_t offset = 0; offset < 8; ++offset) {
                SCOPED_TRACE("length " + std::to_string(length) + " at offset " + std::to_string(offset));
                std::span<const uint8_t> bytes(data->data() + offset, length);
                EXPECT_EQ(checksumFinish(checksumAdd(0, bytes)), plain(bytes));
                std::size_t half = length / 4 * 2;
                EXPECT_EQ(checksumFinish(checksumAdd(checksumAdd(0, bytes.first(half)), bytes.subspan(half))),
                          plain(bytes));
            }
        }
    }
}

}  // namespace
}  // namespace proxy::packet
