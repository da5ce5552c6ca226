#pragma once
// The tunnel-side translation state of one edge connection, owned by the
// decapsulation task. TCP segments from the tunnel are fed to the user-space
// stack and what the stack sockets receive goes to the local clients; UDP
// packets become SOCKS5 relay datagrams for the association of their port.
// Runs on the proxy thread; the stack's lock is never held across a
// suspension.
#include "net/SocketAddress.h"
#include "packet/IpPacket.h"
#include "rt/Async.h"
#include "stack/NetStack.h"
#include "translate/ProxyChannels.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace ruzi_proxy::nat {

class Nat {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // An association that delivers nothing for this long is removed.
    static constexpr std::chrono::seconds kUdpIdleTimeout{300};

    Nat(std::shared_ptr<proxy::NetStack> stack, proxy::NewSocketReceiver newSockets,
        Clock clock = &std::chrono::steady_clock::now);
    // Resets every TCP client still carried: its transfer is cut short.
    ~Nat();
    Nat(const Nat &) = delete;

    // Takes every announced client without waiting.
    void registerNewSockets();
    // One batch of concatenated IP packets from the tunnel (at most 131,070
    // bytes); UDP packets are rewritten in place.
    urt::Async<void> deliverPackets(std::span<uint8_t> batch);

    std::size_t tcpClientCount() const { return tcpClients_->size(); }
    std::size_t udpRelayCount() const { return udpRelays_.size(); }

private:
    struct UdpRelay {
        proxy::UdpSocket socket;
        urt::net::SocketAddress client;
        std::chrono::steady_clock::time_point lastUsed;
    };

    void register_(proxy::NewSocket announced);
    void registerUdp(proxy::UdpSocket socket);
    void removeIdleRelays();
    urt::Async<void> deliverUdp(std::span<uint8_t> bytes, const proxy::packet::IpPacket &packet);
    void deliverTcp(std::span<const uint8_t> bytes, const proxy::packet::IpPacket &packet,
                    std::vector<proxy::ConnectionKey> &touched);
    void endConnection(const proxy::ConnectionKey &key);

    std::shared_ptr<proxy::ClientMap> tcpClients_;
    std::unordered_map<uint16_t, UdpRelay> udpRelays_;
    std::shared_ptr<proxy::NetStack> stack_;
    proxy::NewSocketReceiver newSockets_;
    Clock clock_;
};

}  // namespace ruzi_proxy::nat
