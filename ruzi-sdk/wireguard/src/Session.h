#pragma once
// One set of transport keys: the counter of what we send, the replay window
// of what we receive, and the two indexes that name the session on the wire.
#include "ReplayWindow.h"
#include "wireguard/ChaChaPoly.h"
#include "wireguard/WireGuardError.h"

#include <chrono>
#include <cstdint>
#include <span>

namespace wireguard {

struct SessionKeys {
    uint32_t localIndex = 0;
    uint32_t remoteIndex = 0;
    SecretBytes<32> sendKey;
    SecretBytes<32> receiveKey;
    bool initiator = false;
};

class Session {
public:
    Session(const SessionKeys &keys, std::chrono::nanoseconds established);

    uint32_t localIndex() const { return localIndex_; }
    bool initiator() const { return initiator_; }
    std::chrono::nanoseconds established() const { return established_; }
    uint64_t sendCounter() const { return sendCounter_; }
    const ReplayWindow &window() const { return window_; }

    // Writes a transport message for the packet (padded to a multiple of 16)
    // into out; the message length, or 0 when out is too small.
    std::size_t seal(std::span<const uint8_t> packet, std::span<uint8_t> out);
    // Opens a transport message addressed to this session into out; the
    // plain length (with padding), or an error.
    WireGuardError open(std::span<const uint8_t> message, std::span<uint8_t> out, std::size_t &plainSize);

private:
    uint32_t localIndex_;
    uint32_t remoteIndex_;
    bool initiator_;
    std::chrono::nanoseconds established_;
    ChaChaPoly sender_;
    ChaChaPoly receiver_;
    uint64_t sendCounter_ = 0;
    ReplayWindow window_;
};

}  // namespace wireguard
