#pragma once

#include <zemvocore/ZemvoSecretString.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZemvoCore {

// Bytes that hold key material; wiped before they go back to the heap.
using MediaKeyBytes = std::vector<uint8_t, zemvo::WipingAllocator<uint8_t>>;

// A sealed media frame, as the hub relays it:
//   version (1 byte) | key epoch (4, big-endian) | counter (8, big-endian)
//   | AES-256-GCM ciphertext of the frame | tag (16)
// The 13 header bytes and the packet id (2, big-endian) are the associated
// data; the nonce is the sender tag (4 bytes, from the sender's id) and
// the counter.
struct ZemvoMediaFrameHeader
{
    static constexpr uint8_t kVersion = 1;
    static constexpr size_t kSize = 13;
    static constexpr size_t kTagSize = 16;

    uint8_t version = kVersion;
    uint32_t epoch = 0;
    uint64_t counter = 0;

    void write(uint8_t *out) const;
    // False when the frame is too short to hold a header and a tag.
    static bool read(const uint8_t *frame, size_t size, ZemvoMediaFrameHeader *header);
};

// One sender's media key in one call: HKDF-SHA-256 of the call key, bound
// to the call id, the sender's participant id (server ID hash) and the
// sender's key epoch. Each sender seals with its own key, so keys (and
// nonces) differ per direction.
class ZemvoMediaKey
{
public:
    // Call keys shorter than this are refused.
    static constexpr size_t kMinCallKeySize = 16;

    ZemvoMediaKey(const MediaKeyBytes &callKey, const std::string &callId, const std::string &senderId,
                  uint32_t epoch);
    ZemvoMediaKey(const ZemvoMediaKey &) = delete;
    ZemvoMediaKey &operator=(const ZemvoMediaKey &) = delete;

    // False when the call key was too short or the derivation failed.
    bool isValid() const { return !m_key.empty(); }
    uint32_t epoch() const { return m_epoch; }
    // header, then the sealed frame, into *frame.
    bool seal(uint64_t counter, uint16_t packetId, const uint8_t *plain, size_t size, std::string *frame) const;
    // The plain frame of a sealed one whose header was read as `header`;
    // false (and *plain untouched) when it does not open.
    bool open(const ZemvoMediaFrameHeader &header, uint16_t packetId, const uint8_t *frame, size_t size,
              std::vector<uint8_t> *plain) const;

private:
    std::array<uint8_t, 12> nonce(uint64_t counter) const;

    MediaKeyBytes m_key;
    std::array<uint8_t, 4> m_senderTag{};
    uint32_t m_epoch = 0;
};

} // namespace ZemvoCore
