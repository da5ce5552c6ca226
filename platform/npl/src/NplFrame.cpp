#include "npl/NplFrame.h"

#include "npl/NPL.h"

#include <algorithm>

namespace npl {

namespace {

std::string header(FrameType type, uint16_t channel, uint16_t id, uint32_t length)
{
    const unsigned char h[kFrameHeaderSize] = {
        static_cast<unsigned char>(type),           static_cast<unsigned char>(channel >> 8),
        static_cast<unsigned char>(channel),        static_cast<unsigned char>(id >> 8),
        static_cast<unsigned char>(id),             static_cast<unsigned char>(length >> 24),
        static_cast<unsigned char>(length >> 16),   static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length)};
    return std::string(reinterpret_cast<const char *>(h), sizeof h);
}

} // namespace

std::string encodePacketFrame(uint16_t channel, uint16_t id, const void *data, size_t size)
{
    std::string frame = header(FrameType::Packet, channel, id, uint32_t(size));
    frame.append(static_cast<const char *>(data), size);
    return frame;
}

std::string encodeRelayedMedia(const std::string &sender, const void *data, size_t size)
{
    const size_t length = std::min<size_t>(sender.size(), 255);
    std::string payload(1, char(length));
    payload.append(sender, 0, length);
    payload.append(static_cast<const char *>(data), size);
    return payload;
}

bool decodeRelayedMedia(const void *payload, size_t size, std::string *sender, const uint8_t **media,
                        size_t *mediaSize)
{
    const auto *bytes = static_cast<const uint8_t *>(payload);
    if (!bytes || size < 1 || size < 1 + size_t(bytes[0]))
        return false;
    const size_t length = bytes[0];
    sender->assign(reinterpret_cast<const char *>(bytes + 1), length);
    *media = bytes + 1 + length;
    *mediaSize = size - 1 - length;
    return true;
}

std::string encodeCloseFrame(int32_t reason)
{
    const uint32_t r = uint32_t(reason);
    std::string frame = header(FrameType::Close, 0, 0, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(char((r >> shift) & 0xff));
    return frame;
}

int32_t closeReason(const Frame &frame)
{
    if (frame.payload.size() != 4)
        return NPL_CLOSE_PEER;
    uint32_t r = 0;
    for (unsigned char c : frame.payload)
        r = (r << 8) | c;
    return int32_t(r);
}

FrameReader::Result FrameReader::next(Frame *frame)
{
    const size_t available = m_buffer.size() - m_offset;
    if (available < kFrameHeaderSize)
        return Result::NeedMore;
    const auto *h = reinterpret_cast<const unsigned char *>(m_buffer.data() + m_offset);
    if (h[0] > uint8_t(FrameType::Close))
        return Result::Bad;
    const uint32_t length = uint32_t(h[5]) << 24 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 8 | h[8];
    if (length > kMaxFramePayload)
        return Result::Bad;
    if (available < kFrameHeaderSize + length)
        return Result::NeedMore;
    frame->type = FrameType(h[0]);
    frame->channel = uint16_t(h[1] << 8 | h[2]);
    frame->id = uint16_t(h[3] << 8 | h[4]);
    frame->payload.assign(m_buffer, m_offset + kFrameHeaderSize, length);
    m_offset += kFrameHeaderSize + length;
    if (m_offset == m_buffer.size() || m_offset > (64u << 10)) {
        m_buffer.erase(0, m_offset);
        m_offset = 0;
    }
    return Result::Ready;
}

} // namespace npl
