// Handshake and session envelopes: the server-session key agreement and the
// sealing of every request part, answer and push-channel frame. Both roles
// use these functions, so the client and the server read one format.
#pragma once

#include "CoreBytes.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

namespace zcore {

constexpr uint8_t kEnvelopeVersion = 0x01;
constexpr uint8_t kKindHandshake = 0x48;  // "H"
constexpr uint8_t kKindReply = 0x52;      // "R"
constexpr uint8_t kKindSession = 0x53;    // "S"
constexpr uint8_t kClientToServer = 0x01;
constexpr uint8_t kServerToClient = 0x02;
constexpr std::size_t kPaddedPublicKey = 134;
constexpr std::size_t kNonceSize = 32;
constexpr std::size_t kSessionIdSize = 16;
// A serialised AES-256-GCM result adds the cipher id, the 12-byte IV and
// the 16-byte tag to its text.
constexpr std::size_t kGcmIvSize = 12;
constexpr std::size_t kGcmOverhead = 1 + kGcmIvSize + 16;
// Handshake envelope: version, kind, key id, client key, nonce, time.
constexpr std::size_t kHandshakeKeyIdOffset = 2;
constexpr std::size_t kHandshakeClientKeyOffset = 6;
constexpr std::size_t kHandshakeNonceOffset = kHandshakeClientKeyOffset + kPaddedPublicKey;  // 140
constexpr std::size_t kHandshakeTimeOffset = kHandshakeNonceOffset + kNonceSize;             // 172
constexpr std::size_t kHandshakeHeader = kHandshakeTimeOffset + 8;                           // 180
// Handshake reply: version and kind, then the sealed answer.
constexpr std::size_t kReplyHeader = 2;
// Session envelope: version, kind, direction, session id, sequence.
constexpr std::size_t kSessionDirectionOffset = 2;
constexpr std::size_t kSessionIdOffset = 3;
constexpr std::size_t kSessionSequenceOffset = kSessionIdOffset + kSessionIdSize;  // 19
constexpr std::size_t kSessionHeader = kSessionSequenceOffset + 8;                 // 27
constexpr uint64_t kClockSkewSeconds = 300;
constexpr uint64_t kNonceMemorySeconds = 600;
// Envelopes of one session reach the client by two roads, sealed answers to
// requests and push-channel frames, in one sequence. At sign-in the server
// seals the whole waiting backlog onto the channel at once, so an answer
// sealed after it may be opened while the channel is still that far behind:
// the window spans any such backlog, or the frames behind the answer would be
// refused as replays and their messages lost.
constexpr uint64_t kReplayWindowBits = uint64_t(1) << 20;

// The first 4 bytes of SHA-256 of a public key's pub_data, big-endian.
uint32_t serverKeyId(const Bytes &publicKey);
// pub_data padded with zeros to 134 bytes, and back. A P-521 pub_data (the
// identifier byte, then the 133-byte uncompressed point) is always exactly
// 134 bytes, so nothing is ever padded and the unpadded length is fixed;
// trailing zeros are part of the point and are never stripped.
Bytes padPublicKey(const Bytes &publicKey);
Bytes unpadPublicKey(const Bytes &padded);

// What one side of a handshake knows after sealing or opening it.
struct HandshakeState {
    Bytes clientNonce;
    Bytes clientPublic;   // pub_data of the client ephemeral key
    Bytes serverPublic;   // pub_data of the server static key
    Bytes sharedStatic;   // ECDH(client ephemeral, server static)
    Bytes requestKey;
    Bytes replyKey;
    OwnedEcKey clientEphemeral;  // client side only, until the session keys exist
};

// Client, in two steps for a request that must name its own handshake
// (the login's refresh proof): the ephemeral key, nonce and keys first,
// then the envelope.
bool prepareHandshake(const Bytes &serverPublic, HandshakeState &state);
Bytes sealPreparedHandshake(const HandshakeState &state, const Bytes &json, uint64_t now);
// Client: seals `json` to the server key; empty on failure.
Bytes sealHandshake(const Bytes &serverPublic, const Bytes &json, uint64_t now, HandshakeState &state);
bool openHandshakeReply(const HandshakeState &state, const Bytes &reply, Bytes &json);

// Remembers client nonces for the replay check of handshakes.
class NonceCache
{
public:
    // False when the nonce was seen within the memory time.
    bool remember(const Bytes &nonce, uint64_t now);

private:
    std::mutex m_mutex;
    std::map<Bytes, uint64_t> m_seen;
};

enum class HandshakeError { None, Malformed, UnknownKey, Stale, Replayed, DoesNotOpen };

// Server: opens a handshake sealed to `serverKey` (with its private part).
HandshakeError openHandshake(const ec_key *serverKey, const Bytes &envelope, uint64_t now, NonceCache &nonces,
                             HandshakeState &state, Bytes &json);
Bytes sealHandshakeReply(const HandshakeState &state, const Bytes &json);

struct SessionKeys {
    Bytes sessionId;
    Bytes clientToServer;
    Bytes serverToClient;
};

// s1 ‖ s2 through HKDF-SHA512; false when an input is missing.
bool deriveSessionKeys(const Bytes &sharedStatic, const Bytes &sharedEphemeral, const Bytes &clientNonce,
                       const Bytes &serverNonce, const Bytes &sessionId, SessionKeys &keys);

// Sequence numbers accepted so far: the highest and a bitmap of the window
// below it. The bitmap holds only the words from the lowest number still
// accepted up to the highest, so a short session keeps a few words.
class ReplayWindow
{
public:
    // True for a new number inside the window (and marks it).
    bool accept(uint64_t sequence);

private:
    uint64_t m_highest = 0;
    uint64_t m_firstWord = 0; // sequence / 64 of m_words.front()
    std::deque<uint64_t> m_words;
};

// One side of an established session. Not locked: the owner locks.
struct SessionChannel {
    SessionKeys keys;
    uint8_t ownDirection = kClientToServer;
    uint64_t nextSequence = 1;
    ReplayWindow received;
};

// Client: the session from a login reply's sid, snonce and server ephemeral
// key; wipes the client ephemeral key.
bool clientSessionFromReply(HandshakeState &state, const Bytes &sessionId, const Bytes &serverNonce,
                            const Bytes &serverEphemeral, SessionChannel &channel);
// Server: a fresh sid, snonce and ephemeral key for an opened handshake.
bool serverSessionFromHandshake(const HandshakeState &state, SessionChannel &channel, Bytes &serverNonce,
                                Bytes &serverEphemeral);

Bytes sealSession(SessionChannel &channel, const Bytes &plain);
// False for a tampered, replayed, reflected or foreign envelope.
bool openSession(SessionChannel &channel, const Bytes &envelope, Bytes &plain);

}
