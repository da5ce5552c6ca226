/*
 * Runs the key agreement and the sealing for both ends of a connection. In a handshake,
 * sealPreparedHandshake, openHandshake, sealHandshakeReply and openHandshakeReply follow one
 * another, and both ends fill a HandshakeState with the same static secret and keys.
 * serverSessionFromHandshake and clientSessionFromReply then mix in a second, ephemeral secret and
 * fill a SessionChannel, which sealSession and openSession work on from there. Headers travel in
 * clear but are bound to the ciphertext as associated data, so both ends must build them byte for
 * byte alike.
 */
#include "Envelope.h"

#include <algorithm>

namespace zcore {

namespace {

const std::string_view kHandshakeInfo = "zemvo handshake v1";
const std::string_view kSessionInfo = "zemvo session v1";

void putU64(Bytes &out, uint64_t value)
{
    // Highest byte first: 258 becomes 00 00 00 00 00 00 01 02, the order getU64 reads back.
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

uint64_t getU64(const uint8_t *p)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | p[i];
    return value;
}

void append(Bytes &out, const Bytes &more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// Does no bounds check of its own: callers test the size first, or the range would run past the
// end of the input.
Bytes slice(const Bytes &in, std::size_t start, std::size_t length)
{
    return Bytes(in.begin() + static_cast<std::ptrdiff_t>(start),
                 in.begin() + static_cast<std::ptrdiff_t>(start + length));
}

ec_key *importPublic(const Bytes &pub)
{
    OwnedBuffer b(newBuffer(pub));
    return b ? engine().ec_key_import(b.get(), false) : nullptr;
}

Bytes sharedSecret(const ec_key *local, const ec_key *peer)
{
    OwnedBuffer s(engine().gen_shared_secret(local, peer));
    return bytesOf(s.get());
}

// kReq ‖ kReply from the static shared secret.
bool deriveHandshakeKeys(HandshakeState &state)
{
    // The client nonce is the salt and both public keys enter the info, so the keys belong to this
    // one handshake. Client and server must append in the same order to reach the same 64 bytes.
    Bytes info = bytesOf(kHandshakeInfo);
    append(info, state.clientPublic);
    append(info, state.serverPublic);
    Bytes okm = hkdfSha512(state.sharedStatic, state.clientNonce, info, 64);
    if (okm.size() != 64)
        return false;
    // Bytes 0 to 31 seal the request and bytes 32 to 63 the reply, so the two directions use
    // separate keys.
    state.requestKey = slice(okm, 0, 32);
    state.replyKey = slice(okm, 32, 32);
    return true;
}

Bytes sessionIv(uint8_t direction, uint64_t sequence)
{
    // Four bytes plus the 8-byte sequence make the 12 of kGcmIvSize. Direction 1 with sequence 258
    // gives 00 00 00 01, then 00 00 00 00 00 00 01 02.
    Bytes iv{0, 0, 0, direction};
    putU64(iv, sequence);
    return iv;
}

}

uint32_t serverKeyId(const Bytes &publicKey)
{
    Bytes h = sha256(publicKey);
    if (h.size() < 4)
        return 0;
    return uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3];
}

Bytes padPublicKey(const Bytes &publicKey)
{
    if (publicKey.empty() || publicKey.size() > kPaddedPublicKey)
        return {};
    Bytes out = publicKey;
    out.resize(kPaddedPublicKey, 0);
    return out;
}

Bytes unpadPublicKey(const Bytes &padded)
{
    // A P-521 pub_data (identifier byte and 133-byte point) fills all 134.
    return padded.size() == kPaddedPublicKey ? padded : Bytes{};
}

bool prepareHandshake(const Bytes &serverPublic, HandshakeState &state)
{
    OwnedEcKey server(importPublic(serverPublic));
    state.clientEphemeral.reset(engine().ec_rand_keypair(engine().default_curve));
    OwnedBuffer nonce(engine().crypto_random(kNonceSize));
    if (!server || !state.clientEphemeral || !nonce)
        return false;
    state.clientNonce = bytesOf(nonce.get());
    state.clientPublic = bytesOf(state.clientEphemeral->pub_data);
    state.serverPublic = bytesOf(server->pub_data);
    // deriveHandshakeKeys reads the nonce, both public keys and this secret from the state, so all
    // four must be set before it runs.
    state.sharedStatic = sharedSecret(state.clientEphemeral.get(), server.get());
    return !state.sharedStatic.empty() && deriveHandshakeKeys(state);
}

Bytes sealPreparedHandshake(const HandshakeState &state, const Bytes &json, uint64_t now)
{
    Bytes padded = padPublicKey(state.clientPublic);
    if (padded.empty() || json.empty() || state.requestKey.empty())
        return {};
    // Grows to 2 + 4 + 134 + 32 + 8 = 180 bytes, the kHandshakeHeader that openHandshake cuts off
    // again at fixed offsets.
    Bytes header{kEnvelopeVersion, kKindHandshake};
    uint32_t keyId = serverKeyId(state.serverPublic);
    for (int shift = 24; shift >= 0; shift -= 8)
        header.push_back(static_cast<uint8_t>(keyId >> shift));
    append(header, padded);
    append(header, state.clientNonce);
    putU64(header, now);
    // The whole header is associated data, and the sealed part is appended only afterwards.
    // Changing a header byte on the way, such as one of the time, makes gcmOpen fail.
    Bytes sealed = gcmSeal(state.requestKey, json, header);
    if (sealed.empty())
        return {};
    append(header, sealed);
    return header;
}

Bytes sealHandshake(const Bytes &serverPublic, const Bytes &json, uint64_t now, HandshakeState &state)
{
    // The text is tested first, so an empty one costs no key pair and leaves the state untouched.
    if (json.empty() || !prepareHandshake(serverPublic, state))
        return {};
    return sealPreparedHandshake(state, json, now);
}

bool openHandshakeReply(const HandshakeState &state, const Bytes &reply, Bytes &json)
{
    json.clear();
    if (reply.size() < kReplyHeader + kGcmOverhead || reply[0] != kEnvelopeVersion || reply[1] != kKindReply
        || state.replyKey.empty())
        return false;
    // The nonce is not part of the reply; each side adds its own copy. A reply made for another
    // handshake therefore does not open here.
    Bytes aad = slice(reply, 0, kReplyHeader);
    append(aad, state.clientNonce);
    return gcmOpen(state.replyKey, slice(reply, kReplyHeader, reply.size() - kReplyHeader), aad, json);
}

bool NonceCache::remember(const Bytes &nonce, uint64_t now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each call first drops what has expired, which keeps the map from growing without end. A
    // nonce first seen at 700 is still held at 1300 and goes at 1301.
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        if (it->second + kNonceMemorySeconds < now)
            it = m_seen.erase(it);
        else
            ++it;
    }
    // emplace keeps an existing entry and its first time, so a repeated nonce returns false and
    // does not extend its own memory.
    return m_seen.emplace(nonce, now).second;
}

