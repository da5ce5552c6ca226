#include "support/TranslationRig.h"

#include "link/LinkOutput.h"
#include "support/TunReader.h"
#include "support/TunWriter.h"

#include "net/tcp/TcpListener.h"
#include "packet/IpPacket.h"
#include "packet/TcpHeader.h"
#include "relay/Socks5UdpRelay.h"
#include "rt/Spawn.h"
#include "rt/win/Timer.h"
#include "ruzi_proxy/nat/Nat.h"
#include "stack/ProcessEthernetPacket.h"
#include "translate/ClientToStack.h"

#include <future>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <variant>

namespace proxy::test {

using urt::Async;
using urt::Context;
using urt::Poll;
using urt::Unit;
using urt::net::SocketAddress;
using urt::net::tcp::TcpListener;

struct RigState {
    int tunFd = -1;
    std::size_t bufferSize = 65536;
    urt::signal::Signal wake = urt::signal::Signal::create();
    std::shared_ptr<NetStack> stack;
    std::optional<ruzi_proxy::nat::Nat> nat;
    std::optional<WakeSender> wakeTx;
    std::optional<WakeReceiver> wakeRx;
    std::optional<NewSocketSender> newTx;
    ClientMap clients;
    ReadinessWaits waits;
    std::optional<TcpListener> listener;
    std::atomic<uint64_t> resets{0};
    // The TUN is written and read on the runtime's thread, as the
    // product's link is.
    std::optional<LinkOutput> output;
    std::mutex destinationLock;
    SocketAddress destination;  // guarded by destinationLock
};

namespace {

bool isReset(std::span<const uint8_t> bytes)
{
    auto ip = packet::IpPacket::parse(bytes);
    if (!ip || ip->protocol() != packet::kProtocolTcp)
        return false;
    auto tcp = packet::TcpHeader::parse(ip->payload());
    return tcp && tcp->has(packet::TcpHeader::Rst);
}

// The signal, or the stack's next deadline.
struct SignalOrTimer {
    urt::signal::Signal::Wait wait;
    std::optional<urt::rt::win::Timer> timer;
    Poll<Unit> poll(Context &cx)
    {
        if (wait.poll(cx))
            return Unit{};
        if (timer && timer->poll(cx))
            return Unit{};
        return std::nullopt;
    }
};

Async<void> outbound(RigState &s)
{
    std::vector<uint8_t> buffer(65535);
    for (;;) {
        EthernetOutput out = processEthernetPacket(*s.stack, buffer);
        if (auto *p = std::get_if<EthernetPacket>(&out)) {
            std::span<const uint8_t> packet(buffer.data(), p->length);
            if (isReset(packet))
                s.resets.fetch_add(1);
            (void)s.output->push(packet);  // a lost packet shows in the transfer
            continue;
        }
        (void)s.output->flush();
        auto &idle = std::get<EthernetIdle>(out);
        SignalOrTimer next{s.wake.wait(), std::nullopt};
        if (idle.delay)
            next.timer.emplace(urt::rt::win::Timer::after(*idle.delay));
        co_await next;
    }
}

// As the tunnel's receive path: what the TUN holds goes to the Nat batch by
// batch, and the task waits for the TUN only once it holds nothing.
Async<void> inbound(RigState &s)
{
    TunReader reader(s.tunFd);
    for (;;) {
        std::span<uint8_t> batch = reader.readBatch();
        if (!batch.empty()) {
            co_await s.nat->deliverPackets(batch);
            continue;
        }
        if (urt::Result<std::size_t> ready = co_await reader.readable(); !ready)
            co_return;  // the TUN failed: what it lost shows in the transfer
    }
}

using Accepted = urt::Result<std::pair<urt::net::tcp::TcpStream, SocketAddress>>;
using ProxyEvent = std::variant<Accepted, std::optional<WakeMessage>, ReadyClient>;

struct ProxyEvents {
    RigState &s;
    std::optional<TcpListener::Accept> accept;
    Poll<ProxyEvent> poll(Context &cx)
    {
        if (!accept)
            accept.emplace(s.listener->accept());
        if (auto a = accept->poll(cx)) {
            accept.reset();
            return ProxyEvent(std::move(*a));
        }
        if (auto m = s.wakeRx->recv().poll(cx))
            return ProxyEvent(std::move(*m));
        if (!s.waits.empty())
            if (auto r = s.waits.next().poll(cx); r && *r)
                return ProxyEvent(std::move(**r));
        return std::nullopt;
    }
};

Async<void> proxyLoop(RigState &s)
{
    ProxyEvents events{s, std::nullopt};
    for (;;) {
        ProxyEvent event = co_await events;
        if (auto *accepted = std::get_if<Accepted>(&event)) {
            if (!*accepted)
                continue;
            SocketAddress destination;
            {
                std::lock_guard<std::mutex> g(s.destinationLock);
                destination = s.destination;
            }
            ConnectionKey key{(*accepted)->second.port(), destination};
            (void)openTcp(*s.stack, std::move((*accepted)->first), key, s.bufferSize, *s.wakeTx, s.clients, *s.newTx);
        } else if (auto *message = std::get_if<std::optional<WakeMessage>>(&event)) {
            if (*message)
                handleSendSpaceWake(*s.stack, **message, &*s.wakeTx, s.waits, s.clients);
        } else {
            handleClientReady(*s.stack, std::move(std::get<ReadyClient>(event)), &*s.wakeTx, s.waits, s.clients);
        }
    }
}

Async<void> udpPump(RigState &s, urt::net::udp::UdpSocket relay)
{
    std::vector<uint8_t> buffer(kRelayBufferLength);
    for (;;) {
        (void)co_await relay.recv(std::span<uint8_t>());
        for (;;) {
            auto packet = socks5UdpRelay(relay, buffer, s.stack->ipv4(), s.stack->ipv6(), {});
            if (!packet && packet.error().kind() == urt::IoError::Kind::WouldBlock)
                break;
            if (packet)
                (void)s.output->push(std::span<const uint8_t>(buffer.data(), *packet));
        }
        (void)s.output->flush();
    }
}

Async<void> start(RigState &s, const urt::net::IpAddress &v4, const urt::net::IpAddress &v6,
                  std::shared_ptr<std::promise<uint16_t>> port)
{
    s.stack = NetStack::create(v4, v6, s.wake.clone());
    auto [wakeTx, wakeRx] = urt::rt::unbounded::channel<WakeMessage>();
    s.wakeTx.emplace(std::move(wakeTx));
    s.wakeRx.emplace(std::move(wakeRx));
    auto [newTx, newRx] = urt::rt::unbounded::channel<std::unique_ptr<NewSocket>>();
    s.newTx.emplace(std::move(newTx));
    s.nat.emplace(s.stack, std::move(newRx));
    auto listener = TcpListener::bind(*SocketAddress::parse("127.0.0.1:0"));
    if (!listener) {
        port->set_value(0);
        co_return;
    }
    s.listener.emplace(std::move(listener.value()));
    s.output.emplace(std::make_unique<TunWriter>(s.tunFd));
    { auto t = urt::rt::spawn(outbound(s)); }
    { auto t = urt::rt::spawn(inbound(s)); }
    { auto t = urt::rt::spawn(proxyLoop(s)); }
    port->set_value(s.listener->localAddress()->port());
}

Async<void> runFunction(std::function<void()> fn, std::shared_ptr<std::promise<void>> done)
{
    fn();
    done->set_value();
    co_return;
}

Async<void> stopRuntime()
{
    urt::rt::stop();
    co_return;
}

}  // namespace

TranslationRig::TranslationRig(int tunFd, const urt::net::IpAddress &v4, const urt::net::IpAddress &v6,
                               std::size_t bufferSize)
    : state_(std::make_unique<RigState>())
{
    state_->tunFd = tunFd;
    state_->bufferSize = bufferSize;
    auto runtime = urt::rt::MicroRT::create();
    if (!runtime)
        return;
    runtime_.emplace(std::move(runtime.value()));
    auto thread = runtime_->start("RUZI PROXY");
    if (!thread)
        return;
    thread_.emplace(std::move(thread.value()));
    auto port = std::make_shared<std::promise<uint16_t>>();
    auto ready = port->get_future();
    { auto t = urt::rt::spawnOn(runtime_->core(), start(*state_, v4, v6, port)); }
    port_ = ready.get();
}

TranslationRig::~TranslationRig()
{
    if (thread_) {
        { auto t = urt::rt::spawnOn(runtime_->core(), stopRuntime()); }
        (void)thread_->join();
    }
}

void TranslationRig::setDestination(const SocketAddress &destination)
{
    std::lock_guard<std::mutex> g(state_->destinationLock);
    state_->destination = destination;
}

void TranslationRig::onRuntime(std::function<void(RigState &)> fn)
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    RigState &s = *state_;
    { auto t = urt::rt::spawnOn(runtime_->core(), runFunction([fn, &s] { fn(s); }, done)); }
    finished.get();
}

