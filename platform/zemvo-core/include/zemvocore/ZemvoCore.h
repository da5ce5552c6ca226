/*
 * The core library: the signed-in account's keys, sealed values, database
 * keys, user records and the server-session codec, over the value objects
 * of platform/corefoundation. docs/core-library-formats.md is the contract:
 * every byte layout named here is written down there.
 *
 * Ownership. The library never takes over a reference the caller passes;
 * the caller releases what it made after the call. A value returned by a
 * call is a new reference (create rule) that the caller releases, except
 * where a declaration says "kept": such a value stays owned by the session
 * or record. Records are read without releasing their members and freed
 * with their free function, which takes the address of the pointer and
 * clears it (NULL and a pointer to NULL are accepted).
 *
 * Status. 1 is success; every other value is an error (zemvoIsError).
 * Every call may come from any thread.
 */
#ifndef ZEMVOCORE_ZEMVOCORE_H
#define ZEMVOCORE_ZEMVOCORE_H

#include <CoreFoundation/CoreFoundation.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- statuses ---- */
enum {
    ZEMVO_STATUS_SUCCESS = 1,
    ZEMVO_STATUS_INTERNAL = 0,
    ZEMVO_STATUS_UNKNOWN = -1,
    ZEMVO_STATUS_VALIDATION = -2,
    ZEMVO_STATUS_SESSION_EXISTS = -5,
    ZEMVO_STATUS_NO_SESSION = -6,
    ZEMVO_STATUS_WRONG_PASSWORD = -7,
    ZEMVO_STATUS_SESSION_CORRUPT = -8,
    ZEMVO_STATUS_NOT_FOUND = -10,
    ZEMVO_STATUS_EMPTY_MESSAGE = -15,
    ZEMVO_STATUS_NO_RECIPIENTS = -17,
    ZEMVO_STATUS_DECRYPT_INPUT = -19,
    ZEMVO_STATUS_DECODE_EXISTS = -20,
    ZEMVO_STATUS_NO_DECODE = -21,
    ZEMVO_STATUS_UNLOCK_FAILED = -23,
    ZEMVO_STATUS_NOT_UNLOCKED = -24,
    ZEMVO_STATUS_CORRUPT_MESSAGE = -26,
    ZEMVO_STATUS_NO_ENCODE = -30,
};
/* True for every status other than 1. */
int zemvoIsError(int32_t status);
/* The login "status" (an API code) of a handshake reply that opens the
 * server session and waits for the login step: the client then sends
 * activeSessionLoginStepString (ZemvoCoreAccount.h). */
enum { ZEMVO_LOGIN_STEP_PENDING = -44 };

/* ---- value helpers ---- */
/* A 64-bit number object. */
CFNumberRef numberFromLong(long value);
/* The number's value as a 64-bit integer; 0 for NULL. */
int64_t intFromNumber(CFNumberRef number);
/* Standard Base64 with padding; NULL for NULL or empty data. */
CFStringRef CFGetBase64FromData(CFDataRef data);
/* NULL for NULL, empty or non-Base64 text. */
CFDataRef CFGetDataFromBase64(CFStringRef text);
/* Lower-case hex; NULL for NULL or empty data. */
CFStringRef dataToHex(CFDataRef data);

/* The 31-character identifier salt of salted identifier hashes, the same in
 * every installation and on the server side (a build setting). */
const char *zemvoIdentifierSalt(void);

/* ---- edition ---- */
void zemvoProductSetProductType(int32_t productType);
int32_t zemvoProductGetProductType(void);

/* ---- sessions ---- */
typedef struct ZemvoSession *ZemvoSessionRef;
typedef struct ZemvoSession *ZemvoContextRef; /* the session context */
typedef struct ZemvoSavedCtx ZemvoSavedCtx;

/* Copies the account row's stored values; checks nothing. Status. */
int32_t initSavedCtxDisk(ZemvoSavedCtx **saved, CFDataRef userName, CFDataRef appID,
                         CFDataRef refreshKey, CFDataRef ePrivateKey, CFDataRef userSigningKey,
                         CFNumberRef lastAPID, CFDataRef verifyInfo, CFTypeRef reserved);
void freeSavedCtx(ZemvoSavedCtx **saved);

/* Opens the key file with the password and rebuilds the account's keys.
 * -7 wrong password, -19 sealed values that do not open on this device,
 * -8 stored values that disagree, -2 malformed input. */
ZemvoSessionRef initSessionWithSavedCtxGenNewContext(const ZemvoSavedCtx *saved,
                                                     CFNumberRef clientVersion,
                                                     CFStringRef deviceIdentifier,
                                                     CFDataRef deviceSalt, CFStringRef password,
                                                     CFStringRef databaseKey, CFDataRef keyFile,
                                                     int32_t *status);
