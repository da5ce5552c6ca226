// One media packet: an I420 picture (three planes, even-rounded chroma),
// BGRA pixels (one plane) or interleaved 16-bit sound. Shared between the
// nodes it passes through by an atomic count; the last release frees it.
#pragma once

#include "npl/NPLMedia.h"

#include "NplMediaCount.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct NPLAVPacket
{
    enum class Kind { I420, BGRA, Audio };

    static NPLAVPacket *createI420(int width, int height);
    static NPLAVPacket *createBGRA(int width, int height);
    static NPLAVPacket *createAudio(int sampleRate, int channels, const int16_t *samples, int frames);

    NPLAVPacket *retain();
    void release();

    Kind kind = Kind::I420;
    int width = 0;
    int height = 0;
    // Offsets into data and row byte counts of each plane (one for BGRA).
    size_t offsets[3] = {0, 0, 0};
    int strides[3] = {0, 0, 0};
    int sampleRate = 0;
    int channels = 0;
    int frames = 0;
    std::vector<uint8_t> data;

    uint8_t *plane(int i) { return data.data() + offsets[i]; }
    const uint8_t *plane(int i) const { return data.data() + offsets[i]; }

private:
    NPLAVPacket() = default;
    ~NPLAVPacket() = default;

    std::atomic<int> m_refs{1};
    npl::MediaCounted m_counted;
};

namespace npl {

// Holds one reference for as long as it lives.
class PacketRef
{
public:
    explicit PacketRef(NPLAVPacket *packet = nullptr) : m_packet(packet) {}
    PacketRef(PacketRef &&other) noexcept : m_packet(other.m_packet) { other.m_packet = nullptr; }
    PacketRef &operator=(PacketRef &&other) noexcept;
    PacketRef(const PacketRef &) = delete;
    PacketRef &operator=(const PacketRef &) = delete;
    ~PacketRef();

    NPLAVPacket *get() const { return m_packet; }
    NPLAVPacket *operator->() const { return m_packet; }
    explicit operator bool() const { return m_packet != nullptr; }

private:
    NPLAVPacket *m_packet;
};

} // namespace npl
