#pragma once
// SOCKS5 UDP relay datagrams (RFC 1928, section 7) and tunnel UDP packets,
// converted in place in one buffer so that no payload is copied.
//
// Client to tunnel: the datagram is placed at offset 18 of the working
// buffer, so its 10-byte IPv4 relay header and the payload can be overwritten
// by 28 bytes of IPv4 and UDP headers; an IPv6 payload moves 8 bytes further
// for the 48 bytes of IPv6 and UDP headers.
#include "net/SocketAddress.h"
#include "net/udp/UdpSocket.h"
#include "packet/IpPacket.h"
#include "rt/Result.h"

#include <cstdint>
#include <span>

namespace proxy {

constexpr std::size_t kRelayDatagramOffset = 18;
constexpr std::size_t kRelayBufferLength = 65535;

// Turns one client datagram into an IP packet at the start of `buffer`
// (source: the tunnel interface's address and the client's UDP port) and
// yields its length. With `received` empty the datagram is read now from the
// relay socket; otherwise it is the association's first datagram, read by the
// handshake, and the buffer must be kRelayBufferLength bytes. Errors: the
// socket's, "Invalid SOCKS5 UDP relay header", "Unsupported address in SOCKS5
// UDP relay header", "Insufficient buffer space".
urt::Result<std::size_t> socks5UdpRelay(urt::net::udp::UdpSocket &relay, std::span<uint8_t> buffer,
                                        const urt::net::IpAddress &interfaceV4,
                                        const urt::net::IpAddress &interfaceV6, std::span<const uint8_t> received);

// Tunnel to client: overwrites the end of the packet's IP and UDP headers
// with the relay header naming the packet's source, and returns where the
// relay datagram (header and payload) starts within `packet`. The packet
// must be UDP without IPv6 extension headers.
std::size_t writeRelayHeader(std::span<uint8_t> packet, const packet::IpPacket &parsed, uint16_t sourcePort);

}  // namespace proxy
