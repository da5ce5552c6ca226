// Each pass first drains the stack's outgoing packets, then waits for the
// first ready of seven sources, looked at in a fixed order: relayed
// datagrams, the stack's wake-up, the listener, the handshakes, the stack
// sockets' wake messages, the clients' readiness, and the stack's timer.
// The accept and the stack wait stay armed across passes: a finished accept
// is never thrown away with its client.
#include "loop/ProxyLoop.h"

#include "WinCodes.h"
#include "connector/ConnectReply.h"
#include "connector/ProxyConnector.h"
#include "link/LinkOutput.h"
#include "loop/EdgeWriter.h"
#include "relay/Socks5UdpRelay.h"
#include "rt/win/Timer.h"
#include "stack/ProcessEthernetPacket.h"
#include "stack/ProxyLog.h"
#include "translate/ClientToStack.h"

#include <optional>
#include <variant>

namespace proxy {

namespace {

using urt::Async;
using urt::Context;
using urt::IoError;
using urt::Poll;
using urt::Result;
using urt::net::SocketAddress;
using urt::net::tcp::TcpListener;
using Level = urt::log::Level;

constexpr std::size_t kPacketBuffer = 65535;

struct SignalRaised {};
struct TimerFired {};
using Accepted = Result<std::pair<TcpStream, SocketAddress>>;
using Handshake = Result<ProxyConnection>;
using Event = std::variant<RelayReady, SignalRaised, Accepted, Handshake, WakeMessage, ReadyClient, TimerFired>;

// The waits of one pass, in their fixed order.
struct Sources {
    Proxy &p;
    TcpListener::Accept &accept;
    urt::signal::Signal::Wait &signal;
    std::optional<urt::rt::win::Timer> &timer;

