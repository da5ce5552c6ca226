/*
 * Fixes the wire layout and the protocol limits that the handshake code builds on, with byte-wise
 * little-endian helpers that work on unaligned buffers and any host byte order. Offsets count from
 * the start of the message, and the helpers do no bounds checks, so callers must know the buffer
 * is long enough.
 */
#pragma once
// Message types, sizes, field offsets and protocol constants.
#include <chrono>
#include <cstdint>
#include <cstring>

namespace wireguard::msg {

using namespace std::chrono_literals;

constexpr uint32_t TypeInitiation = 1;
constexpr uint32_t TypeResponse = 2;
constexpr uint32_t TypeCookieReply = 3;
constexpr uint32_t TypeData = 4;

// Each size is the last field's offset plus its length: 132 + 16, 76 + 16 and 32 + 32.
constexpr std::size_t InitiationSize = 148;
constexpr std::size_t ResponseSize = 92;
constexpr std::size_t CookieReplySize = 64;
constexpr std::size_t DataHeaderSize = 16;
constexpr std::size_t TagSize = 16;
// 16 + 16 = 32 bytes, a message whose sealed packet is empty.
constexpr std::size_t DataMinSize = DataHeaderSize + TagSize;

// Initiation: type, sender, ephemeral, sealed static, sealed timestamp, macs.
constexpr std::size_t InitSender = 4, InitEphemeral = 8, InitStatic = 40, InitTimestamp = 88, InitMac1 = 116,
                      InitMac2 = 132;
// Response: type, sender, receiver, ephemeral, sealed empty, macs.
constexpr std::size_t RespSender = 4, RespReceiver = 8, RespEphemeral = 12, RespEmpty = 44, RespMac1 = 60,
                      RespMac2 = 76;
// Cookie reply: type, receiver, nonce, sealed cookie.
constexpr std::size_t CookieReceiver = 4, CookieNonce = 8, CookieSealed = 32;
// Transport data: type, receiver, counter, sealed packet.
constexpr std::size_t DataReceiver = 4, DataCounter = 8;

// Rekeying falls due well before refusal, at 2^60 against 2^64 - 1 - 2^13 messages and 120 s
// against 180 s, which leaves room to replace a session still in use.
constexpr uint64_t RekeyAfterMessages = 1ull << 60;
constexpr uint64_t RejectAfterMessages = UINT64_MAX - (1ull << 13);
constexpr auto RekeyAfterTime = std::chrono::nanoseconds(120s);
constexpr auto RejectAfterTime = std::chrono::nanoseconds(180s);
constexpr auto RekeyAttemptTime = std::chrono::nanoseconds(90s);
constexpr auto RekeyTimeout = std::chrono::nanoseconds(5s);
constexpr auto KeepaliveTimeout = std::chrono::nanoseconds(10s);
constexpr auto CookieLifetime = std::chrono::nanoseconds(120s);
constexpr auto MaxJitter = std::chrono::nanoseconds(333ms);

// These bytes are hashed into keys on both sides, so changing one character stops handshakes with
// existing peers.
constexpr char Construction[] = "Noise_IKpsk2_25519_ChaChaPoly_BLAKE2s";
constexpr char Identifier[] = "WireGuard v1 zx2c4 Jason@zx2c4.com";
constexpr char LabelMac1[] = "mac1----";
constexpr char LabelCookie[] = "cookie--";

inline uint32_t readLe32(const uint8_t *p)
{
    // Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t readLe64(const uint8_t *p)
{
    return uint64_t(readLe32(p)) | uint64_t(readLe32(p + 4)) << 32;
}
inline void writeLe32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void writeLe64(uint8_t *p, uint64_t v)
{
    writeLe32(p, static_cast<uint32_t>(v));
    writeLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace wireguard::msg
