// The statistics line, byte sizes, and the header reading and segment-size
// clamping of the receive path, on crafted packets.
#include "ruzi_proxy/tunnel/PacketHeaders.h"
#include "ruzi_proxy/tunnel/TunnelStats.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ruzi_proxy;
using namespace std::chrono_literals;

namespace {

TEST(FormatByteSize, ChangesUnitPastHalfOfTheNext)
{
    const std::pair<std::uint64_t, const char *> cases[] = {
        {0, "0B"},
        {1, "1B"},
        {512, "512B"},
        {513, "0.50KiB"},
        {1024, "1.00KiB"},
        {524288, "512.00KiB"},
        {524289, "0.50MiB"},
        {(1ull << 30) + 1, "1.00GiB"},
        {1ull << 40, "1.00TiB"},
        {std::numeric_limits<std::uint64_t>::max(), "16777216.00TiB"},
    };
    for (auto [count, text] : cases)
        EXPECT_EQ(format_byte_size(count), text) << count;
}

TEST(FormatTunnelStats, BeforeAndAfterTheFirstHandshake)
{
    std::chrono::system_clock::time_point now{std::chrono::seconds(1'700'000'000) + 1500ms};
    wireguard::TunnelStats none;
    none.loss = 0.25f;
    EXPECT_EQ(format_tunnel_stats(none, now),
              "Time since handshake: N/A, tx: 0B, rx: 0B, loss: 25.0%, latency: N/A");
    wireguard::TunnelStats some;
    some.lastHandshake = std::chrono::seconds(1'700'000'000);
    some.txBytes = 1024;
    some.rxBytes = 513;
    some.rttMs = 12;
    EXPECT_EQ(format_tunnel_stats(some, now),
              "Time since handshake: 1.50s, tx: 1.00KiB, rx: 0.50KiB, loss: 0.0%, latency: 12ms");
    some.lastHandshake = std::chrono::seconds(1'700'000'100); // clock set back
    EXPECT_EQ(format_tunnel_stats(some, now).substr(0, 27), "Time since handshake: 0.00s");
}

// A TCP segment in IPv4 (or IPv6 with `extension` bytes of hop-by-hop
// header), with the given flags and options.
std::vector<std::uint8_t> segment(int version, std::uint8_t flags, std::vector<std::uint8_t> options,
                                  std::size_t extension = 0, std::uint16_t fragment = 0)
{
    while (options.size() % 4)
        options.push_back(0);
    std::vector<std::uint8_t> tcp(20 + options.size());
    tcp[12] = static_cast<std::uint8_t>((tcp.size() / 4) << 4);
    tcp[13] = flags;
    std::copy(options.begin(), options.end(), tcp.begin() + 20);
    std::vector<std::uint8_t> p;
    if (version == 4) {
        p.assign(20, 0);
        p[0] = 0x45;
        std::size_t total = 20 + tcp.size();
        p[2] = static_cast<std::uint8_t>(total >> 8);
        p[3] = static_cast<std::uint8_t>(total);
        p[6] = static_cast<std::uint8_t>(fragment >> 8);
        p[7] = static_cast<std::uint8_t>(fragment);
        p[9] = 6;
    } else {
        p.assign(40 + extension, 0);
        p[0] = 0x60;
        std::size_t payload = extension + tcp.size();
        p[4] = static_cast<std::uint8_t>(payload >> 8);
        p[5] = static_cast<std::uint8_t>(payload);
        p[6] = extension ? 0 : 6;
        if (extension) {
            p[40] = 6;
            p[41] = static_cast<std::uint8_t>(extension / 8 - 1);
        }
    }
    p.insert(p.end(), tcp.begin(), tcp.end());
    return p;
}

std::vector<std::uint8_t> mss(std::uint16_t value)
{
    return {2, 4, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

constexpr std::uint8_t kSyn = 0x02, kSynAck = 0x12, kAck = 0x10;

struct ClampCase {
    const char *name;
    std::vector<std::uint8_t> packet;
    std::optional<std::size_t> offset;
};

class Clamp : public testing::TestWithParam<ClampCase> {};

TEST_P(Clamp, GivesTheValueOffsetOrNone)
{
    auto parsed = parsePacketHeaders(GetParam().packet);
    ASSERT_TRUE(std::holds_alternative<PacketHeaders>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(clamp_syn_mss(std::get<PacketHeaders>(parsed), GetParam().packet), GetParam().offset);
}

std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Tunnel, Clamp,
    testing::Values(ClampCase{"Syn1460", segment(4, kSyn, mss(1460)), 42},
                    ClampCase{"SynAck1161", segment(4, kSynAck, mss(1161)), 42},
                    ClampCase{"Syn1160Unchanged", segment(4, kSyn, mss(1160)), std::nullopt},
                    ClampCase{"Syn536Unchanged", segment(4, kSyn, mss(536)), std::nullopt},
                    ClampCase{"AckKeepsItsOption", segment(4, kAck, mss(1460)), std::nullopt},
                    ClampCase{"SynWithoutOption", segment(4, kSyn, {1, 1, 4, 2}), std::nullopt},
                    ClampCase{"AfterNopsAndWindowScale", segment(4, kSyn, concat({1, 3, 3, 7}, mss(1460))), 46},
                    ClampCase{"BrokenOptionStopsTheWalk", segment(4, kSyn, concat({8, 0}, mss(1460))), std::nullopt},
                    ClampCase{"Ipv6", segment(6, kSyn, mss(1460)), 62},
                    ClampCase{"Ipv6PastHopByHop", segment(6, kSyn, mss(1460), 8), 70},
                    ClampCase{"LaterFragmentHasNoTcp", segment(4, kSyn, mss(1460), 0, 0x0010), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PacketHeaders, UnreadablePacketsAreReported)
{
    std::vector<std::uint8_t> shortTcp = segment(4, kSyn, {});
    shortTcp.resize(30);
    shortTcp[3] = 30;
    std::vector<std::uint8_t> v5 = segment(4, kSyn, {});
    v5[0] = 0x55;
    std::vector<std::uint8_t> longer = segment(4, kSyn, {});
    longer[3] = 200;
    for (const auto &p : {shortTcp, v5, longer, std::vector<std::uint8_t>{}})
        EXPECT_TRUE(std::holds_alternative<std::string>(parsePacketHeaders(p)));
}

TEST(PacketHeaders, DescriptionHoldsNoPayload)
{
    std::vector<std::uint8_t> p = segment(4, kSyn, {});
    p.insert(p.end(), {'s', 'e', 'c', 'r', 'e', 't'});
    p[3] = static_cast<std::uint8_t>(p.size());
    EXPECT_EQ(describePacket(p), "46 bytes, version 4, header length 20, total length 46, protocol 6");
}

} // namespace
