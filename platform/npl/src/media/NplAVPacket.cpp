/*
 * Allocates media packets with their layout worked out up front and manages their shared lifetime.
 * Each create function gives a packet with one reference, or null for impossible sizes. PacketRef
 * takes over such a reference without adding one and releases it when it goes.
 */
#include "NplAVPacket.h"

#include <algorithm>

NPLAVPacket *NPLAVPacket::createI420(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto *packet = new NPLAVPacket;
    packet->kind = Kind::I420;
    packet->width = width;
    packet->height = height;
    // Odd sizes round up so the last column and row keep their colour. For 5x3 the chroma planes
    // are 3x2, the offsets 0, 15 and 21, and the total 27 bytes.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    packet->strides[0] = width;
    packet->strides[1] = packet->strides[2] = chromaWidth;
    packet->offsets[1] = size_t(width) * size_t(height);
    packet->offsets[2] = packet->offsets[1] + size_t(chromaWidth) * size_t(chromaHeight);
    packet->data.resize(packet->offsets[2] + size_t(chromaWidth) * size_t(chromaHeight));
    return packet;
}

NPLAVPacket *NPLAVPacket::createBGRA(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto *packet = new NPLAVPacket;
    packet->kind = Kind::BGRA;
    packet->width = width;
    packet->height = height;
    packet->strides[0] = width * 4;
    packet->data.resize(size_t(width) * size_t(height) * 4);
    return packet;
}

NPLAVPacket *NPLAVPacket::createAudio(int sampleRate, int channels, const int16_t *samples, int frames)
{
    if (sampleRate <= 0 || channels <= 0 || frames < 0)
        return nullptr;
    auto *packet = new NPLAVPacket;
    packet->kind = Kind::Audio;
    packet->sampleRate = sampleRate;
    packet->channels = channels;
    packet->frames = frames;
    const size_t bytes = size_t(frames) * size_t(channels) * sizeof(int16_t);
    packet->data.resize(bytes);
    // Without samples the packet keeps the zeros from resize, which is silence. Zero frames is
    // allowed.
    if (samples && bytes)
        std::copy_n(reinterpret_cast<const uint8_t *>(samples), bytes, packet->data.data());
    return packet;
}

NPLAVPacket *NPLAVPacket::retain()
{
    m_refs.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void NPLAVPacket::release()
{
    // Only the holder that takes the count from 1 to 0 deletes, after seeing the other holders'
    // writes.
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

namespace npl {

PacketRef &PacketRef::operator=(PacketRef &&other) noexcept
{
    // Moving onto itself would otherwise release the packet and lose the pointer.
    if (this != &other) {
        if (m_packet)
            m_packet->release();
        m_packet = other.m_packet;
        other.m_packet = nullptr;
    }
    return *this;
}

PacketRef::~PacketRef()
{
    if (m_packet)
        m_packet->release();
}

} // namespace npl
