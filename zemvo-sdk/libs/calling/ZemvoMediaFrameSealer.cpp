/*
 * Takes the next counter for a frame, then has the sender's key encrypt the frame under it. Only
 * the counter step runs under the mutex. The encryption runs outside it on a const key, so threads
 * that seal at once wait for each other only briefly.
 */
#include "ZemvoMediaFrameSealer.h"

#include <openssl/rand.h>

namespace ZemvoCore {

ZemvoMediaFrameSealer::ZemvoMediaFrameSealer(const MediaKeyBytes &callKey, const std::string &callId,
                                             const std::string &selfId)
    : ZemvoMediaFrameSealer(callKey, callId, selfId, randomEpoch(), 0)
{
}

ZemvoMediaFrameSealer::ZemvoMediaFrameSealer(const MediaKeyBytes &callKey, const std::string &callId,
                                             const std::string &selfId, uint32_t epoch, uint64_t firstCounter)
    : m_key(callKey, callId, selfId, epoch), m_next(firstCounter)
{
}

uint32_t ZemvoMediaFrameSealer::randomEpoch()
{
    uint8_t bytes[4] = {};
    if (RAND_bytes(bytes, sizeof(bytes)) != 1)
        return 0; // still a valid epoch; only its freshness suffers
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

bool ZemvoMediaFrameSealer::seal(uint16_t packetId, const uint8_t *data, size_t size, std::string *frame)
{
    uint64_t counter = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Tested before the increment, so kSpentCounter - 1 is the last value handed out and
        // m_next never wraps to 0, which would repeat a nonce.
        if (m_next == kSpentCounter)
            return false;
        counter = m_next++;
    }
    return m_key.seal(counter, packetId, data, size, frame);
}

} // namespace ZemvoCore
