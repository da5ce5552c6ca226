#pragma once
// The user-space TCP/IP stack of one tunnel connection: lwIP driven from the
// proxy thread (see docs/tunnel-netstack.md). One Ethernet interface over the
// virtual device carries the tunnel's IPv4 (/32) and IPv6 (/128) addresses;
// both default routes point at those own addresses, so every destination is
// resolved through the virtual peer.
//
// lwIP keeps its state in process-wide globals, so every stack shares one
// lock: lock() before any member call, and never hold it across a suspension
// point. Members documented "locked" expect it held.
#include "net/SocketAddress.h"
#include "rt/Result.h"
#include "signal/Signal.h"
#include "stack/ConnectionKey.h"
#include "stack/SocketSet.h"
#include "stack/VirtualDevice.h"

#include <lwip/netif.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace proxy {

class NetStack {
public:
    using PortHandles = std::unordered_map<ConnectionKey, SocketHandle, ConnectionKeyHash>;
    using WakerFactory = std::function<std::unique_ptr<SocketWaker>(SocketHandle)>;

    static std::shared_ptr<NetStack> create(const urt::net::IpAddress &ipv4, const urt::net::IpAddress &ipv6,
                                            urt::signal::Signal wake);
    ~NetStack();
    NetStack(const NetStack &) = delete;
    NetStack &operator=(const NetStack &) = delete;

    std::unique_lock<std::mutex> lock() const;

    // Locked. Feeds the receive queue to the stack and runs its due timers;
    // returns whether any socket's readiness changed.
    bool poll();
    // Locked. Milliseconds until the stack next needs a poll (0: now), or
    // nullopt when it has no timer at all.
    std::optional<std::chrono::milliseconds> nextPollDelay() const;

    // Takes the lock. Creates a socket of bufferSize bytes each way, connects
    // it from key.localPort to key.remote, then (still locked) calls
    // registerClient, adds the socket with one extra reference for the waker
    // that makeWaker builds, records the key and polls (which sends the SYN).
    // A refused connect calls nothing and returns the stack's error.
    urt::Result<SocketHandle> openTcp(const ConnectionKey &key, std::size_t bufferSize,
                                      const WakerFactory &makeWaker, const std::function<void()> &registerClient);
    // Locked. Aborts the socket (a reset goes out), forgets the key when it
    // still names this handle, drops the key's reference and prunes.
    void closeTcp(const ConnectionKey &key, SocketHandle handle);

    VirtualDevice &device() { return device_; }
    SocketSet &sockets() { return sockets_; }
    PortHandles &portHandles() { return portHandles_; }
    // A buffer for moving client bytes into the stack, which copies them.
    std::span<uint8_t> scratch() { return scratch_; }
    const urt::net::IpAddress &ipv4() const { return ipv4_; }
    const urt::net::IpAddress &ipv6() const { return ipv6_; }

private:
    NetStack(const urt::net::IpAddress &ipv4, const urt::net::IpAddress &ipv6, urt::signal::Signal wake);
    void addInterface();
    void ensureIpv6Router();
    void feed(const Frame &frame);
    static signed char initInterface(netif *interface);
    static signed char linkOutput(netif *interface, pbuf *p);

    urt::net::IpAddress ipv4_;
    urt::net::IpAddress ipv6_;
    VirtualDevice device_;
    netif interface_{};
    SocketSet sockets_;
    PortHandles portHandles_;
    std::vector<uint8_t> scratch_;
};

}  // namespace proxy
