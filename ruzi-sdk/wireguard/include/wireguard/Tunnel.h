#pragma once
// A WireGuard tunnel to one peer: the protocol engine without I/O. The caller
// moves the bytes (UDP to the peer, IP packets to its own stack), calls
// updateTimers regularly (every few hundred milliseconds) and gives the clock.
//
//   formatHandshakeInitiation(out, force)  a new initiation for the peer
//   encapsulate(ipPacket, out)             a transport message, or an
//                                          initiation when there is no session
//   decapsulate(source, datagram, out)     any datagram from the peer: an IP
//                                          packet for the caller, a message
//                                          to send back, or nothing; `received`
//                                          and `authenticated` say what it was
//   updateTimers(out)                      retries, rekeys and keepalives due
//
// Every output lands in the caller's buffer (TunnelResult::packet). All calls
// lock the tunnel, so several threads may share one. Keys are wiped with it.
#include "wireguard/Clock.h"
#include "wireguard/PublicKey.h"
#include "wireguard/StaticSecret.h"
#include "wireguard/TunnelResult.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace wireguard {

enum class LogLevel { Error, Warn, Info, Debug, Trace };
using Logger = std::function<void(LogLevel, std::string_view)>;

struct TunnelStats {
    // Wall-clock time of the last completed handshake, whole seconds since 1970.
    std::optional<std::chrono::seconds> lastHandshake;
    uint64_t txBytes = 0;  // transport messages sent, whole datagrams
    uint64_t rxBytes = 0;  // authenticated transport messages received
    float loss = 0;        // counters never seen in the current session, as a fraction
    std::optional<uint32_t> rttMs;  // initiation to response of the last handshake
};

struct TunnelConfig {
    StaticSecret privateKey;
    PublicKey peerPublicKey;
    std::optional<SecretBytes<32>> presharedKey;
    std::optional<uint16_t> persistentKeepalive;  // seconds
    uint32_t index = 0;                           // 24 bits: the high bits of every local session index
    std::shared_ptr<const Clock> clock;           // the system clock when null
    Logger logger;                                // may be empty
};

class Tunnel {
public:
    static constexpr std::size_t MaxOverhead = 32;  // header + tag, before padding

    // Null when the parameters are refused (an index above 24 bits, or a peer
    // key that gives no shared secret).
    static std::unique_ptr<Tunnel> create(TunnelConfig config);
    ~Tunnel();

    TunnelResult formatHandshakeInitiation(std::span<uint8_t> out, bool force);
    TunnelResult encapsulate(std::span<const uint8_t> packet, std::span<uint8_t> out);
    TunnelResult decapsulate(std::span<const uint8_t> source, std::span<const uint8_t> datagram, std::span<uint8_t> out);
    TunnelResult updateTimers(std::span<uint8_t> out);

    TunnelStats stats() const;
    uint32_t index() const;
    // The local index of the session used for sending, if any.
    std::optional<uint32_t> currentSessionIndex() const;
    // A responder under load answers initiations without a valid MAC2 with a
    // cookie reply instead of a response.
    void setUnderLoad(bool underLoad);

private:
    struct State;
    explicit Tunnel(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace wireguard
