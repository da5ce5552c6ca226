#pragma once

#include "ZemvoMediaKey.h"
#include "ZemvoReplayWindow.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ZemvoCore {

// Opens the media frames the other members of one call seal, per sender
// (server ID hash): each sender's key of its current epoch, the counters
// it already used, and the epochs it left behind. A sender is remembered
// only once a frame of it opened, so frames that fail cost nothing but
// the attempt. Epochs a sender left (an earlier session of it in this
// call) stay refused, so their frames cannot be played again.
//
// Threads: one caller at a time (the hub layer's receive thread).
class ZemvoMediaFrameOpener
{
public:
    enum class Result { Opened, Unopened, Replayed };

    ZemvoMediaFrameOpener(const MediaKeyBytes &callKey, const std::string &callId);

    // The plain frame in *plain when Opened; *plain is untouched otherwise.
    Result open(const std::string &senderId, uint16_t packetId, const uint8_t *frame, size_t size,
                std::vector<uint8_t> *plain);

private:
    struct Sender
    {
        std::unique_ptr<ZemvoMediaKey> key;
        ZemvoReplayWindow window;
        std::set<uint32_t> retiredEpochs;
    };

    Result openNewEpoch(const std::string &senderId, const ZemvoMediaFrameHeader &header, uint16_t packetId,
                        const uint8_t *frame, size_t size, std::vector<uint8_t> *plain);

    const MediaKeyBytes m_callKey;
    const std::string m_callId;
    std::map<std::string, Sender> m_senders;
};

} // namespace ZemvoCore