/* The same from packed storage keys (the key cache's content). */
ZemvoSessionRef initSessionWithStorageKeys(const ZemvoSavedCtx *saved, CFNumberRef clientVersion,
                                           CFStringRef deviceIdentifier, CFDataRef deviceSalt,
                                           CFDataRef storageKeys, int32_t *status);

/* Stores the process-wide active session, first ending a held one. */
void setActiveSession(ZemvoSessionRef session);
/* The active session or NULL. Kept: the handle stays valid until it is
 * ended; a call on an ended handle reports -6. */
ZemvoSessionRef getActiveSession(void);
/* Ends a session: wipes its keys; calls still running finish first. */
void logoutActiveSession(ZemvoSessionRef session);
/* Kept. NULL and -6 without a live session. */
ZemvoContextRef activeSessionGetActiveContext(ZemvoSessionRef session, int32_t *status);
/* 1 when the password opens the key file and holds this session's keys. */
int32_t unlockSessionWithPassword(ZemvoSessionRef session, CFStringRef password,
                                  CFDataRef keyFile);
/* Kept: the plain user name and the app id. */
CFStringRef activeSessionGetUsername(ZemvoSessionRef session, int32_t *status);
CFStringRef activeSessionGetAppID(ZemvoSessionRef session, int32_t *status);
/* New references: the server ID hash, app id and srvCommID (hex) of the
 * session context, and its correlation id (NULL when none). */
CFStringRef zemvoContextGetUserHash(ZemvoContextRef context);
CFStringRef zemvoContextGetAppID(ZemvoContextRef context);
CFStringRef zemvoContextGetDevID(ZemvoContextRef context);
CFStringRef zemvoContextGetCorrelationID(ZemvoContextRef context);
void zemvoContextSetCorrelationID(ZemvoContextRef context, CFStringRef correlationID);
/* The user's own signing key (root public key), NULL when none. */
CFDataRef zemvoContextGetUserSigningKey(ZemvoContextRef context);

/* ---- values sealed with the local storage key ---- */
/* Where a sealed value is stored: its table, its column and the stable
 * identity of its row (UTF-8, none empty). The place is the seal's
 * additional data, so a value copied into another column or row does not
 * open there (-19). A call without a complete place reports -2. */
typedef struct ZemvoSealPlace {
    const char *table;
    const char *column;
    const char *row;
} ZemvoSealPlace;
/* The fixed row identity of the account row (a store holds one account). */
#define ZEMVO_SEAL_ACCOUNT_ROW "account"

CFDataRef activeSessionEncryptBytes(ZemvoSessionRef session, const ZemvoSealPlace *place, CFDataRef plain,
                                    int32_t *status);
CFDataRef activeSessionDecryptBytes(ZemvoSessionRef session, const ZemvoSealPlace *place, CFDataRef sealed,
                                    int32_t *status);
CFDataRef activeSessionEncryptString(ZemvoSessionRef session, const ZemvoSealPlace *place, CFStringRef text,
                                     int32_t *status);
CFStringRef activeSessionDecryptString(ZemvoSessionRef session, const ZemvoSealPlace *place, CFDataRef sealed,
                                       int32_t *status);
CFDataRef activeSessionEncryptNumber(ZemvoSessionRef session, const ZemvoSealPlace *place, CFNumberRef number,
                                     int32_t *status);
/* A new number: the sealed value, or the default when it does not open. */
CFNumberRef activeSessionDecryptNumber(ZemvoSessionRef session, const ZemvoSealPlace *place, CFDataRef sealed,
                                       CFNumberRef defaultValue, int32_t *status);

/* ---- database key, key file and passphrase protection ---- */
/* The database key text of the storage keys in a first-form key file. */
CFStringRef zemvoDataBaseKeyPasswordToDBKey(CFStringRef password, CFDataRef keyFile,
                                            int32_t *status);
/* The database key text of packed storage keys. */
CFStringRef zemvoDataBaseCachedKeysToDBKey(CFDataRef storageKeys, int32_t *status);
/* kdfId 1 to 4 (scrypt rows); a fresh salt every call. */
CFDataRef zemvoProtectWithPassphrase(CFDataRef plain, CFStringRef passphrase, int32_t kdfId,
                                     int32_t *status);
/* -7 for a wrong passphrase, -2 for malformed bytes. */
CFDataRef zemvoOpenWithPassphrase(CFDataRef protectedValue, CFStringRef passphrase,
                                  int32_t *status);