HandshakeError openHandshake(const ec_key *serverKey, const Bytes &envelope, uint64_t now, NonceCache &nonces,
                             HandshakeState &state, Bytes &json)
{
    json.clear();
    if (!serverKey || envelope.size() < kHandshakeHeader + kGcmOverhead || envelope[0] != kEnvelopeVersion
        || envelope[1] != kKindHandshake)
        return HandshakeError::Malformed;
    state.serverPublic = bytesOf(serverKey->pub_data);
    const uint8_t *id = envelope.data() + kHandshakeKeyIdOffset;
    uint32_t keyId = uint32_t(id[0]) << 24 | uint32_t(id[1]) << 16 | uint32_t(id[2]) << 8 | id[3];
    // The id only tells which key the client sealed to, so a client with an old server key gets
    // UnknownKey instead of a failed decryption.
    if (keyId != serverKeyId(state.serverPublic))
        return HandshakeError::UnknownKey;
    state.clientPublic = unpadPublicKey(slice(envelope, kHandshakeClientKeyOffset, kPaddedPublicKey));
    state.clientNonce = slice(envelope, kHandshakeNonceOffset, kNonceSize);
    uint64_t sent = getU64(envelope.data() + kHandshakeTimeOffset);
    // The skew is added on both sides because subtracting it from a small unsigned time would
    // wrap. With a sent time of 1000, the envelope passes from 700 to 1300; those 600 seconds are
    // exactly what kNonceMemorySeconds covers, so a nonce is not forgotten while its envelope is
    // still fresh. Changing one constant means checking the other.
    if (sent + kClockSkewSeconds < now || now + kClockSkewSeconds < sent)
        return HandshakeError::Stale;
    OwnedEcKey client(importPublic(state.clientPublic));
    if (!client)
        return HandshakeError::Malformed;
    // The server's static key with the client's ephemeral one gives the same secret that
    // prepareHandshake computed from the opposite halves.
    state.sharedStatic = sharedSecret(serverKey, client.get());
    if (state.sharedStatic.empty() || !deriveHandshakeKeys(state))
        return HandshakeError::Malformed;
    Bytes header = slice(envelope, 0, kHandshakeHeader);
    if (!gcmOpen(state.requestKey, slice(envelope, kHandshakeHeader, envelope.size() - kHandshakeHeader), header,
                 json))
        return HandshakeError::DoesNotOpen;
    // Remembered only once it opened, so forged envelopes cannot fill the cache.
    if (!nonces.remember(state.clientNonce, now)) {
        json.clear();
        return HandshakeError::Replayed;
    }
    return HandshakeError::None;
}

