// The stream format of a connection, shared by the library and the test
// hub. After TCP (and TLS or SOCKS, when used) the client writes the
// 4-byte hello "NPL1" and the hub answers with the same. Then each side
// writes frames: a 9-byte header (type, channel, packet id, payload
// length; big-endian) and the payload. A packet frame carries one packet;
// a close frame carries a 4-byte reason and ends the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace npl {

inline constexpr std::string_view kHello{"NPL1", 4};
inline constexpr size_t kFrameHeaderSize = 9;
inline constexpr uint32_t kMaxFramePayload = 16u << 20;
// The channel of media packets (NPL_MEDIA_CHANNEL of NPLMedia.h).
inline constexpr uint16_t kMediaChannel = 1;

enum class FrameType : uint8_t { Packet = 0, Close = 1 };

struct Frame
{
    FrameType type = FrameType::Packet;
    uint16_t channel = 0;
    uint16_t id = 0;
    std::string payload;
};

std::string encodePacketFrame(uint16_t channel, uint16_t id, const void *data, size_t size);
std::string encodeCloseFrame(int32_t reason);
// The reason a close frame carries; NPL_CLOSE_PEER when it carries none.
int32_t closeReason(const Frame &frame);

// Media the hub relays (channel 1) names its sender: one length byte, the
// sender's id, then the media packet as the sender sent it.
std::string encodeRelayedMedia(const std::string &sender, const void *data, size_t size);
// False when the payload is too short for the length it gives.
bool decodeRelayedMedia(const void *payload, size_t size, std::string *sender, const uint8_t **media,
                        size_t *mediaSize);

// Cuts frames out of a byte stream as it arrives.
class FrameReader
{
public:
    enum class Result { NeedMore, Ready, Bad };

    void append(const void *data, size_t size) { m_buffer.append(static_cast<const char *>(data), size); }
    // Bad for an unknown type or a payload over kMaxFramePayload.
    Result next(Frame *frame);

private:
    std::string m_buffer;
    size_t m_offset = 0;
};

} // namespace npl
