/*
 * Opens media frames sender by sender and refuses those already seen. The epoch in a frame's
 * header picks the path: the sender's current epoch goes through its replay window and key, a
 * retired one is refused, and an unknown one is tried with a newly derived key. Sender state
 * changes only after a frame has opened.
 */
#include "ZemvoMediaFrameOpener.h"

namespace ZemvoCore {

ZemvoMediaFrameOpener::ZemvoMediaFrameOpener(const MediaKeyBytes &callKey, const std::string &callId)
    : m_callKey(callKey), m_callId(callId)
{
}

ZemvoMediaFrameOpener::Result ZemvoMediaFrameOpener::open(const std::string &senderId, uint16_t packetId,
                                                          const uint8_t *frame, size_t size,
                                                          std::vector<uint8_t> *plain)
{
    ZemvoMediaFrameHeader header;
    if (!ZemvoMediaFrameHeader::read(frame, size, &header) || header.version != ZemvoMediaFrameHeader::kVersion)
        return Result::Unopened;
    const auto found = m_senders.find(senderId);
    if (found == m_senders.end() || found->second.key->epoch() != header.epoch) {
        // Once epoch 2 has replaced epoch 1, a late frame of epoch 1 stops here; otherwise its key
        // would be derived again and could displace the current one.
        if (found != m_senders.end() && found->second.retiredEpochs.count(header.epoch))
            return Result::Replayed;
        return openNewEpoch(senderId, header, packetId, frame, size, plain);
    }
    Sender &sender = found->second;
    if (!sender.window.isFresh(header.counter))
        return Result::Replayed;
    if (!sender.key->open(header, packetId, frame, size, plain))
        return Result::Unopened;
    // Marked only after opening, so a frame that fails does not use up its counter.
    sender.window.mark(header.counter);
    return Result::Opened;
}

// A sender's first frame, or the first of a new session of it: its key is
// derived for the frame's epoch and kept only when the frame opens.
ZemvoMediaFrameOpener::Result ZemvoMediaFrameOpener::openNewEpoch(const std::string &senderId,
                                                                  const ZemvoMediaFrameHeader &header,
                                                                  uint16_t packetId, const uint8_t *frame,
                                                                  size_t size, std::vector<uint8_t> *plain)
{
    auto key = std::make_unique<ZemvoMediaKey>(m_callKey, m_callId, senderId, header.epoch);
    if (!key->open(header, packetId, frame, size, plain))
        return Result::Unopened;
    Sender &sender = m_senders[senderId];
    // A sender seen for the first time has no key yet, hence no epoch to retire.
    if (sender.key)
        sender.retiredEpochs.insert(sender.key->epoch());
    sender.key = std::move(key);
    // Counters are tracked per epoch: 7 seen under the old key does not block 7 under the new one.
    sender.window = ZemvoReplayWindow();
    sender.window.mark(header.counter);
    return Result::Opened;
}

} // namespace ZemvoCore
