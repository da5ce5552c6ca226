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

/* SHA-256 of a password token; whether a token matches a verifier. */
CFDataRef zemvoServerPasswordVerifier(CFDataRef token);
int zemvoServerPasswordVerifierMatches(CFDataRef verifier, CFDataRef token);

#ifdef __cplusplus
}
#endif

#endif
