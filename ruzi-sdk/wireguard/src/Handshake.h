#pragma once
// The Noise IKpsk2 handshake with one peer, in both roles, with the MAC1/MAC2
// fields and the cookie the peer may hand us. It knows nothing of time except
// what the caller passes in.
#include "Session.h"
#include "wireguard/Primitives.h"
#include "wireguard/PublicKey.h"
#include "wireguard/StaticSecret.h"
#include "wireguard/WireGuardError.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace wireguard {

class Handshake {
public:
    Handshake(const StaticSecret &mine, const PublicKey &peer, const std::optional<SecretBytes<32>> &psk);

    // Initiator: writes a new initiation (148 bytes) under the given local
    // index, replacing any initiation still waiting for its response.
    void formatInitiation(uint32_t localIndex, std::chrono::system_clock::time_point wall,
                          std::chrono::nanoseconds now, std::span<uint8_t, 148> out);
    bool awaitingResponse() const { return initiation_.has_value(); }
    std::optional<uint32_t> pendingIndex() const;
    std::chrono::nanoseconds initiationSentAt() const { return initiation_ ? initiation_->sentAt : std::chrono::nanoseconds(); }
    void abandon() { initiation_.reset(); }
    // Initiator: checks and consumes the response to the pending initiation.
    WireGuardError consumeResponse(std::span<const uint8_t> message, SessionKeys &keys);
    // Initiator: stores the cookie of a cookie reply to the pending initiation.
    WireGuardError consumeCookieReply(std::span<const uint8_t> message, std::chrono::nanoseconds now);

    // Responder: checks an initiation from the peer and, on success, writes
    // the response (92 bytes) under the given local index.
    WireGuardError respond(std::span<const uint8_t> initiation, uint32_t localIndex, std::chrono::nanoseconds now,
                           std::span<uint8_t, 92> out, SessionKeys &keys);

    // Checks MAC1 of a message addressed to us (initiation or response).
    bool mac1Valid(std::span<const uint8_t> message, std::size_t mac1Offset) const;
    const crypto::Hash &cookieKeyForReplies() const { return cookieKeyMine_; }
    const std::array<uint8_t, 32> &ownPublic() const { return ownPublic_; }

private:
    struct InitiationState {
        crypto::Key chainingKey;
        crypto::Hash hash;
        crypto::Key ephemeral;
        uint32_t localIndex;
        crypto::Mac mac1;
        std::chrono::nanoseconds sentAt;
    };
    struct Cookie {
        crypto::Mac value;
        std::chrono::nanoseconds receivedAt;
    };
    void writeMacs(std::span<uint8_t> message, std::size_t mac1Offset, std::chrono::nanoseconds now,
                   crypto::Mac *mac1Out);

    crypto::Key ownPrivate_;
    std::array<uint8_t, 32> ownPublic_;
    std::array<uint8_t, 32> peerPublic_;
    crypto::Key psk_;
    crypto::Key staticShared_;      // DH of the two static keys, computed once
    bool staticSharedValid_ = false;
    crypto::Hash mac1KeyPeer_;      // MACs of what we send
    crypto::Hash mac1KeyMine_;      // MACs of what we receive
    crypto::Hash cookieKeyPeer_;    // opens the peer's cookie replies
    crypto::Hash cookieKeyMine_;    // seals our cookie replies
    std::optional<InitiationState> initiation_;
    std::optional<Cookie> cookie_;
    std::array<uint8_t, 12> lastTimestamp_{};  // greatest initiation timestamp accepted
};

}  // namespace wireguard