/* Hex of HKDF-SHA256 of the text. */
CFStringRef getServerHash(CFStringRef text);
CFDataRef encodeServerText(CFDataRef plain, CFDataRef key);
/* NULL for anything that does not open under the key. */
CFDataRef decodeServerText(CFDataRef encoded, CFDataRef key);

/* ---- keys of calls and files ---- */
/* A fresh serialised AES-256-GCM key, 33 bytes. */
CFDataRef zemvoStreamCryptoGenKey(void);
/* Kept: the key-verification data key of the session, and its hash. */
CFDataRef zemvoContextVerifyGetDataKeyFromInfo(ZemvoContextRef context);
CFStringRef zemvoContextVerifyGetDataHashFromInfo(ZemvoContextRef context);

/* ---- server keys and the server-session codec ---- */
/* Each string the Base64 of a P-521 public key; the first seals new
 * handshakes. An empty or NULL array clears them. 1, or -2 for a key that
 * does not import. */
int32_t zemvoCryptoSetServerKeys(CFArrayRef keys);
/* A handshake envelope (raw bytes) of the request JSON, sealed to the first
 * server key; the session keeps the handshake for its reply. -2 without a
 * server key or with empty JSON. */
CFDataRef activeSessionBeginServerHandshake(ZemvoSessionRef session, CFDataRef json, int32_t *status);
/* Opens the reply to the session's last handshake: the reply JSON, or NULL
 * and -19 when it does not open. */
CFDataRef activeSessionOpenServerReply(ZemvoSessionRef session, CFDataRef reply, int32_t *status);
/* Establishes the server session from a login reply's "sid", "snonce" and
 * "sepk" (Base64); the handshake is consumed. 1, -2 or -19. */
int32_t activeSessionStartServerSession(ZemvoSessionRef session, CFStringRef sid, CFStringRef snonce,
                                        CFStringRef sepk);
/* Non-zero on success with a new data object in *out. */
int zemvoContextEncServerSessionBytes(ZemvoContextRef context, CFDataRef in, CFDataRef *out);
int zemvoContextDecServerSessionBytes(ZemvoContextRef context, CFDataRef in, CFDataRef *out);

/* ---- payloads sent before an account exists ---- */
/* A registration payload: the JSON text sealed in a handshake envelope to
 * the first server key. payload: Base64 of the envelope ("json_secure");
 * payloadId: hex of its client nonce ("json_id"); requestJson: the text
 * sealed; replyKey: the secret that opens the reply (keep it in memory
 * only). */
typedef struct ZemvoRegistrationPayload {
    CFStringRef payload;
    CFStringRef payloadId;
    CFStringRef requestJson;
    CFStringRef replyKey;
} ZemvoRegistrationPayload;
/* NULL without a server key, for empty text or when sealing fails. */
ZemvoRegistrationPayload *zemvoEncryptServerRegistration(CFStringRef json);
void zemvoRegistrationPayloadFree(ZemvoRegistrationPayload **payload);
/* The reply JSON text of a raw handshake reply, opened with the payload's
 * reply key; NULL when it does not open. */
CFStringRef zemvoDecryptServerRegistration(CFDataRef reply, CFStringRef replyKey);

/* ---- bare status replies ---- */
/* The reply bytes as text, surrounding blanks removed; NULL when empty or
 * not UTF-8. */
CFStringRef stringFromResult(CFDataRef result);
/* The decimal status of the text as a new number; -2 for NULL or text that
 * is not a decimal integer (never NULL). */
CFNumberRef zemvoStatusFromString(CFStringRef text);

/* ---- EC keys and identities ---- */
typedef struct ec_key ZemvoECCKeypair;
struct identity;
/* A public P-521 key; NULL when the bytes do not import. */
ZemvoECCKeypair *zemvoECCKeypairInitWithPublicKey(CFDataRef publicKey);
void zemvoECCKeypairFree(ZemvoECCKeypair **key);
/* A root identity of the crypto library: identifier = the user ID hash of
 * userId, signing key = a copy of key. Free with identity_destroy. */
struct identity *zemvoIdentityChainCreateIdentityID(CFStringRef userId, const ZemvoECCKeypair *key,
                                                   int32_t type);

/* ---- users, aliases and devices ---- */
typedef struct ZemvoAppStorage {
    CFDataRef appIDSec;
    CFStringRef appIDHash;
    CFDataRef pubKey;
    CFDataRef pubKey2;
    CFDataRef ecSigningKeySig;
    CFDataRef extraKey1;
    CFDataRef extraKey2;
    CFDataRef extraKey3;
    CFDataRef extraKey4;
    int32_t verified;
} ZemvoAppStorage;

