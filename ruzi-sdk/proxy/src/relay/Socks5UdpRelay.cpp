#include "relay/Socks5UdpRelay.h"

#include "packet/UdpHeader.h"

#include <algorithm>
#include <cstring>

namespace proxy {

namespace {

using urt::IoError;
using urt::net::IpAddress;

constexpr std::size_t kIpv4RelayHeader = 10;
constexpr std::size_t kIpv6RelayHeader = 22;

IoError relayError(const char *message) { return IoError::withMessage(IoError::Kind::Other, message); }

}  // namespace

urt::Result<std::size_t> socks5UdpRelay(urt::net::udp::UdpSocket &relay, std::span<uint8_t> buffer,
                                        const IpAddress &interfaceV4, const IpAddress &interfaceV6,
                                        std::span<const uint8_t> received)
{
    constexpr std::size_t at = kRelayDatagramOffset;
    std::size_t n = 0;
    uint16_t clientPort = 0;
    if (received.empty()) {
        auto got = relay.tryRecvFrom(buffer.subspan(at));
        if (!got)
            return got.error();
        n = got->first;
        clientPort = got->second.port();
    } else {
        if (buffer.size() != kRelayBufferLength)
            return relayError("Insufficient buffer space");
        n = std::min(received.size(), kRelayBufferLength - at);
        std::copy_n(received.begin(), n, buffer.begin() + at);
        auto peer = relay.peerAddress();
        if (!peer)
            return peer.error();
        clientPort = peer->port();
    }
    if (n < kIpv4RelayHeader || buffer[at] != 0 || buffer[at + 1] != 0)
        return relayError("Invalid SOCKS5 UDP relay header");

    switch (buffer[at + 3]) {
    case 1: {
        std::array<uint8_t, 4> d;
        std::copy_n(&buffer[at + 4], 4, d.begin());
        IpAddress destination = IpAddress::v4(d);
        uint16_t port = packet::readBigEndian16(&buffer[at + 8]);
        std::size_t payload = n - kIpv4RelayHeader;
        packet::writeIpv4Header(std::span<uint8_t, 20>(buffer.data(), 20), interfaceV4, destination,
                                packet::kProtocolUdp, 128, packet::UdpHeader::kLength + payload);
        packet::UdpHeader::write(buffer.subspan(20, 8 + payload), interfaceV4, destination, clientPort, port);
        return n + at;
    }
    case 4: {
        if (n < kIpv6RelayHeader)
            return relayError("Unsupported address in SOCKS5 UDP relay header");
        if (n + 26 > buffer.size())
            return relayError("Insufficient buffer space");
        std::array<uint8_t, 16> d;
        std::copy_n(&buffer[at + 4], 16, d.begin());
        IpAddress destination = IpAddress::v6(d);
        uint16_t port = packet::readBigEndian16(&buffer[at + 20]);
        std::size_t payload = n - kIpv6RelayHeader;
        std::memmove(&buffer[48], &buffer[40], payload);
        packet::writeIpv6Header(std::span<uint8_t, 40>(buffer.data(), 40), interfaceV6, destination,
                                packet::kProtocolUdp, 128, packet::UdpHeader::kLength + payload);
        packet::UdpHeader::write(buffer.subspan(40, 8 + payload), interfaceV6, destination, clientPort, port);
        return n + 26;
    }
    default:
        return relayError("Unsupported address in SOCKS5 UDP relay header");
    }
}

std::size_t writeRelayHeader(std::span<uint8_t> packet, const packet::IpPacket &parsed, uint16_t sourcePort)
{
    bool v4 = parsed.version() == 4;
    std::size_t header = v4 ? kIpv4RelayHeader : kIpv6RelayHeader;
    std::size_t start = parsed.headerLength() + packet::UdpHeader::kLength - header;
    uint8_t *out = &packet[start];
    out[0] = out[1] = out[2] = 0;
    out[3] = v4 ? 1 : 4;
    if (v4) {
        auto s = parsed.source().v4Bytes();
        std::copy(s.begin(), s.end(), out + 4);
    } else {
        std::copy(parsed.source().v6Bytes().begin(), parsed.source().v6Bytes().end(), out + 4);
    }
    packet::writeBigEndian16(out + header - 2, sourcePort);
    return start;
}

}  // namespace proxy