SocketAddress TranslationRig::addUdpAssociation(const SocketAddress &client)
{
    SocketAddress local;
    onRuntime([&](RigState &s) {
        auto relay = urt::net::udp::UdpSocket::bind(*SocketAddress::parse("127.0.0.1:0"));
        if (!relay || !relay->connect(client))
            return;
        local = *relay->localAddress();
        s.newTx->send(NewSocket::ofUdp(relay->share()));
        auto t = urt::rt::spawn(udpPump(s, std::move(relay.value())));
    });
    return local;
}

void TranslationRig::endUdpAssociation(const SocketAddress &client)
{
    onRuntime([&](RigState &s) { s.newTx->send(NewSocket::udpEnded(client)); });
}

void TranslationRig::deliver(std::vector<uint8_t> batch)
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    RigState &s = *state_;
    auto body = [](RigState &s, std::vector<uint8_t> bytes, std::shared_ptr<std::promise<void>> done) -> Async<void> {
        co_await s.nat->deliverPackets(bytes);
        done->set_value();
    };
    { auto t = urt::rt::spawnOn(runtime_->core(), body(s, std::move(batch), done)); }
    finished.get();
}

uint64_t TranslationRig::resetsSent() const { return state_->resets.load(); }

std::size_t TranslationRig::natTcpClients()
{
    std::size_t n = 0;
    onRuntime([&](RigState &s) { n = s.nat->tcpClientCount(); });
    return n;
}

std::size_t TranslationRig::stackConnections()
{
    std::size_t n = 0;
    onRuntime([&](RigState &s) {
        auto guard = s.stack->lock();
        n = s.stack->portHandles().size();
    });
    return n;
}

std::size_t TranslationRig::udpAssociations()
{
    std::size_t n = 0;
    onRuntime([&](RigState &s) { n = s.nat->udpRelayCount(); });
    return n;
}

}  // namespace proxy::test
