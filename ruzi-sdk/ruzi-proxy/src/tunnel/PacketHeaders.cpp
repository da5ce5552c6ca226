#include "ruzi_proxy/tunnel/PacketHeaders.h"

namespace ruzi_proxy {
namespace {

constexpr std::uint8_t kTcp = 6;
constexpr std::uint8_t kUdp = 17;

std::size_t transportHeaderMinimum(std::uint8_t protocol)
{
    return protocol == kTcp ? 20 : protocol == kUdp ? 8 : 0;
}

std::variant<PacketHeaders, std::string> parseV4(std::span<const std::uint8_t> p)
{
    if (p.size() < 20)
        return std::string("IPv4 header truncated");
    PacketHeaders h{4, static_cast<std::size_t>(p[0] & 0x0F) * 4, p[9], std::nullopt};
    std::size_t total = static_cast<std::size_t>(p[2]) << 8 | p[3];
    if (h.ipHeaderLength < 20 || total < h.ipHeaderLength || total > p.size())
        return std::string("IPv4 lengths do not fit");
    bool laterFragment = ((p[6] & 0x1F) << 8 | p[7]) != 0;
    if (!laterFragment && transportHeaderMinimum(h.protocol) > 0)
        h.transportOffset = h.ipHeaderLength;
    return h;
}

std::variant<PacketHeaders, std::string> parseV6(std::span<const std::uint8_t> p)
{
    if (p.size() < 40)
        return std::string("IPv6 header truncated");
    std::size_t payload = static_cast<std::size_t>(p[4]) << 8 | p[5];
    if (40 + payload > p.size())
        return std::string("IPv6 lengths do not fit");
    std::uint8_t next = p[6];
    std::size_t offset = 40;
    bool laterFragment = false;
    // Hop-by-hop, routing, fragment, destination options and AH.
    while (next == 0 || next == 43 || next == 44 || next == 60 || next == 51) {
        if (offset + 8 > p.size())
            return std::string("IPv6 extension header truncated");
        std::size_t length = next == 44 ? 8 : next == 51 ? (static_cast<std::size_t>(p[offset + 1]) + 2) * 4
                                                        : (static_cast<std::size_t>(p[offset + 1]) + 1) * 8;
        if (next == 44)
            laterFragment = ((p[offset + 2] << 8 | p[offset + 3]) & 0xFFF8) != 0;
        next = p[offset];
        offset += length;
        if (offset > p.size())
            return std::string("IPv6 extension header truncated");
    }
    PacketHeaders h{6, offset, next, std::nullopt};
    if (!laterFragment && transportHeaderMinimum(next) > 0)
        h.transportOffset = offset;
    return h;
}

} // namespace

std::variant<PacketHeaders, std::string> parsePacketHeaders(std::span<const std::uint8_t> packet)
{
    if (packet.empty())
        return std::string("empty packet");
    std::variant<PacketHeaders, std::string> parsed = (packet[0] >> 4) == 4   ? parseV4(packet)
                                                      : (packet[0] >> 4) == 6 ? parseV6(packet)
                                                                              : std::string("unknown IP version");
    if (auto *h = std::get_if<PacketHeaders>(&parsed)) {
        if (h->transportOffset && *h->transportOffset + transportHeaderMinimum(h->protocol) > packet.size())
            return std::string("transport header truncated");
        if (h->transportOffset && h->protocol == kTcp) {
            std::size_t dataOffset = static_cast<std::size_t>(packet[*h->transportOffset + 12] >> 4) * 4;
            if (dataOffset < 20 || *h->transportOffset + dataOffset > packet.size())
                return std::string("TCP header length does not fit");
        }
    }
    return parsed;
}

std::optional<std::size_t> clamp_syn_mss(const PacketHeaders &headers, std::span<const std::uint8_t> packet)
{
    if (!headers.transportOffset || headers.protocol != kTcp)
        return std::nullopt;
    std::span<const std::uint8_t> tcp = packet.subspan(*headers.transportOffset);
    if ((tcp[13] & 0x02) == 0)
        return std::nullopt;
    std::size_t end = static_cast<std::size_t>(tcp[12] >> 4) * 4;
    std::size_t i = 20;
    while (i < end) {
        std::uint8_t kind = tcp[i];
        if (kind == 0)
            break;
        if (kind == 1) {
            ++i;
            continue;
        }
        if (i + 1 >= end || tcp[i + 1] < 2 || i + tcp[i + 1] > end)
            break; // the rest cannot be read
        if (kind == 2 && tcp[i + 1] == 4) {
            std::uint16_t mss = static_cast<std::uint16_t>(tcp[i + 2] << 8 | tcp[i + 3]);
            if (mss <= kClampedMss)
                return std::nullopt;
            return *headers.transportOffset + i + 2;
        }
        i += tcp[i + 1];
    }
    return std::nullopt;
}

std::string describePacket(std::span<const std::uint8_t> packet)
{
    std::string text = std::to_string(packet.size()) + " bytes";
    if (packet.empty())
        return text;
    int version = packet[0] >> 4;
    text += ", version " + std::to_string(version);
    if (version == 4 && packet.size() >= 20)
        text += ", header length " + std::to_string((packet[0] & 0x0F) * 4) + ", total length "
                + std::to_string(packet[2] << 8 | packet[3]) + ", protocol " + std::to_string(packet[9]);
    else if (version == 6 && packet.size() >= 40)
        text += ", payload length " + std::to_string(packet[4] << 8 | packet[5]) + ", next header "
                + std::to_string(packet[6]);
    return text;
}

} // namespace ruzi_proxy
