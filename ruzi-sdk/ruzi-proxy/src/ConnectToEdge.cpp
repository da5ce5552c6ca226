#include "ruzi_proxy/EdgeConnection.h"

#include "loop/ProxyLoop.h"
#include "net/tcp/TcpListener.h"
#include "rt/Spawn.h"
#include "ruzi_proxy/nat/Nat.h"

namespace ruzi_proxy {

namespace {

using urt::Result;
using urt::net::IpAddress;
using urt::net::SocketAddress;
using urt::net::udp::UdpSocket;

// The receive path hands its batches to the translation.
class NatDelivery final : public PacketDelivery {
public:
    explicit NatDelivery(std::unique_ptr<nat::Nat> nat) : m_nat(std::move(nat)) {}
    urt::Async<void> deliver_packets(std::span<std::uint8_t> batch) override
    {
        co_await m_nat->deliverPackets(batch);
    }

private:
    std::unique_ptr<nat::Nat> m_nat;
};

IpAddress netAddress(const std::string &text)
{
    std::optional<IpAddress> parsed = IpAddress::parse(text);
    return parsed ? *parsed : IpAddress();
}

// Everything of one edge connection, handed to its tasks.
Result<void> startEdgeConnection(std::shared_ptr<ProxyContext> context, uint64_t stackBufferSize,
                                 urt::signal::Signal connectionEnded, urt::signal::Signal abortConnection,
                                 std::shared_ptr<urt::net::tcp::TcpListener> listener,
                                 const ProxySettings &settings, UdpSocket winner)
{
    IpAddress v4 = netAddress(context->interfaceV4.toString());
    IpAddress v6 = netAddress(context->interfaceV6.toString());
    urt::signal::Signal stackSignal = urt::signal::Signal::create();
    std::shared_ptr<proxy::NetStack> stack = proxy::NetStack::create(v4, v6, stackSignal.clone());
    auto [wakeSender, wakeReceiver] = urt::rt::unbounded::channel<proxy::WakeMessage>();
    auto [newSender, newReceiver] = urt::rt::unbounded::channel<std::unique_ptr<proxy::NewSocket>>();
    auto local = std::make_unique<proxy::Proxy>(std::move(listener), stack, std::move(stackSignal),
                                                std::move(wakeSender), std::move(wakeReceiver), std::move(newSender),
                                                static_cast<std::size_t>(stackBufferSize), v4, v6, settings.resolver);
    local->credentials = context->credentials;
    auto delivery = std::make_unique<NatDelivery>(std::make_unique<nat::Nat>(stack, std::move(newReceiver)));

    // One socket for the three tasks: on Linux a second socket bound and
    // connected to the same pair takes the edge's datagrams from the first,
    // so the receive path would starve.
    UdpSocket proxySide = winner.share();
    UdpSocket timerSide = winner.share();
    TaskHandle proxyTask = urt::rt::spawn(
        proxy::process_proxy_packets(context->tunnel, context->routingId, std::move(proxySide), std::move(local)));
    TaskHandle netTask = urt::rt::spawn(process_net_packets(context, std::move(winner), std::move(delivery)));
    TaskHandle timerTask = urt::rt::spawn(timer(context, std::move(timerSide), settings.timer));
    TaskHandle abortTask = urt::rt::spawn(wait_for_abort(std::move(abortConnection)));
    auto supervisor = urt::rt::spawn(supervise_tunnel(std::move(proxyTask), std::move(netTask), std::move(timerTask),
                                                      std::move(abortTask), std::move(context),
                                                      std::move(connectionEnded)));
    (void)supervisor;  // released: the connection runs detached
    return {};
}

}  // namespace

urt::Async<Result<SocketAddress>> connect_to_edge(std::shared_ptr<ProxyContext> context, uint64_t stackBufferSize,
                                                  urt::signal::Signal connectionEnded,
                                                  urt::signal::Signal abortConnection,
                                                  std::shared_ptr<urt::net::tcp::TcpListener> listener,
                                                  ProxySettings settings)
{
    Result<UdpSocket> winner = co_await select_edge_with_retries(context, settings.selection);
    if (!winner)
        co_return winner.error();
    Result<SocketAddress> local = winner->localAddress();
    if (!local)
        co_return local.error();
    Result<void> started = startEdgeConnection(std::move(context), stackBufferSize, std::move(connectionEnded),
                                               std::move(abortConnection), std::move(listener), settings,
                                               std::move(winner.value()));
    if (!started)
        co_return started.error();
    co_return *local;
}

}  // namespace ruzi_proxy