Bytes sealHandshakeReply(const HandshakeState &state, const Bytes &json)
{
    Bytes out{kEnvelopeVersion, kKindReply};
    Bytes aad = out;
    append(aad, state.clientNonce);
    Bytes sealed = gcmSeal(state.replyKey, json, aad);
    if (sealed.empty())
        return {};
    append(out, sealed);
    return out;
}

bool deriveSessionKeys(const Bytes &sharedStatic, const Bytes &sharedEphemeral, const Bytes &clientNonce,
                       const Bytes &serverNonce, const Bytes &sessionId, SessionKeys &keys)
{
    if (sharedStatic.empty() || sharedEphemeral.empty() || clientNonce.size() != kNonceSize
        || serverNonce.size() != kNonceSize || sessionId.size() != kSessionIdSize)
        return false;
    // Both secrets enter the key material, static first, so the session keys cannot be derived
    // from the static secret alone. The order here, in the salt and in the info is part of the
    // protocol.
    Bytes ikm = sharedStatic;
    append(ikm, sharedEphemeral);
    Bytes salt = clientNonce;
    append(salt, serverNonce);
    Bytes info = bytesOf(kSessionInfo);
    append(info, sessionId);
    Bytes okm = hkdfSha512(ikm, salt, info, 64);
    if (okm.size() != 64)
        return false;
    // The output is written only after every check, so a failed derivation leaves the caller's
    // keys as they were.
    keys.sessionId = sessionId;
    keys.clientToServer = slice(okm, 0, 32);
    keys.serverToClient = slice(okm, 32, 32);
    return true;
}

bool clientSessionFromReply(HandshakeState &state, const Bytes &sessionId, const Bytes &serverNonce,
                            const Bytes &serverEphemeral, SessionChannel &channel)
{
    OwnedEcKey server(importPublic(serverEphemeral));
    if (!server || !state.clientEphemeral)
        return false;
    Bytes shared = sharedSecret(state.clientEphemeral.get(), server.get());
    if (!deriveSessionKeys(state.sharedStatic, shared, state.clientNonce, serverNonce, sessionId, channel.keys))
        return false;
    // Dropped only on success. A second call with this state then returns false at the check
    // above, so one handshake yields one client session.
    state.clientEphemeral.reset();
    channel.ownDirection = kClientToServer;
    return true;
}

bool serverSessionFromHandshake(const HandshakeState &state, SessionChannel &channel, Bytes &serverNonce,
                                Bytes &serverEphemeral)
{
    OwnedEcKey ephemeral(engine().ec_rand_keypair(engine().default_curve));
    OwnedEcKey client(importPublic(state.clientPublic));
    OwnedBuffer nonce(engine().crypto_random(kNonceSize));
    OwnedBuffer sid(engine().crypto_random(kSessionIdSize));
    if (!ephemeral || !client || !nonce || !sid)
        return false;
    Bytes shared = sharedSecret(ephemeral.get(), client.get());
    // The client needs these two values and the session id to derive the same keys. They are set
    // before the derivation, so they mean nothing when this returns false.
    serverNonce = bytesOf(nonce.get());
    serverEphemeral = bytesOf(ephemeral->pub_data);
    if (!deriveSessionKeys(state.sharedStatic, shared, state.clientNonce, serverNonce, bytesOf(sid.get()),
                           channel.keys))
        return false;
    channel.ownDirection = kServerToClient;
    return true;
}