typedef struct ZemvoUserStorage {
    ZemvoContextRef context;       /* kept: the session context it was made in */
    CFDataRef secureUserID;        /* UserIDSec */
    CFStringRef userIDHash;
    CFDataRef alias;
    CFStringRef aliasHash;
    CFMutableArrayRef apps;        /* of ZemvoAppStorage*, owned by the record */
    CFDataRef name;                /* userNameSec */
    CFDataRef signingKey;          /* sealed root public key */
    CFDataRef uspsSec;
    CFStringRef customName;
    int32_t verificationStatus;
    int32_t starred;
    int32_t inactive;
    int32_t blocked;
    int32_t bot;
} ZemvoUserStorage;

typedef struct ZemvoUserInternal {
    CFStringRef userID;            /* the plain user id */
} ZemvoUserInternal;

/* The keyed secure alias of a plain user id (hex). */
CFStringRef activeSessionGetSecureAlias(ZemvoSessionRef session, int32_t *status,
                                        CFStringRef userID);
/* The alias of newID; NULL when the server ID hash is empty. */
CFStringRef activeSessionGetUpdatedSecureAlias(ZemvoSessionRef session, CFStringRef newID,
                                               CFStringRef serverIDHash);
/* A record from a row's sealed fields. */
ZemvoUserStorage *activeSessionImportUserStorage(ZemvoSessionRef session, CFStringRef userIDHash,
                                                 CFDataRef secureUserID, CFDataRef alias,
                                                 CFDataRef name, CFStringRef aliasHash,
                                                 CFDataRef signingKey, CFDataRef uspsSec,
                                                 CFArrayRef apps, int32_t verified,
                                                 CFStringRef customName, int32_t *status);
/* The plain user id of a record: its alias, else its name, unsealed. */
ZemvoUserInternal *activeSessionDecodeUser(ZemvoSessionRef session, const ZemvoUserStorage *user,
                                           int32_t *status);
void ZemvoUserInternalFree(ZemvoUserInternal **user);
/* A record for a plain user id: server ID hash, local hash, alias, seals. */
ZemvoUserStorage *activeSessionCreateUserWithUsername(ZemvoSessionRef session, CFStringRef userID,
                                                      int32_t *status);
/* The same inside a session context; NULL without a live context. */
ZemvoUserStorage *getZemvoUserStorageWithUserID(CFStringRef userID, ZemvoContextRef context);
/* A record for userName with an optional custom name and sealed fields;
 * returns 1 on success, 0 otherwise. */
int initZemvoUserStorageUserAlias(ZemvoUserStorage **user, CFStringRef userName,
                                  CFStringRef customName, CFDataRef alias, CFDataRef signingKey,
                                  CFDataRef uspsSec, ZemvoContextRef context);
/* The record of the signed-in user. */
ZemvoUserStorage *activeSessionGetSelfUser(ZemvoSessionRef session, int32_t *status);
/* The plain signing key (root public key) of a record. */
CFDataRef activeSessionGetUserSigningKey(ZemvoSessionRef session, const ZemvoUserStorage *user,
                                         int32_t *status);
void ZemvoUserStorageFree(ZemvoUserStorage **user);
/* Frees every record of an array of ZemvoUserStorage* and the array. */
void ZemvoUserStorageFreeArray(CFMutableArrayRef *users);

/* An app value; the order of the extra keys is 1, 2, 4, 3. */
ZemvoAppStorage *initZemvoApp(ZemvoContextRef context, CFDataRef appIDSec, CFStringRef appIDHash,
                              CFDataRef pubKey, CFDataRef pubKey2, CFDataRef ecSigningKeySig,
                              CFDataRef extraKey1, CFDataRef extraKey2, CFDataRef extraKey4,
                              CFDataRef extraKey3);
void freeZemvoAppStorage(ZemvoAppStorage **app);

/* The keyed local hash of a user's server ID hash, and of an app id. */
CFStringRef zemvoContextLocalUserHash(ZemvoContextRef context, CFStringRef serverIDHash);
CFStringRef zemvoContextLocalAppHash(ZemvoContextRef context, CFStringRef appID);

/* ---- account-level bridges ---- */
/* bcrypt "$2y$" of the password with the given salt setting. */
CFStringRef authHashCreate(CFStringRef password, CFStringRef salt, int32_t *status);
/* A network bootstrap file protected with a passphrase; NULL when it does
 * not open. */
CFStringRef zemvoCryptoDecryptConfiguration(CFStringRef passphrase, CFDataRef data);

#ifdef __cplusplus
}
#endif

#include <zemvocore/ZemvoCoreAccount.h>
#include <zemvocore/ZemvoCoreMessages.h>
#include <zemvocore/ZemvoCoreSignIn.h>

#endif
