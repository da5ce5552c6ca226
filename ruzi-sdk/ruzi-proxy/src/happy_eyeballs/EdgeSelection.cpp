#include "ruzi_proxy/happy_eyeballs/EdgeSelection.h"

#include "log/Log.h"
#include "rt/Fatal.h"
#include "rt/Fuse.h"
#include "rt/Race.h"
#include "rt/Select.h"
#include "rt/win/Timer.h"
#include "wireguard/ReservedBytes.h"

namespace ruzi_proxy {
namespace {

using urt::IoError;
using urt::Result;
using urt::net::SocketAddress;
using urt::net::udp::UdpSocket;
using urt::rt::win::Timer;

constexpr const char *kTarget = "ruzi_proxy::happy_eyeballs";
constexpr std::size_t kDatagramSize = 65535;
constexpr std::uint8_t kCookieReply = 3;

void log(urt::log::Level level, const std::string &text)
{
    urt::log::write(level, kTarget, text);
}

bool logs(urt::log::Level level)
{
    return urt::log::enabled(level);
}

urt::Async<void> sleepFor(std::chrono::nanoseconds delay)
{
    Timer timer = Timer::after(delay);
    co_await timer;
}

// What a received datagram meant for the candidate.
enum class Answer { Won, Cookie, Ignored };

// Hands one received datagram to the engine and sends what it answers.
urt::Async<Result<Answer>> takeDatagram(ProxyContext &context, UdpSocket &socket, std::span<std::uint8_t> datagram,
                                        std::span<std::uint8_t> scratch, const SocketAddress &peer)
{
    if (logs(urt::log::Level::Debug))
        log(urt::log::Level::Debug, "Got response from " + peer.toString());
    wireguard::clearReservedBytes(datagram);
    wireguard::TunnelResult r = context.tunnel->decapsulate({}, datagram, scratch);
    if (r.action == wireguard::Action::Error && logs(urt::log::Level::Trace))
        log(urt::log::Level::Trace, "Decapsulate error " + std::string(wireguard::errorName(r.error)));
    if (r.action == wireguard::Action::WriteToNetwork) {
        wireguard::writeReservedBytes(r.packet, context.routingId);
        Result<std::size_t> sent = co_await socket.send(r.packet);
        if (!sent)
            co_return sent.error();
    }
    // Only what the engine authenticated speaks for the edge: a stray or
    // forged datagram neither picks this path nor delays it.
    if (!r.authenticated) {
        if (logs(urt::log::Level::Debug))
            log(urt::log::Level::Debug, "Ignored an unauthenticated datagram from " + peer.toString());
        co_return Answer::Ignored;
    }
    co_return !datagram.empty() && datagram[0] == kCookieReply ? Answer::Cookie : Answer::Won;
}

Result<UdpSocket> openCandidate(const SocketAddress &peer)
{
    Result<UdpSocket> socket =
        UdpSocket::bind(peer.isV6() ? urt::net::unspecifiedAddressV6() : urt::net::unspecifiedAddressV4());
    if (!socket)
        return socket;
    if (Result<void> connected = socket->connect(peer); !connected)
        return connected.error();
    return socket;
}

} // namespace

urt::Async<Result<UdpSocket>> race_edge_handshakes(std::shared_ptr<ProxyContext> context, SocketAddress peer,
                                                   EdgeSelectionTimings timings)
{
    Result<UdpSocket> opened = openCandidate(peer);
    if (!opened)
        co_return opened.error();
    UdpSocket socket = std::move(*opened);
    if (peer.isV6())
        co_await sleepFor(timings.ipv6HeadStart);
    Result<SocketAddress> local = socket.localAddress();
    if (!local)
        co_return local.error();
    if (logs(urt::log::Level::Debug))
        log(urt::log::Level::Debug, "Start racer " + local->toString() + " ---> " + peer.toString());
    std::vector<std::uint8_t> datagram(kDatagramSize);
    std::vector<std::uint8_t> scratch(kDatagramSize);
    for (;;) { // one handshake cycle per pass
        std::vector<std::chrono::nanoseconds> waits = timings.responseWaits;
        bool cookie = false;
        while (!cookie) {
            wireguard::TunnelResult init = context->tunnel->formatHandshakeInitiation(datagram, true);
            if (init.action != wireguard::Action::WriteToNetwork)
                urt::fatal("Expected a formatted handshake packet");
            wireguard::writeReservedBytes(init.packet, context->routingId);
            Result<std::size_t> sent = co_await socket.send(init.packet);
            if (!sent)
                co_return sent.error();
            if (logs(urt::log::Level::Debug))
                log(urt::log::Level::Debug, "Sent handshake initiation to " + peer.toString());
            if (waits.empty())
                co_return IoError::ofKind(IoError::Kind::TimedOut);
            Timer timer = Timer::after(waits.back());
            waits.pop_back();
            for (;;) {
                // The receive is looked at first, so a datagram that is there
                // when the timer fires is taken.
                urt::rt::Fuse<UdpSocket::Recv> receive(socket.recv(datagram));
                auto ready = co_await urt::rt::select(receive, timer);
                if (ready.index() == 1)
                    break;
                Result<std::size_t> &n = std::get<0>(ready);
                if (!n)
                    co_return n.error();
                Result<Answer> answer =
                    co_await takeDatagram(*context, socket, std::span(datagram).first(n.value()), scratch, peer);
                if (!answer)
                    co_return answer.error();
                if (*answer == Answer::Won)
                    co_return std::move(socket);
                if (*answer == Answer::Cookie) {
                    co_await sleepFor(timings.cookieBackoff);
                    cookie = true;
                    break;
                }
            }
        }
    }
}

urt::Async<Result<UdpSocket>> select_edge(std::shared_ptr<ProxyContext> context, EdgeSelectionTimings timings)
{
    std::vector<std::uint16_t> ports = timings.ports;
    std::optional<IoError> lastError;
    while (!ports.empty()) {
        std::uint16_t port = ports.back();
        ports.pop_back();
        // IPv4 first in the list: it wins when both succeed at one wake-up.
        std::vector<urt::Async<Result<UdpSocket>>> candidates;
        candidates.push_back(race_edge_handshakes(context, SocketAddress(urt::net::IpAddress::v4(context->edgeV4.octets), port), timings));
        candidates.push_back(race_edge_handshakes(context, SocketAddress(urt::net::IpAddress::v6(context->edgeV6.octets), port), timings));
        auto race = urt::rt::raceOk(std::move(candidates));
        Result<UdpSocket> winner = co_await race;
        if (winner)
            co_return winner;
        lastError = winner.error();
    }
    co_return lastError ? *lastError : IoError::ofKind(IoError::Kind::TimedOut);
}

urt::Async<Result<UdpSocket>> select_edge_with_retries(std::shared_ptr<ProxyContext> context,
                                                       EdgeSelectionTimings timings)
{
    for (int attempt = 1;; ++attempt) {
        Result<UdpSocket> selected = co_await select_edge(context, timings);
        if (selected)
            co_return selected;
        if (attempt >= timings.attempts) {
            context->statusCallback.report(ProxyStatus::of(StatusCode::EdgeUnreachable));
            co_return selected.error();
        }
        co_await sleepFor(timings.retryPause);
    }
}

} // namespace ruzi_proxy
