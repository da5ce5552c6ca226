#include "ruzi_proxy/nat/Nat.h"

#include "packet/IpPacket.h"
#include "packet/TcpHeader.h"
#include "packet/UdpHeader.h"
#include "relay/Socks5UdpRelay.h"
#include "stack/ProxyLog.h"
#include "translate/StackToClient.h"

#include "WinCodes.h"

#include <algorithm>

namespace ruzi_proxy::nat {

using proxy::ConnectionKey;
using proxy::packet::IpPacket;
using proxy::packet::TcpHeader;
using proxy::packet::UdpHeader;
using urt::net::SocketAddress;
using Shutdown = urt::net::os::Socket::Shutdown;

namespace {

// A connected relay socket reports a client that is gone as refused.
bool clientGone(const urt::IoError &error)
{
    auto code = error.rawOsError();
    return code && (*code == cport::win::WSAECONNREFUSED || *code == cport::win::WSAECONNRESET);
}

}  // namespace

Nat::Nat(std::shared_ptr<proxy::NetStack> stack, proxy::NewSocketReceiver newSockets, Clock clock)
    : tcpClients_(std::make_shared<proxy::ClientMap>()),
      stack_(std::move(stack)),
      newSockets_(std::move(newSockets)),
      clock_(std::move(clock))
{
}

// The edge connection ends: what the clients have not been sent is lost, so
// none of them may take the end for the far end's own.
Nat::~Nat()
{
    registerNewSockets();
    for (auto &[key, client] : *tcpClients_)
        (void)client.abort();
}

void Nat::registerNewSockets()
{
    for (;;) {
        std::optional<std::unique_ptr<proxy::NewSocket>> announced = newSockets_.tryRecv();
        if (!announced)
            return;
        register_(std::move(**announced));
    }
}

void Nat::register_(proxy::NewSocket announced)
{
    if (auto *tcp = std::get_if<proxy::NewSocket::Tcp>(&announced.socket)) {
        // Until the far end's own end reaches it, however the client's
        // socket gets closed, a reset tells the client it was cut short.
        (void)tcp->stream.resetOnClose(true);
        tcpClients_->insert_or_assign(tcp->key, std::move(tcp->stream));
    } else if (auto *udp = std::get_if<proxy::UdpSocket>(&announced.socket)) {
        registerUdp(std::move(*udp));
    } else {
        const SocketAddress &client = std::get<proxy::NewSocket::UdpEnded>(announced.socket).client;
        auto relay = udpRelays_.find(client.port());
        if (relay != udpRelays_.end() && relay->second.client == client)
            udpRelays_.erase(relay);
    }
}

// Tunnel packets find an association by port alone, so a port stays with the
// client address that registered it first; a second client on the same port
// is refused rather than handed the first one's datagrams.
void Nat::registerUdp(proxy::UdpSocket socket)
{
    urt::Result<SocketAddress> client = socket.peerAddress();
    if (!client)
        return;  // closed with the socket
    auto existing = udpRelays_.find(client->port());
    if (existing != udpRelays_.end() && !(existing->second.client == *client)) {
        proxy::logProxy(urt::log::Level::Warn, [&] {
            return "UDP association of " + client->toString() + " refused: its port is in use by " +
                   existing->second.client.toString();
        });
        return;
    }
    udpRelays_.insert_or_assign(client->port(), UdpRelay{std::move(socket), *client, clock_()});
}

void Nat::removeIdleRelays()
{
    auto now = clock_();
    std::erase_if(udpRelays_, [&](const auto &entry) { return now - entry.second.lastUsed >= kUdpIdleTimeout; });
}

urt::Async<void> Nat::deliverPackets(std::span<uint8_t> batch)
{
    registerNewSockets();
    removeIdleRelays();
    std::vector<ConnectionKey> touched;
    std::size_t offset = 0;
    for (;;) {
        std::span<uint8_t> rest = batch.subspan(offset);
        std::optional<std::size_t> claimed = IpPacket::claimedLength(rest);
        if (!claimed || *claimed > rest.size() || *claimed < proxy::packet::kIpv4HeaderLength)
            break;
        std::span<uint8_t> bytes = rest.first(*claimed);
        offset += *claimed;
        std::optional<IpPacket> packet = IpPacket::parse(bytes);
        if (!packet)
            continue;
        if (packet->protocol() == proxy::packet::kProtocolUdp)
            co_await deliverUdp(bytes, *packet);
        else if (packet->protocol() == proxy::packet::kProtocolTcp)
            deliverTcp(bytes, *packet, touched);
    }
    auto guard = stack_->lock();
    stack_->poll();
    for (const ConnectionKey &key : touched)
        proxy::copyStackToClient(tcpClients_, stack_, key);
}

urt::Async<void> Nat::deliverUdp(std::span<uint8_t> bytes, const IpPacket &packet)
{
    std::optional<UdpHeader> udp = UdpHeader::parse(packet.payload());
    if (!udp)
        co_return;
    auto relay = udpRelays_.find(udp->destinationPort());
    if (relay == udpRelays_.end())
        co_return;
    std::size_t start = proxy::writeRelayHeader(bytes, packet, udp->sourcePort());
    std::size_t end = packet.headerLength() + udp->length();
    relay->second.lastUsed = clock_();
    uint16_t port = udp->destinationPort();
    // The send holds its own share: the map may change while it waits.
    proxy::UdpSocket socket = relay->second.socket.share();
    urt::Result<std::size_t> sent = co_await socket.send(bytes.subspan(start, end - start));
    if (!sent && clientGone(sent.error()))
        udpRelays_.erase(port);
}

void Nat::deliverTcp(std::span<const uint8_t> bytes, const IpPacket &packet, std::vector<ConnectionKey> &touched)
{
    std::optional<TcpHeader> tcp = TcpHeader::parse(packet.payload());
    if (!tcp)
        return;
    ConnectionKey key{tcp->destinationPort(), SocketAddress(packet.source(), tcp->sourcePort())};
    if (tcp->has(TcpHeader::Syn) && tcp->has(TcpHeader::Ack) && tcp->acknowledgment() == 0) {
        endConnection(key);
        return;
    }
    // The segment goes in as it came: its window is the far side's own.
    proxy::Frame frame(proxy::VirtualDevice::kEthernetHeaderLength + bytes.size());
    proxy::VirtualDevice::writeInboundHeader(frame.data(), packet.version());
    std::copy(bytes.begin(), bytes.end(), frame.begin() + proxy::VirtualDevice::kEthernetHeaderLength);
    auto guard = stack_->lock();
    stack_->device().receive(std::move(frame));
    if (std::find(touched.begin(), touched.end(), key) == touched.end())
        touched.push_back(key);
}

// A SYN-ACK acknowledging nothing ends the connection without reaching the
// stack.
void Nat::endConnection(const ConnectionKey &key)
{
    auto guard = stack_->lock();
    auto client = tcpClients_->find(key);
    if (client == tcpClients_->end())
        return;
    (void)client->second.shutdown(Shutdown::Both);
    auto handle = stack_->portHandles().find(key);
    if (handle != stack_->portHandles().end())
        stack_->closeTcp(key, handle->second);
    tcpClients_->erase(client);
}

}  // namespace ruzi_proxy::nat
