/*
 * Runs the key agreement in both roles by feeding the same values, in the same order, into a
 * chaining key and a transcript hash on each side. An initiator calls formatInitiation, which
 * parks its state in initiation_, and then consumeResponse, which finishes from that state; a
 * responder does its whole part in respond. Each AEAD open checks the transcript so far, so a step
 * that differs between the roles makes the next open fail. A cookie stored by consumeCookieReply
 * affects later messages through writeMacs. The object has no lock of its own.
 */
#include "Handshake.h"

#include "Messages.h"
#include "wireguard/ChaChaPoly.h"

#include <openssl/crypto.h>

#include <cstring>

namespace wireguard {

namespace {

using crypto::Bytes;

// strlen leaves out the terminating NUL, which must not enter the hashes.
Bytes text(const char *s)
{
    return Bytes(reinterpret_cast<const uint8_t *>(s), std::strlen(s));
}

struct Initial {
    crypto::Hash chainingKey;
    crypto::Hash hash;
};

const Initial &initial()
{
    static const Initial init = [] {
        Initial i;
        i.chainingKey = crypto::hash({text(msg::Construction)});
        i.hash = crypto::hash({i.chainingKey, text(msg::Identifier)});
        return i;
    }();
    return init;
}

void mixHash(crypto::Hash &h, Bytes data)
{
    h = crypto::hash({h, data});
}

// ck = KDF1(ck, input)
void mixKey(crypto::Key &ck, Bytes input)
{
    crypto::Key out[1];
    crypto::kdf(ck.span(), input, out);
    ck = out[0];
}

// (ck, k) = KDF2(ck, input)
void mixKeyAndGet(crypto::Key &ck, Bytes input, crypto::Key &k)
{
    crypto::Key out[2];
    crypto::kdf(ck.span(), input, out);
    ck = out[0];
    k = out[1];
}

// Counter 0 is acceptable because each k comes out of a KDF step and seals one message before it
// is replaced.
void sealWith(const crypto::Key &k, Bytes plain, Bytes aad, uint8_t *out)
{
    ChaChaPoly aead(k);
    aead.seal(0, plain, aad, out);
}

bool openWith(const crypto::Key &k, Bytes sealed, Bytes aad, uint8_t *out)
{
    ChaChaPoly aead(k);
    return aead.open(0, sealed, aad, out);
}

// Builds a TAI64N stamp: 2^62 + 10 plus the Unix seconds in eight bytes, then the nanoseconds in
// four, both big-endian so that memcmp orders stamps by time. One second and 5 ns after the epoch
// gives 40 00 00 00 00 00 00 0b 00 00 00 05.
std::array<uint8_t, 12> tai64n(std::chrono::system_clock::time_point wall)
{
    auto since = wall.time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    uint64_t label = 0x400000000000000aull + static_cast<uint64_t>(seconds.count());
    uint32_t ns = static_cast<uint32_t>(nanos.count());
    std::array<uint8_t, 12> out{};
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(label >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i)
        out[8 + i] = static_cast<uint8_t>(ns >> (24 - 8 * i));
    return out;
}

}  // namespace

Handshake::Handshake(const StaticSecret &mine, const PublicKey &peer, const std::optional<SecretBytes<32>> &psk)
    : ownPrivate_(mine.bytes())
{
    ownPublic_ = crypto::x25519Public(ownPrivate_);
    std::memcpy(peerPublic_.data(), peer.bytes().data(), 32);
    if (psk)
        psk_ = *psk;
    // A failure is recorded in the flag, since a constructor cannot return it; respond answers
    // WrongKey when the flag is false.
    staticSharedValid_ = crypto::x25519(ownPrivate_, peerPublic_, staticShared_);
    mac1KeyPeer_ = crypto::hash({text(msg::LabelMac1), peerPublic_});
    mac1KeyMine_ = crypto::hash({text(msg::LabelMac1), ownPublic_});
    cookieKeyPeer_ = crypto::hash({text(msg::LabelCookie), peerPublic_});
    cookieKeyMine_ = crypto::hash({text(msg::LabelCookie), ownPublic_});
}

std::optional<uint32_t> Handshake::pendingIndex() const
{
    if (!initiation_)
        return std::nullopt;
    return initiation_->localIndex;
}

// MAC1 must be written first because MAC2 covers it: for an initiation, mac1Offset 116 makes MAC1
// cover bytes 0 to 115 and MAC2 bytes 0 to 131. Without a cookie younger than CookieLifetime, MAC2
// is written as zeros.
void Handshake::writeMacs(std::span<uint8_t> message, std::size_t mac1Offset, std::chrono::nanoseconds now,
                          crypto::Mac *mac1Out)
{
    crypto::Mac mac1 = crypto::mac(mac1KeyPeer_, message.first(mac1Offset));
    std::memcpy(message.data() + mac1Offset, mac1.data(), 16);
    if (mac1Out)
        *mac1Out = mac1;
    const std::size_t mac2Offset = mac1Offset + 16;
    if (cookie_ && now - cookie_->receivedAt < msg::CookieLifetime) {
        crypto::Mac mac2 = crypto::mac(cookie_->value, message.first(mac2Offset));
        std::memcpy(message.data() + mac2Offset, mac2.data(), 16);
    } else {
        std::memset(message.data() + mac2Offset, 0, 16);
    }
}

void Handshake::formatInitiation(uint32_t localIndex, std::chrono::system_clock::time_point wall,
                                 std::chrono::nanoseconds now, std::span<uint8_t, 148> out)
{
    InitiationState st;
    std::memcpy(st.chainingKey.data(), initial().chainingKey.data(), 32);
    // The responder's static key is mixed in before anything is sent; respond starts from its own
    // public key, so an initiation meant for another key fails to open.
    st.hash = crypto::hash({initial().hash, peerPublic_});
    st.ephemeral = crypto::x25519Generate();
    st.localIndex = localIndex;
    st.sentAt = now;

    uint8_t *m = out.data();
    std::memset(m, 0, out.size());
    msg::writeLe32(m, msg::TypeInitiation);
    msg::writeLe32(m + msg::InitSender, localIndex);
    std::array<uint8_t, 32> ephemeralPublic = crypto::x25519Public(st.ephemeral);
    std::memcpy(m + msg::InitEphemeral, ephemeralPublic.data(), 32);
    mixKey(st.chainingKey, ephemeralPublic);
    mixHash(st.hash, ephemeralPublic);

    crypto::Key shared, k;
    crypto::x25519(st.ephemeral, peerPublic_, shared);  // the peer key was checked at construction
    mixKeyAndGet(st.chainingKey, shared.span(), k);
    sealWith(k, ownPublic_, st.hash, m + msg::InitStatic);
    mixHash(st.hash, Bytes(m + msg::InitStatic, 48));

    mixKeyAndGet(st.chainingKey, staticShared_.span(), k);
    std::array<uint8_t, 12> stamp = tai64n(wall);
    sealWith(k, stamp, st.hash, m + msg::InitTimestamp);
    mixHash(st.hash, Bytes(m + msg::InitTimestamp, 28));

    // MAC1 is kept because the peer's cookie reply is authenticated against it.
    writeMacs(out, msg::InitMac1, now, &st.mac1);
    initiation_ = std::move(st);
}

bool Handshake::mac1Valid(std::span<const uint8_t> message, std::size_t mac1Offset) const
{
    crypto::Mac expected = crypto::mac(mac1KeyMine_, message.first(mac1Offset));
    return CRYPTO_memcmp(expected.data(), message.data() + mac1Offset, 16) == 0;
}

WireGuardError Handshake::consumeResponse(std::span<const uint8_t> m, SessionKeys &keys)
{
    if (!initiation_ || msg::readLe32(m.data() + msg::RespReceiver) != initiation_->localIndex)
        return WireGuardError::WrongIndex;
    if (!mac1Valid(m, msg::RespMac1))
        return WireGuardError::InvalidMac;
    // Work on a copy: a response that fails further down leaves the pending initiation intact, and
    // a valid one can still complete it.
    InitiationState st = *initiation_;
    Bytes ephemeralPeer(m.data() + msg::RespEphemeral, 32);
    mixKey(st.chainingKey, ephemeralPeer);
    mixHash(st.hash, ephemeralPeer);
    crypto::Key shared;
    if (!crypto::x25519(st.ephemeral, ephemeralPeer, shared))
        return WireGuardError::WrongKey;
    mixKey(st.chainingKey, shared.span());
    if (!crypto::x25519(ownPrivate_, ephemeralPeer, shared))
        return WireGuardError::WrongKey;
    mixKey(st.chainingKey, shared.span());
    crypto::Key out[3];
    crypto::kdf(st.chainingKey.span(), psk_.span(), out);
    st.chainingKey = out[0];
    mixHash(st.hash, out[1].span());
    // The sealed field is a bare 16-byte tag, so no plaintext is written; the buffer just supplies
    // a valid pointer.
    uint8_t empty[1];
    if (!openWith(out[2], Bytes(m.data() + msg::RespEmpty, 16), st.hash, empty))
        return WireGuardError::InvalidAeadTag;
    // The first key carries initiator-to-responder traffic and the second the reverse; respond
    // assigns them the other way round.
    crypto::Key transport[2];
    crypto::kdf(st.chainingKey.span(), Bytes(), transport);
    keys.localIndex = st.localIndex;
    keys.remoteIndex = msg::readLe32(m.data() + msg::RespSender);
    keys.sendKey = transport[0];
    keys.receiveKey = transport[1];
    keys.initiator = true;
    // A repeated response now finds nothing pending and gets WrongIndex.
    initiation_.reset();
    return WireGuardError::None;
}

WireGuardError Handshake::consumeCookieReply(std::span<const uint8_t> m, std::chrono::nanoseconds now)
{
    if (!initiation_ || msg::readLe32(m.data() + msg::CookieReceiver) != initiation_->localIndex)
        return WireGuardError::WrongIndex;
    crypto::Key key;
    std::memcpy(key.data(), cookieKeyPeer_.data(), 32);
    Cookie c;
    // The MAC1 of the pending initiation is the associated data, so a reply to some other message
    // fails. Opening into a local leaves an earlier cookie untouched on failure.
    if (!crypto::xchachaOpen(key, Bytes(m.data() + msg::CookieNonce, 24), Bytes(m.data() + msg::CookieSealed, 32),
                             initiation_->mac1, c.value))
        return WireGuardError::InvalidAeadTag;
    c.receivedAt = now;
    cookie_ = c;
    return WireGuardError::None;
}

// Takes the initiation as full-size and does not check MAC1 itself; mac1Valid is the separate
// check for that. keys is filled in at the end, so an error leaves it unchanged, though out may be
// partly written.
WireGuardError Handshake::respond(std::span<const uint8_t> m, uint32_t localIndex, std::chrono::nanoseconds now,
                                  std::span<uint8_t, 92> out, SessionKeys &keys)
{
    crypto::Key ck;
    std::memcpy(ck.data(), initial().chainingKey.data(), 32);
    crypto::Hash h = crypto::hash({initial().hash, ownPublic_});
    Bytes ephemeralPeer(m.data() + msg::InitEphemeral, 32);
    mixKey(ck, ephemeralPeer);
    mixHash(h, ephemeralPeer);
    crypto::Key shared, k;
    if (!crypto::x25519(ownPrivate_, ephemeralPeer, shared))
        return WireGuardError::WrongKey;
    mixKeyAndGet(ck, shared.span(), k);
    std::array<uint8_t, 32> peerStatic{};
    if (!openWith(k, Bytes(m.data() + msg::InitStatic, 48), h, peerStatic.data()))
        return WireGuardError::InvalidAeadTag;
    // Opening the field proves just that the sender knew our public key, so the revealed static
    // key must also equal the configured peer.
    if (CRYPTO_memcmp(peerStatic.data(), peerPublic_.data(), 32) != 0 || !staticSharedValid_)
        return WireGuardError::WrongKey;
    mixHash(h, Bytes(m.data() + msg::InitStatic, 48));
    mixKeyAndGet(ck, staticShared_.span(), k);
    std::array<uint8_t, 12> stamp{};
    if (!openWith(k, Bytes(m.data() + msg::InitTimestamp, 28), h, stamp.data()))
        return WireGuardError::InvalidAeadTag;
    if (std::memcmp(stamp.data(), lastTimestamp_.data(), 12) <= 0)
        return WireGuardError::WrongTai64nTimestamp;  // a replayed or older initiation
    // Stored after the tag has been verified, so a forged stamp cannot push the limit forward. It
    // is also stored before the response is built: if a later step fails, the peer needs a newer
    // stamp to try again.
    lastTimestamp_ = stamp;
    mixHash(h, Bytes(m.data() + msg::InitTimestamp, 28));

    uint8_t *r = out.data();
    std::memset(r, 0, out.size());
    msg::writeLe32(r, msg::TypeResponse);
    msg::writeLe32(r + msg::RespSender, localIndex);
    std::memcpy(r + msg::RespReceiver, m.data() + msg::InitSender, 4);
    crypto::Key ephemeral = crypto::x25519Generate();
    std::array<uint8_t, 32> ephemeralPublic = crypto::x25519Public(ephemeral);
    std::memcpy(r + msg::RespEphemeral, ephemeralPublic.data(), 32);
    mixKey(ck, ephemeralPublic);
    mixHash(h, ephemeralPublic);
    // The same order as in consumeResponse: ephemeral-ephemeral first, then our ephemeral with the
    // peer's static key.
    if (!crypto::x25519(ephemeral, ephemeralPeer, shared))
        return WireGuardError::WrongKey;
    mixKey(ck, shared.span());
    if (!crypto::x25519(ephemeral, peerPublic_, shared))
        return WireGuardError::WrongKey;
    mixKey(ck, shared.span());
    crypto::Key kdf3[3];
    crypto::kdf(ck.span(), psk_.span(), kdf3);
    ck = kdf3[0];
    mixHash(h, kdf3[1].span());
    sealWith(kdf3[2], Bytes(), h, r + msg::RespEmpty);
    writeMacs(out, msg::RespMac1, now, nullptr);

    crypto::Key transport[2];
    crypto::kdf(ck.span(), Bytes(), transport);
    keys.localIndex = localIndex;
    keys.remoteIndex = msg::readLe32(m.data() + msg::InitSender);
    keys.receiveKey = transport[0];
    keys.sendKey = transport[1];
    keys.initiator = false;
    return WireGuardError::None;
}

}  // namespace wireguard
