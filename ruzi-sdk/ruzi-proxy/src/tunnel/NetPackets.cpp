// The receive path: datagrams from the edge are read without waiting while
// any are queued, decapsulated back to back into one batch, and the batch is
// handed to the local side when the socket runs empty or the batch has less
// than one largest packet of room left. Messages the engine answers with go
// back to the edge on the same socket.
#include "log/Log.h"
#include "ruzi_proxy/tunnel/PacketHeaders.h"
#include "ruzi_proxy/tunnel/TunnelTasks.h"
#include "wireguard/ReservedBytes.h"

#include <vector>

namespace ruzi_proxy {
namespace {

constexpr std::size_t kDatagramSize = 65535;

// Lowers the offered segment size and mends the TCP checksum to match
// (incremental update, RFC 1624): the stack drops a segment whose sum is off.
void writeSegmentSize(std::span<std::uint8_t> packet, std::size_t tcpStart, std::size_t at)
{
    auto word = [](std::uint8_t high, std::uint8_t low) { return static_cast<std::uint32_t>(high << 8 | low); };
    const std::uint8_t next[2] = {static_cast<std::uint8_t>(kClampedMss >> 8),
                                  static_cast<std::uint8_t>(kClampedMss & 0xFF)};
    // At an odd offset within the header the two bytes fall into two words,
    // where their contribution to the sum is byte-swapped.
    bool odd = (at - tcpStart) % 2 != 0;
    std::uint32_t before = odd ? word(packet[at + 1], packet[at]) : word(packet[at], packet[at + 1]);
    std::uint32_t after = odd ? word(next[1], next[0]) : word(next[0], next[1]);
    std::size_t sumAt = tcpStart + 16;
    std::uint32_t sum = (~word(packet[sumAt], packet[sumAt + 1]) & 0xFFFF) + (~before & 0xFFFF) + after;
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) + (sum >> 16);
    std::uint16_t mended = static_cast<std::uint16_t>(~sum & 0xFFFF);
    packet[sumAt] = static_cast<std::uint8_t>(mended >> 8);
    packet[sumAt + 1] = static_cast<std::uint8_t>(mended & 0xFF);
    packet[at] = next[0];
    packet[at + 1] = next[1];
}

void mendSegmentSize(std::span<std::uint8_t> packet, std::size_t &pending, bool &keep)
{
    std::variant<PacketHeaders, std::string> parsed = parsePacketHeaders(packet);
    if (auto *error = std::get_if<std::string>(&parsed)) {
        // Decrypted user traffic: only its size and header fields are logged.
        if (urt::log::enabled(urt::log::Level::Error))
            urt::log::write(urt::log::Level::Error, "ruzi_proxy",
                            "Invalid IP packet " + *error + " " + describePacket(packet));
        keep = false;
        return;
    }
    const PacketHeaders &headers = std::get<PacketHeaders>(parsed);
    if (std::optional<std::size_t> at = clamp_syn_mss(headers, packet))
        writeSegmentSize(packet, *headers.transportOffset, *at);
    pending += packet.size();
    keep = true;
}

} // namespace

urt::Async<TaskOutcome> process_net_packets(std::shared_ptr<ProxyContext> context, urt::net::udp::UdpSocket socket,
                                            std::unique_ptr<PacketDelivery> delivery)
{
    std::vector<std::uint8_t> datagram(kDatagramSize);
    std::vector<std::uint8_t> batch(kBatchSize);
    std::size_t pending = 0;
    if (urt::Result<void> sized = socket.setReceiveBufferSize(kNetReceiveBuffer); !sized)
        co_return sized.error();
    // Answers go out on the receiving socket itself. A second socket on the
    // same address pair (as a clone would be) takes the edge's datagrams
    // away from this one on Linux, where the most recently bound of two
    // equally connected sockets gets them.
    urt::net::udp::UdpSocket sender = socket.share();
    for (;;) {
        urt::Result<std::size_t> n = socket.tryRecv(datagram);
        if (!n && n.error().kind() == urt::IoError::Kind::WouldBlock) {
            if (pending > 0) {
                co_await delivery->deliver_packets(std::span(batch).first(pending));
                pending = 0;
            }
            n = co_await socket.recv(datagram);
        }
        if (!n)
            co_return n.error();
        std::span<std::uint8_t> received = std::span(datagram).first(n.value());
        wireguard::clearReservedBytes(received);
        wireguard::TunnelResult r =
            context->tunnel->decapsulate({}, received, std::span(batch).subspan(pending, kBatchSize - pending));
        switch (r.action) {
        case wireguard::Action::Error:
            if (urt::log::enabled(urt::log::Level::Debug))
                urt::log::write(urt::log::Level::Debug, "ruzi_proxy::happy_eyeballs",
                                "Decapsulate error " + std::string(wireguard::errorName(r.error)));
            break;
        case wireguard::Action::WriteToNetwork: {
            wireguard::writeReservedBytes(r.packet, context->routingId);
            urt::Result<std::size_t> sent = co_await sender.send(r.packet);
            if (!sent)
                co_return sent.error();
            break;
        }
        case wireguard::Action::WriteToTunnelV4:
        case wireguard::Action::WriteToTunnelV6: {
            bool keep = false;
            mendSegmentSize(r.packet, pending, keep);
            if (!keep)
                continue;
            break;
        }
        case wireguard::Action::Done:
            break;
        }
        if (pending + kDatagramSize > kBatchSize) {
            co_await delivery->deliver_packets(std::span(batch).first(pending));
            pending = 0;
        }
    }
}

} // namespace ruzi_proxy
