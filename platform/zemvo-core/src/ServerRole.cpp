// The organisation's side of the handshake and session envelopes.
#include "Envelope.h"
#include "PasswordToken.h"
#include "ServerRoleTypes.h"

#include <zemvocore/ZemvoServerRole.h>

#include <memory>
#include <mutex>

using namespace zcore;

namespace {

// Has no default label, so a compiler that checks enum switches can point out a new HandshakeError
// without a status. DoesNotOpen leaves the switch and shares the last return.
int32_t statusOf(HandshakeError error)
{
    switch (error) {
    case HandshakeError::None:
        return ZEMVO_STATUS_SUCCESS;
    case HandshakeError::Malformed:
        return ZEMVO_SERVER_MALFORMED;
    case HandshakeError::UnknownKey:
        return ZEMVO_SERVER_UNKNOWN_KEY;
    case HandshakeError::Stale:
        return ZEMVO_SERVER_STALE;
    case HandshakeError::Replayed:
        return ZEMVO_SERVER_REPLAYED;
    case HandshakeError::DoesNotOpen:
        break;
    }
    return ZEMVO_SERVER_DOES_NOT_OPEN;
}

}

extern "C" {

// The caller owns the result and gives it back through zemvoServerKeyFree; null means that no key
// pair could be made.
ZemvoServerKey *zemvoServerKeyCreate(void)
{
    OwnedEcKey key(engine().ec_rand_keypair(engine().default_curve));
    return key ? new ZemvoServerKey{std::move(key)} : nullptr;
}

ZemvoServerKey *zemvoServerKeyFromPrivate(CFDataRef der)
{
    OwnedBuffer bytes(newBuffer(bytesOf(der)));
    // The true flag imports the private part too, which openHandshake needs for the key agreement.
    // Input that does not import gives null.
    OwnedEcKey key(bytes ? engine().ec_key_import(bytes.get(), true) : nullptr);
    return key ? new ZemvoServerKey{std::move(key)} : nullptr;
}

CFDataRef zemvoServerKeyPrivate(const ZemvoServerKey *key)
{
    return key ? newData(key->key->pri_data) : nullptr;
}

CFStringRef zemvoServerKeyPublic(const ZemvoServerKey *key)
{
    return key ? newString(toBase64(bytesOf(key->key->pub_data))) : nullptr;
}

// Takes the address of the caller's pointer and clears it, so a second call only deletes null,
// which does nothing. The other free functions here work the same way.
void zemvoServerKeyFree(ZemvoServerKey **key)
{
    if (!key)
        return;
    delete *key;
    *key = nullptr;
}

// One cache has to serve all handshakes of a server key: a replay is noticed only by the cache
// that saw the first copy.
ZemvoServerNonces *zemvoServerNoncesCreate(void)
{
    return new ZemvoServerNonces;
}

void zemvoServerNoncesFree(ZemvoServerNonces **nonces)
{
    if (!nonces)
        return;
    delete *nonces;
    *nonces = nullptr;
}

ZemvoServerHandshake *zemvoServerOpenHandshake(const ZemvoServerKey *key, CFDataRef envelope, int64_t now,
                                               ZemvoServerNonces *nonces, CFDataRef *json, int32_t *status)
{
    if (json)
        *json = nullptr;
    // A negative time is refused because the cast below would turn -1 into the largest 64-bit
    // number, and the age check would then compare against nonsense.
    if (!key || !nonces || !json || now < 0) {
        setStatus(status, ZEMVO_STATUS_UNKNOWN);
        return nullptr;
    }
    auto handshake = std::make_unique<ZemvoServerHandshake>();
    Bytes plain;
    HandshakeError error = openHandshake(key->key.get(), bytesOf(envelope), static_cast<uint64_t>(now),
                                         nonces->cache, handshake->state, plain);
    // The status is set for success and failure alike, before the early return; on failure the
    // half-filled handshake is freed and *json stays null.
    setStatus(status, statusOf(error));
    if (error != HandshakeError::None)
        return nullptr;
    *json = newData(plain);
    return handshake.release();
}

// Opens a handshake that arrives as Base64 text under an identifier. It adds only the decoding and
// the identifier check, then leaves the rest, including the checks of key and nonces, to
// zemvoServerOpenHandshake.
ZemvoServerHandshake *zemvoServerOpenRegistration(const ZemvoServerKey *key, CFStringRef payload,
                                                  CFStringRef payloadId, int64_t now, ZemvoServerNonces *nonces,
                                                  CFDataRef *json, int32_t *status)
{
    if (json)
        *json = nullptr;
    // The identifier must equal the 64 hex digits toHex writes for the 32-byte nonce. The size
    // test comes before that comparison, as the nonce is read at bytes 140 to 171.
    SecretString text = utf8Of(payload);
    SecretString id = utf8Of(payloadId);
    Bytes envelope;
    // The identifier names the envelope's client nonce (its clear bytes at
    // kHandshakeNonceOffset); checked before opening, so a misnamed copy
    // burns no nonce.
    if (!fromBase64(std::string_view(text.data(), text.size()), envelope) || envelope.size() < kHandshakeHeader
        || std::string_view(id.data(), id.size()) != toHex(envelope.data() + kHandshakeNonceOffset, kNonceSize)) {
        setStatus(status, ZEMVO_SERVER_MALFORMED);
        return nullptr;
    }
    CFDataRef raw = newData(envelope);
    ZemvoServerHandshake *handshake = zemvoServerOpenHandshake(key, raw, now, nonces, json, status);
    // The handshake state keeps its own copies of the parts it needs, so the envelope can go as
    // soon as the call returns.
    CFRelease(raw);
    return handshake;
}

CFDataRef zemvoServerSealReply(const ZemvoServerHandshake *handshake, CFDataRef json)
{
    return handshake ? newData(sealHandshakeReply(handshake->state, bytesOf(json))) : nullptr;
}

ZemvoServerSession *zemvoServerAcceptSession(const ZemvoServerHandshake *handshake, CFStringRef *sid,
                                             CFStringRef *snonce, CFStringRef *sepk)
{
    // All three outputs are required: a client that misses one of them could not derive the
    // session keys.
    if (!handshake || !sid || !snonce || !sepk)
        return nullptr;
    auto session = std::make_unique<ZemvoServerSession>();
    Bytes nonce, ephemeral;
    if (!serverSessionFromHandshake(handshake->state, session->channel, nonce, ephemeral))
        return nullptr;
    *sid = newString(toBase64(session->channel.keys.sessionId));
    *snonce = newString(toBase64(nonce));
    *sepk = newString(toBase64(ephemeral));
    return session.release();
}

// A session made from this handshake holds its own keys and stays usable afterwards.
void zemvoServerHandshakeFree(ZemvoServerHandshake **handshake)
{
    if (!handshake)
        return;
    delete *handshake;
    *handshake = nullptr;
}

// Reads bytes 3 to 18 in clear, so that the caller can find the session before opening the
// envelope. Nothing is authenticated at this point; the id is confirmed only when
// zemvoServerSessionOpen succeeds.
CFDataRef zemvoServerEnvelopeSessionId(CFDataRef envelope)
{
    Bytes bytes = bytesOf(envelope);
    if (bytes.size() < kSessionHeader || bytes[0] != kEnvelopeVersion || bytes[1] != kKindSession)
        return nullptr;
    return newData(Bytes(bytes.begin() + kSessionIdOffset, bytes.begin() + kSessionIdOffset + kSessionIdSize));
}

// Takes no lock: the id is written while the session is being set up, before the caller receives
// it, and sealing and opening only read it.
CFDataRef zemvoServerSessionId(const ZemvoServerSession *session)
{
    return session ? newData(session->channel.keys.sessionId) : nullptr;
}

CFDataRef zemvoServerSessionSeal(ZemvoServerSession *session, CFDataRef plain)
{
    if (!session)
        return nullptr;
    // Two threads sealing at once could otherwise take the same sequence, and with it the same IV
    // under one key.
    std::lock_guard<std::mutex> lock(session->mutex);
    return newData(sealSession(session->channel, bytesOf(plain)));
}

CFDataRef zemvoServerSessionOpen(ZemvoServerSession *session, CFDataRef envelope)
{
    if (!session)
        return nullptr;
    Bytes plain;
    // Opening changes the replay window, so it shares the mutex with sealing. Without it, two
    // copies of one envelope might both be accepted.
    std::lock_guard<std::mutex> lock(session->mutex);
    return openSession(session->channel, bytesOf(envelope), plain) ? newData(plain) : nullptr;
}

// No other thread may still be sealing or opening, since the mutex is destroyed along with the
// session.
void zemvoServerSessionFree(ZemvoServerSession **session)
{
    if (!session)
        return;
    delete *session;
    *session = nullptr;
}

CFDataRef zemvoServerPasswordVerifier(CFDataRef token)
{
    return newData(passwordVerifier(bytesOf(token)));
}

int zemvoServerPasswordVerifierMatches(CFDataRef verifier, CFDataRef token)
{
    Bytes expected = bytesOf(verifier);
    Bytes actual = passwordVerifier(bytesOf(token));
    // An empty token has an empty verifier, so without the first test a missing verifier would be
    // compared with an equally empty value.
    return !expected.empty() && equalSecret(expected, actual);
}

}
