/*
 * The organisation's side of the core library's formats, for the test
 * server: the server key, handshakes sealed to it, the server session and
 * password verifiers. It never needs a message's plaintext.
 *
 * Ownership follows ZemvoCore.h: returned objects are new references,
 * records are freed through the address of their pointer.
 */
#ifndef ZEMVOCORE_ZEMVOSERVERROLE_H
#define ZEMVOCORE_ZEMVOSERVERROLE_H

#include <zemvocore/ZemvoCore.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZemvoServerKey ZemvoServerKey;
typedef struct ZemvoServerNonces ZemvoServerNonces;
typedef struct ZemvoServerHandshake ZemvoServerHandshake;
typedef struct ZemvoServerSession ZemvoServerSession;

enum {
    ZEMVO_SERVER_MALFORMED = -2,
    ZEMVO_SERVER_DOES_NOT_OPEN = -19,
    ZEMVO_SERVER_UNKNOWN_KEY = -40,
    ZEMVO_SERVER_STALE = -41,
    ZEMVO_SERVER_REPLAYED = -42,
    ZEMVO_SERVER_BAD_DEVICE = -43,
};

/* A fresh static P-521 key, or one restored from its DER private key. */
ZemvoServerKey *zemvoServerKeyCreate(void);
ZemvoServerKey *zemvoServerKeyFromPrivate(CFDataRef der);
/* DER private key, to persist. */
CFDataRef zemvoServerKeyPrivate(const ZemvoServerKey *key);
/* Base64 of the public key: what the network configuration carries. */
CFStringRef zemvoServerKeyPublic(const ZemvoServerKey *key);
void zemvoServerKeyFree(ZemvoServerKey **key);

/* Client nonces of recent handshakes (replay check); thread-safe. */
ZemvoServerNonces *zemvoServerNoncesCreate(void);
void zemvoServerNoncesFree(ZemvoServerNonces **nonces);

/* Opens a handshake envelope (raw bytes) at time `now` (Unix seconds).
 * On success *json holds the request JSON and the status is 1. */
ZemvoServerHandshake *zemvoServerOpenHandshake(const ZemvoServerKey *key, CFDataRef envelope, int64_t now,
                                               ZemvoServerNonces *nonces, CFDataRef *json, int32_t *status);
/* Opens a registration payload: the Base64 envelope text ("json_secure")
 * and its identifier ("json_id", hex of the client nonce), which must name
 * the envelope (else -2). Statuses as zemvoServerOpenHandshake; the reply
 * goes through zemvoServerSealReply and is sent as raw bytes. */
ZemvoServerHandshake *zemvoServerOpenRegistration(const ZemvoServerKey *key, CFStringRef payload,
                                                  CFStringRef payloadId, int64_t now, ZemvoServerNonces *nonces,
                                                  CFDataRef *json, int32_t *status);
/* The reply envelope (raw bytes) to the handshake's client. */
CFDataRef zemvoServerSealReply(const ZemvoServerHandshake *handshake, CFDataRef json);
/* Starts the session of a handshake; *sid, *snonce and *sepk are the Base64
 * texts the login reply carries. */
ZemvoServerSession *zemvoServerAcceptSession(const ZemvoServerHandshake *handshake, CFStringRef *sid,
                                             CFStringRef *snonce, CFStringRef *sepk);
void zemvoServerHandshakeFree(ZemvoServerHandshake **handshake);

/* The session id (16 bytes) an envelope names, to find its session. */
CFDataRef zemvoServerEnvelopeSessionId(CFDataRef envelope);
CFDataRef zemvoServerSessionId(const ZemvoServerSession *session);
/* Session envelopes; NULL for tampered, replayed or reflected input. */
CFDataRef zemvoServerSessionSeal(ZemvoServerSession *session, CFDataRef plain);
CFDataRef zemvoServerSessionOpen(ZemvoServerSession *session, CFDataRef envelope);
void zemvoServerSessionFree(ZemvoServerSession **session);

/* A verification video sealed under its owner's serialised data key, in
 * the form its owner's client uploads it (getVerificationDataResult opens
 * it). The server never holds that key: this stands in for the upload in
 * tests. NULL for an empty key or video. */
CFDataRef zemvoServerSealVerificationData(CFDataRef key, CFDataRef video);

/* SHA-256 of a password token; whether a token matches a verifier. */
CFDataRef zemvoServerPasswordVerifier(CFDataRef token);
int zemvoServerPasswordVerifierMatches(CFDataRef verifier, CFDataRef token);

/* ---- login ---- */
enum { ZEMVO_SERVER_PASSWORD_FOLLOWS = 2 };
/* Checks the login request a handshake carried: its device proof, a
 * signature by the app's node key (nodePublicKey: the pub_data that
 * registration named as "nodePub"). 1 when the device is proven and no
 * password token is announced; ZEMVO_SERVER_PASSWORD_FOLLOWS when the
 * request announces its password token; -7 when passwordRequired is set and
 * none follows; -43 the proof does not verify; -2 malformed, or a request
 * that carries a secret (a password token, a single sign-on token, a code,
 * the push registration id) inside the handshake. */
int32_t zemvoServerVerifyLogin(const ZemvoServerHandshake *handshake, CFDataRef requestJson,
                               CFDataRef nodePublicKey, int passwordRequired);
/* The handshake reply to a login or migration (Base64 text, what the HTTP
 * body carries): {"status":apiStatus}, and with ZEMVO_LOGIN_STEP_PENDING
 * also "sid","snonce","sepk", *session then receiving the new server
 * session. It never carries a receipt: that answers the login step under
 * the session keys (zemvoServerLoginResult). */
CFStringRef zemvoServerLoginReply(const ZemvoServerHandshake *handshake, int32_t apiStatus,
                                  ZemvoServerSession **session);
/* The login step: the opened JSON of the client's session envelope must be
 * {"op":"loginStep", "pw":token when a token was announced, and the login's
 * other texts}. With a verifier the token must match it; without one (no
 * token announced) the step must carry none. 1; -7 wrong password; -2
 * malformed. */
int32_t zemvoServerVerifyLoginStep(CFDataRef requestJson, CFDataRef verifier);
/* The move of an account from the older server interface: the request a
 * handshake carried must be {"op":"migrate117"} with the device proof of
 * the app's node key (as zemvoServerVerifyLogin) and no secret; the seed
 * and refresh hash follow in the step {"op":"migrate117Step"} under the
 * session that zemvoServerLoginReply opens. 1; -43 the proof does not
 * verify; -2 malformed. */
int32_t zemvoServerVerifyMigration(const ZemvoServerHandshake *handshake, CFDataRef requestJson,
                                   CFDataRef nodePublicKey);
/* The answer to the login step: Base64 of a session envelope of
 * {"status":apiStatus, "receipt":{...}}. */
CFStringRef zemvoServerLoginResult(ZemvoServerSession *session, int32_t apiStatus, CFStringRef receiptJson);

#ifdef __cplusplus
}
#endif

#endif