bool ReplayWindow::accept(uint64_t sequence)
{
    // Sequences start at 1, so 0 is refused. The first comparison keeps the subtraction from
    // wrapping early in a session. With a highest of 1048640 and a window of 1048576 bits, 64 and
    // below are refused and 65 is the lowest still accepted.
    if (sequence == 0 || (m_highest >= kReplayWindowBits && sequence <= m_highest - kReplayWindowBits))
        return false;
    if (sequence > m_highest) {
        m_highest = sequence;
        const uint64_t lowest = m_highest >= kReplayWindowBits ? m_highest - kReplayWindowBits + 1 : 1;
        const uint64_t firstWord = lowest / 64;
        // The new window starts beyond all words held, as after a long jump or on the first call.
        // Nothing held matters any more, and the loop below would otherwise pop from an empty
        // deque.
        if (firstWord >= m_firstWord + m_words.size()) {
            m_words.clear();
            m_firstWord = firstWord;
        }
        // Drops the words that lie wholly below the window. The first word kept may still hold a
        // few numbers under the limit; the test at the top refuses those.
        while (m_firstWord < firstWord) {
            m_words.pop_front();
            ++m_firstWord;
        }
        // New words are zero, meaning not seen yet. For 1048640 with m_firstWord at 1, this makes
        // 16385 - 1 + 1 = 16385 words.
        m_words.resize(std::max<std::size_t>(m_words.size(), sequence / 64 - m_firstWord + 1), 0);
    }
    // Inside the window: its word is held.
    uint64_t &word = m_words[sequence / 64 - m_firstWord];
    // Sequence 130 sits in word 2 (130 / 64) at bit 2 (130 % 64).
    const uint64_t mask = uint64_t(1) << (sequence % 64);
    if (word & mask)
        return false;
    word |= mask;
    return true;
}

Bytes sealSession(SessionChannel &channel, const Bytes &plain)
{
    const Bytes &key = channel.ownDirection == kClientToServer ? channel.keys.clientToServer
                                                               : channel.keys.serverToClient;
    if (key.size() != 32 || channel.keys.sessionId.size() != kSessionIdSize || plain.empty())
        return {};
    // The number is used up even when sealing fails below. Handing it out twice would repeat an IV
    // under the same key, which breaks GCM.
    uint64_t sequence = channel.nextSequence++;
    Bytes header{kEnvelopeVersion, kKindSession, channel.ownDirection};
    append(header, channel.keys.sessionId);
    putU64(header, sequence);
    Bytes sealed = gcmSeal(key, plain, header, sessionIv(channel.ownDirection, sequence));
    if (sealed.empty())
        return {};
    append(header, sealed);
    return header;
}

bool openSession(SessionChannel &channel, const Bytes &envelope, Bytes &plain)
{
    plain.clear();
    // Only the peer's direction is accepted, so an envelope this side sealed itself is refused
    // when it comes back.
    uint8_t expected = channel.ownDirection == kClientToServer ? kServerToClient : kClientToServer;
    const Bytes &key = expected == kClientToServer ? channel.keys.clientToServer : channel.keys.serverToClient;
    if (key.size() != 32 || envelope.size() < kSessionHeader + kGcmOverhead || envelope[0] != kEnvelopeVersion
        || envelope[1] != kKindSession || envelope[kSessionDirectionOffset] != expected)
        return false;
    // An envelope of another session stops here, before any decryption.
    if (slice(envelope, kSessionIdOffset, kSessionIdSize) != channel.keys.sessionId)
        return false;
    uint64_t sequence = getU64(envelope.data() + kSessionSequenceOffset);
    // The cipher result carries its IV; it must be the one the header names.
    Bytes iv = sessionIv(expected, sequence);
    if (envelope[kSessionHeader] != 0x00 || slice(envelope, kSessionHeader + 1, kGcmIvSize) != iv)
        return false;
    Bytes body;
    if (!gcmOpen(key, slice(envelope, kSessionHeader, envelope.size() - kSessionHeader),
                 slice(envelope, 0, kSessionHeader), body))
        return false;
    // Asked only after the tag has proved the envelope genuine. Earlier, a made-up high sequence
    // could move the window forward and shut out real envelopes.
    if (!channel.received.accept(sequence))
        return false;
    // The caller's buffer gets the text only now, so it stays empty after a replay that decrypted
    // correctly.
    plain = std::move(body);
    return true;
}

}