    Poll<Event> poll(Context &cx)
    {
        if (!p.relayWaits.empty())
            if (auto r = p.relayWaits.next().poll(cx); r && *r)
                return Event(std::in_place_index<0>, std::move(**r));
        if (signal.poll(cx))
            return Event(std::in_place_index<1>);
        if (auto a = accept.poll(cx))
            return Event(std::in_place_index<2>, std::move(*a));
        if (!p.handshakes.empty())
            if (auto h = p.handshakes.next().poll(cx); h && *h)
                return Event(std::in_place_index<3>, std::move(**h));
        if (auto m = p.wakeReceiver.recv().poll(cx); m && *m)
            return Event(std::in_place_index<4>, std::move(**m));
        if (!p.clientWaits.empty())
            if (auto c = p.clientWaits.next().poll(cx); c && *c)
                return Event(std::in_place_index<5>, std::move(**c));
        if (timer && timer->poll(cx))
            return Event(std::in_place_index<6>);
        return std::nullopt;
    }
};

void endAssociation(Proxy &p, RelayEntry entry)
{
    p.newSockets.send(NewSocket::udpEnded(entry.client));
}

// (a) A relay socket may have a datagram. Yields the packet's length when
// one is ready for the edge.
std::optional<std::size_t> onRelay(Proxy &p, RelayReady ready, std::span<uint8_t> packet)
{
    if (ready.controlClosed) {
        endAssociation(p, std::move(ready.entry));
        return std::nullopt;
    }
    Result<std::size_t> length =
        socks5UdpRelay(ready.entry.relay, packet, p.interfaceV4, p.interfaceV6, std::span<const uint8_t>());
    if (length) {
        p.relayWaits.push(relay_ready(std::move(ready.entry)));
        return *length;
    }
    if (length.error().kind() == IoError::Kind::WouldBlock) {
        p.relayWaits.push(wait_relay_readable(std::move(ready.entry)));
        return std::nullopt;
    }
    IoError error = length.error();
    logProxy(Level::Error, [&] { return "Error reading dgram " + error.describe(); });
    endAssociation(p, std::move(ready.entry));
    return std::nullopt;
}

void onAccepted(Proxy &p, Accepted accepted)
{
    if (!accepted) {
        IoError error = accepted.error();
        logProxy(Level::Error, [&] { return "Listener error " + error.describe(); });
        return;
    }
    p.handshakes.push(handle_proxy_client(std::move(accepted->first), accepted->second, p.resolver, p.credentials));
}

// Answers a client without waiting: the reply is a few bytes on a fresh
// connection, which its send buffer always takes.
void replyNow(TcpStream &client, ReplyProtocol protocol, ConnectOutcome outcome)
{
    std::vector<uint8_t> bytes = connectReplyBytes(protocol, outcome);
    std::span<const uint8_t> piece(bytes);
    (void)client.tryWrite(std::span<const std::span<const uint8_t>>(&piece, 1));
}

void onTcpConnection(Proxy &p, ProxyConnection::Tcp tcp)
{
    logProxy(Level::Info, [&] {
        return "New proxy connection established: " + tcp.clientAddress.toString() + " -> "
            + tcp.destination.toString();
    });
    ConnectionKey key{tcp.clientAddress.port(), tcp.destination};
    TcpStream reply = tcp.stream.share();
    Result<SocketHandle> opened =
        openTcp(*p.stack, std::move(tcp.stream), key, p.stackBufferSize, p.wakeSender, p.clients, p.newSockets);
    if (!opened) {
        replyNow(reply, tcp.protocol, ConnectOutcome::Failed);
        return;
    }
    p.pendingReplies.insert_or_assign(key, PendingReply{tcp.protocol, std::move(tcp.earlyData)});
}

// Yields the first datagram's packet length when it is ready for the edge.
std::optional<std::size_t> onUdpAssociation(Proxy &p, ProxyConnection::Udp udp, std::span<uint8_t> packet)
{
    Result<SocketAddress> client = udp.relay.peerAddress();
    if (!client) {
        IoError error = client.error();
        logProxy(Level::Error, [&] { return "Relay address error " + error.describe(); });
        return std::nullopt;  // this association only: its sockets close here
    }
    logProxy(Level::Info, [&] {
        Result<SocketAddress> local = udp.relay.localAddress();
        return "New UDP proxy connection established: " + client->toString() + " -> "
            + (local ? local->toString() : local.error().describe());
    });
    // One socket serves both directions: a second socket on the same address
    // pair would take the client's datagrams away from the first.
    p.newSockets.send(NewSocket::ofUdp(udp.relay.share()));
    RelayEntry entry{std::move(udp.relay), std::move(udp.stream), *client};
    Result<std::size_t> length = socks5UdpRelay(entry.relay, packet, p.interfaceV4, p.interfaceV6,
                                                std::span<const uint8_t>(udp.datagram.data(), udp.length));
    p.relayWaits.push(relay_ready(std::move(entry)));
    if (length)
        return *length;
    IoError error = length.error();
    logProxy(Level::Error, [&] { return "Error reading dgram " + error.describe(); });
    return std::nullopt;
}

std::optional<std::size_t> onHandshake(Proxy &p, Handshake finished, std::span<uint8_t> packet)
{
    if (!finished) {
        IoError error = finished.error();
        logProxy(Level::Error, [&] { return "Proxy handshake error " + error.describe(); });
        return std::nullopt;
    }
    if (auto *tcp = std::get_if<ProxyConnection::Tcp>(&finished->kind)) {
        onTcpConnection(p, std::move(*tcp));
        return std::nullopt;
    }
    return onUdpAssociation(p, std::move(std::get<ProxyConnection::Udp>(finished->kind)), packet);
}

// A client whose stack socket has just connected or failed gets its reply;
// what it sent after its request goes to the destination first.
void answerPendingReply(Proxy &p, const WakeMessage &message)
{
    auto pending = p.pendingReplies.find(message.key);
    if (pending == p.pendingReplies.end())
        return;
    auto guard = p.stack->lock();
    TcpSocket &socket = p.stack->sockets().tcp(message.handle);
    if (socket.state() == TcpState::SynSent)
        return;
    auto client = p.clients.find(message.key);
    if (client != p.clients.end()) {
        bool up = socket.maySend();
        replyNow(client->second, pending->second.protocol, up ? ConnectOutcome::Succeeded : ConnectOutcome::Refused);
        if (up && !pending->second.earlyData.empty())
            socket.send(pending->second.earlyData);
    }
    p.pendingReplies.erase(pending);
}

void onWake(Proxy &p, const WakeMessage &message)
{
    answerPendingReply(p, message);
    handleSendSpaceWake(*p.stack, message, &p.wakeSender, p.clientWaits, p.clients);
}

void onTimer(Proxy &p)
{
    auto guard = p.stack->lock();
    p.stack->poll();
}

}  // namespace

bool networkResourceGone(const IoError &error)
{
    std::optional<uint32_t> code = error.rawOsError();
    if (!code)
        return false;
    switch (*code) {
    case cport::win::WSAENETDOWN:
    case cport::win::WSAENETUNREACH:
    case cport::win::WSAEHOSTUNREACH:
    case cport::win::WSAEADDRNOTAVAIL:
    case cport::win::WSAENOBUFS:
        return true;
    default:
        return false;
    }
}

Async<Result<void>> process_proxy_packets(std::shared_ptr<wireguard::Tunnel> tunnel, std::array<uint8_t, 3> routingId,
                                          UdpSocket edgeSocket, std::unique_ptr<Proxy> proxy)
{
    Proxy &p = *proxy;
    std::vector<uint8_t> packet(kPacketBuffer, 0);
    // Encapsulation and the sends run here, a batch at a time: what the
    // stack queued goes out before the loop waits again.
    LinkOutput output(std::make_unique<EdgeWriter>(tunnel, routingId, edgeSocket.socket().handle().fd));
    std::optional<TcpListener::Accept> accept;
    std::optional<urt::signal::Signal::Wait> signal;
    for (;;) {
        EthernetOutput next = processEthernetPacket(*p.stack, packet);
        if (auto *ready = std::get_if<EthernetPacket>(&next)) {
            if (Result<void> pushed = output.push(std::span<const uint8_t>(packet.data(), ready->length)); !pushed)
                co_return pushed.error();
            continue;
        }
        if (Result<void> written = output.flush(); !written)
            co_return written.error();
        if (!accept)
            accept.emplace(p.listener->accept());
        if (!signal)
            signal.emplace(p.stackSignal.wait());
        std::optional<urt::rt::win::Timer> timer;
        if (auto delay = std::get<EthernetIdle>(next).delay)
            timer.emplace(urt::rt::win::Timer::after(*delay));
        Sources sources{p, *accept, *signal, timer};
        Event event = co_await sources;
        std::optional<std::size_t> toEdge;
        switch (event.index()) {
        case 0:
            toEdge = onRelay(p, std::move(std::get<0>(event)), packet);
            break;
        case 1:
            signal.reset();
            break;
        case 2:
            accept.reset();
            onAccepted(p, std::move(std::get<2>(event)));
            break;
        case 3:
            toEdge = onHandshake(p, std::move(std::get<3>(event)), packet);
            break;
        case 4:
            onWake(p, std::get<4>(event));
            break;
        case 5:
            handleClientReady(*p.stack, std::move(std::get<5>(event)), &p.wakeSender, p.clientWaits, p.clients);
            break;
        default:
            onTimer(p);
            break;
        }
        if (toEdge)
            if (Result<void> pushed = output.push(std::span<const uint8_t>(packet.data(), *toEdge)); !pushed)
                co_return pushed.error();
    }
}

}  // namespace proxy
