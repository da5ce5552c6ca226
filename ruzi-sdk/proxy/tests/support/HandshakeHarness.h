#pragma once
// A stand-in for the proxy loop in handshake tests: accepts on 127.0.0.1,
// runs handle_proxy_client for every client on its own runtime thread, and
// then plays the tunnel's part directly: connects to the destination,
// answers the client with send_connect_reply, forwards the early data and
// copies both ways (with half-closes); for a UDP association it relays one
// SOCKS5 datagram (IPv4 destination) and its answer. Each handshake's outcome
// is recorded as text.
#include "TestSupport.h"
#include "connector/ConnectReply.h"
#include "connector/ProxyConnector.h"
#include "net/tcp/TcpListener.h"
#include "rt/Fuse.h"
#include "rt/Join.h"
#include "rt/Select.h"
#include "signal/Signal.h"

#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace ruzi::test {

class HandshakeHarness {
public:
    // With credentials, every client must give them, as with the started proxy.
    explicit HandshakeHarness(proxy::doh::ResolverSettings resolver,
                              proxy::connector::SharedCredentials credentials = nullptr)
        : m_resolver(std::move(resolver)), m_credentials(std::move(credentials))
    {
        m_listener.emplace(std::move(*urt::net::tcp::TcpListener::bind(*urt::net::SocketAddress::parse("127.0.0.1:0"))));
        m_port = m_listener->localAddress()->port();
        m_thread = std::thread([this] { urt::test::runOnRuntime(serve(), "RUZI PROXY"); });
    }
    ~HandshakeHarness()
    {
        m_stop.raise();
        m_thread.join();
    }

    std::uint16_t port() const { return m_port; }
    std::vector<std::string> outcomes() const
    {
        std::lock_guard lock(m_lock);
        return m_outcomes;
    }
    // Waits (bounded) until `n` handshakes have ended.
    std::vector<std::string> waitForOutcomes(std::size_t n) const
    {
        for (int i = 0; i < 1000 && outcomes().size() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return outcomes();
    }

private:
    using Stream = urt::net::tcp::TcpStream;

    void record(std::string text)
    {
        std::lock_guard lock(m_lock);
        m_outcomes.push_back(std::move(text));
    }

    static urt::Async<void> pump(Stream from, Stream to)
    {
        std::vector<std::uint8_t> buffer(16384);
        for (;;) {
            urt::Result<std::size_t> n = co_await from.read(buffer);
            if (!n || n.value() == 0)
                break;
            if (!co_await proxy::write_all(to, std::span(buffer).first(n.value())))
                break;
        }
        ::shutdown(to.socket().handle().fd, SHUT_WR);
    }

    static proxy::ConnectOutcome outcomeOf(const urt::IoError &e)
    {
        return e.kind() == urt::IoError::Kind::ConnectionRefused ? proxy::ConnectOutcome::Refused
                                                                 : proxy::ConnectOutcome::Failed;
    }

    static urt::Async<void> carryTcp(proxy::ProxyConnection::Tcp tcp)
    {
        urt::Result<Stream> remote = co_await Stream::connect(tcp.destination);
        if (!remote) {
            (void)co_await proxy::send_connect_reply(tcp.stream, tcp.protocol, outcomeOf(remote.error()));
            co_return;
        }
        if (!co_await proxy::send_connect_reply(tcp.stream, tcp.protocol, proxy::ConnectOutcome::Succeeded))
            co_return;
        if (!co_await proxy::write_all(*remote, tcp.earlyData))
            co_return;
        auto both = urt::rt::join(pump(tcp.stream.share(), remote->share()), pump(remote->share(), tcp.stream.share()));
        co_await both;
    }

    static urt::Async<void> relayUdp(proxy::ProxyConnection::Udp udp)
    {
        const std::uint8_t *d = udp.datagram.data();
        if (udp.length < 10 || d[3] != 0x01)
            co_return;
        urt::net::SocketAddress destination(urt::net::IpAddress::v4({d[4], d[5], d[6], d[7]}),
                                            static_cast<std::uint16_t>(d[8] << 8 | d[9]));
        urt::Result<urt::net::udp::UdpSocket> out =
            urt::net::udp::UdpSocket::bind(*urt::net::SocketAddress::parse("127.0.0.1:0"));
        if (!out || !out->connect(destination))
            co_return;
        (void)co_await out->send(std::span(udp.datagram).subspan(10, udp.length - 10));
        std::vector<std::uint8_t> answer(65535);
        std::copy(d, d + 10, answer.begin());
        urt::Result<std::size_t> n = co_await out->recv(std::span(answer).subspan(10));
        if (n)
            (void)co_await udp.relay.send(std::span(answer).first(10 + n.value()));
        // Keeps the association until the client closes its TCP connection.
        std::uint8_t byte;
        (void)co_await udp.stream.read(std::span(&byte, 1));
    }

    urt::Async<void> client(Stream stream, urt::net::SocketAddress address)
    {
        urt::Result<proxy::ProxyConnection> r = co_await proxy::handle_proxy_client(stream.share(), address, m_resolver,
                                                                                m_credentials);
        if (!r) {
            record("error: " + r.error().message());
            co_return;
        }
        if (auto *tcp = std::get_if<proxy::ProxyConnection::Tcp>(&r->kind)) {
            record("tcp " + tcp->destination.toString() + " early " + std::to_string(tcp->earlyData.size()));
            co_await carryTcp(std::move(*tcp));
        } else {
            auto &udp = std::get<proxy::ProxyConnection::Udp>(r->kind);
            record("udp " + std::to_string(udp.length));
            co_await relayUdp(std::move(udp));
        }
    }

    urt::Async<void> serve()
    {
        std::vector<urt::rt::JoinHandle<urt::Unit>> clients;
        urt::rt::Fuse<urt::signal::Signal::Wait> stop(m_stop.wait());
        for (;;) {
            urt::rt::Fuse<urt::net::tcp::TcpListener::Accept> accept(m_listener->accept());
            auto ready = co_await urt::rt::select(stop, accept);
            if (ready.index() == 0)
                break;
            auto &accepted = std::get<1>(ready);
            if (accepted)
                clients.push_back(urt::rt::spawn(client(std::move(accepted->first), accepted->second)));
        }
        for (auto &c : clients)
            std::move(c).cancel();
        m_listener.reset();
    }

    proxy::doh::ResolverSettings m_resolver;
    proxy::connector::SharedCredentials m_credentials;
    std::optional<urt::net::tcp::TcpListener> m_listener;
    std::uint16_t m_port = 0;
    urt::signal::Signal m_stop = urt::signal::Signal::create();
    mutable std::mutex m_lock;
    std::vector<std::string> m_outcomes; // guarded by m_lock
    std::thread m_thread;
};

} // namespace ruzi::test
