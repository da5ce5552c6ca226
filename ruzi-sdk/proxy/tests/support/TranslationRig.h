#pragma once
// Plays the tunnel connection's tasks around the stack and the translation on
// a real runtime thread, with a TUN descriptor in place of WireGuard: the
// stack's packets are written to the TUN by its link output and what the
// TUN holds is read and handed to the Nat in batches, both on the runtime
// thread. A loopback listener stands for the local proxy: every
// client it accepts is connected, without a handshake, to the destination set
// at that moment.
#include "net/SocketAddress.h"
#include "rt/MicroRT.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace proxy::test {

struct RigState;

class TranslationRig {
public:
    TranslationRig(int tunFd, const urt::net::IpAddress &v4, const urt::net::IpAddress &v6,
                   std::size_t bufferSize = 65536);
    ~TranslationRig();
    TranslationRig(const TranslationRig &) = delete;

    bool ok() const { return port_ != 0; }
    // Loopback port of the stand-in proxy.
    uint16_t port() const { return port_; }
    void setDestination(const urt::net::SocketAddress &destination);

    // A relay socket connected to `client`, announced to the Nat and pumping
    // the client's SOCKS5 datagrams into the tunnel. Returns its address.
    urt::net::SocketAddress addUdpAssociation(const urt::net::SocketAddress &client);
    // The association's control connection ended.
    void endUdpAssociation(const urt::net::SocketAddress &client);
    // Hands one batch to the Nat as if it came from the tunnel.
    void deliver(std::vector<uint8_t> batch);
    // Runs `fn` on the runtime thread and waits for it.
    void onRuntime(std::function<void(RigState &)> fn);

    uint64_t resetsSent() const;
    std::size_t natTcpClients();
    std::size_t stackConnections();
    std::size_t udpAssociations();

private:
    std::unique_ptr<RigState> state_;
    std::optional<urt::rt::MicroRT> runtime_;
    std::optional<urt::rt::RuntimeThread> thread_;
    uint16_t port_ = 0;
};

}  // namespace proxy::test
