#pragma once
// What one engine call produced.
#include "wireguard/WireGuardError.h"

#include <cstdint>
#include <span>

namespace wireguard {

enum class Action {
    Done,             // nothing to send or deliver
    Error,            // see `error`
    WriteToNetwork,   // `packet` is a message for the peer
    WriteToTunnelV4,  // `packet` is a decapsulated IPv4 packet
    WriteToTunnelV6,  // `packet` is a decapsulated IPv6 packet
};

// What a datagram handed to decapsulate was.
enum class MessageKind { None, HandshakeInitiation, HandshakeResponse, CookieReply, TransportData, Keepalive, Unknown };

struct TunnelResult {
    Action action = Action::Done;
    std::span<uint8_t> packet;  // within the caller's output buffer
    WireGuardError error = WireGuardError::None;
    MessageKind received = MessageKind::None;
    // The datagram passed its checks (MAC1 and AEAD, or the session's AEAD).
    bool authenticated = false;
};

}  // namespace wireguard
