#pragma once

#include "ZemvoMediaKey.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace ZemvoCore {

// Seals the self user's media frames of one call session (camera, screen
// and sound share one counter) under its own key. Each session picks a
// random key epoch, so a later session in the same call seals under a new
// key; each frame takes the next counter, and once the counter is spent
// nothing more is sealed, so no nonce is ever used twice.
//
// Threads: seal is called from the encoders' threads.
class ZemvoMediaFrameSealer
{
public:
    // The counter value that is never used; a sealer that reaches it stops.
    static constexpr uint64_t kSpentCounter = UINT64_MAX;

    ZemvoMediaFrameSealer(const MediaKeyBytes &callKey, const std::string &callId, const std::string &selfId);
    // A chosen epoch and first counter (tests: the counter's end).
    ZemvoMediaFrameSealer(const MediaKeyBytes &callKey, const std::string &callId, const std::string &selfId,
                          uint32_t epoch, uint64_t firstCounter);

    // False when the call key is unusable.
    bool isValid() const { return m_key.isValid(); }
    // The sealed frame; false when the key is unusable or the counter spent
    // (the frame must then not be sent at all).
    bool seal(uint16_t packetId, const uint8_t *data, size_t size, std::string *frame);

private:
    static uint32_t randomEpoch();

    const ZemvoMediaKey m_key;
    mutable std::mutex m_mutex;
    uint64_t m_next = 0; // guarded by m_mutex
};

} // namespace ZemvoCore
