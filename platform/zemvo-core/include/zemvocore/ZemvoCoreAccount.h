/*
 * The account side of the core library: the caches sealed to this device,
 * the login request and its result. Conventions are those of ZemvoCore.h;
 * the formats are docs/core-library-formats.md, sections 4 and 7.
 */
#ifndef ZEMVOCORE_ZEMVOCOREACCOUNT_H
#define ZEMVOCORE_ZEMVOCOREACCOUNT_H

#include <CoreFoundation/CoreFoundation.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZemvoSession *ZemvoSessionRef;

/* ---- caches sealed to the device ---- */
/* The device secret that, with the device identifier, keys the caches: 32
 * bytes kept outside the data directory. 1, or -2 (the secret in use is
 * kept) for anything but 32 bytes, NULL included. Until a secret is set no
 * cache is sealed or opened and no cache key is given (-1). */
int32_t zemvoSetDeviceSecret(CFDataRef secret);
/* Forgets the device secret (wiped); caches are refused from then on. */
void zemvoClearDeviceSecret(void);
/* The serialised 33-byte cache key of a device identifier. -2 for an empty
 * identifier, -1 without a device secret. */
CFDataRef zemvoDeviceCacheKey(CFStringRef deviceIdentifier, int32_t *status);
/* The same from the device record's system salt, SHA-256 of the UTF-8
 * device identifier (32 bytes). */
CFDataRef zemvoDeviceCacheKeyFromSystemSalt(CFDataRef systemSalt, int32_t *status);

typedef struct ZemvoPasswordCache {
    CFDataRef first;  /* the "d" file: the value sealed under k, then the device key */
    CFDataRef second; /* the "c" file: the random key k */
} ZemvoPasswordCache;

/* The session's packed storage keys, sealed for the session's device. */
ZemvoPasswordCache *activeSessionCreateCachedKeys(ZemvoSessionRef session, int32_t *status);
/* The database key text, sealed the same way; -2 for an empty text. */
ZemvoPasswordCache *activeSessionCreatePasswordCache(ZemvoSessionRef session, CFStringRef databaseKey,
                                                     int32_t *status);
void freePasswordCache(ZemvoPasswordCache **cache);
/* The packed storage keys of a key cache; the session may be NULL. -19 when
 * the files do not open for this device identifier and secret. */
CFDataRef activeSessionGetCachedKeysWithCache(ZemvoSessionRef session, CFDataRef cFile, CFDataRef dFile,
                                              CFStringRef deviceIdentifier, int32_t *status);
/* The database key text of a database-key cache. */
CFStringRef activeSessionGetPasswordWithCache(ZemvoSessionRef session, CFDataRef cFile, CFDataRef dFile,
                                              CFStringRef deviceIdentifier, int32_t *status);

/* ---- login ---- */
/* Base64 of a handshake envelope of the login request, proving the device
 * with a signature of its node key. Empty texts pass as NULL. It carries no
 * secret: the texts and, with a typed password, the password token wait in
 * the session for the login step (activeSessionLoginStepString); the
 * handshake only announces a token. */
CFStringRef activeSessionLoginString(ZemvoSessionRef session, int32_t *status, CFStringRef gcmID,
                                     uint8_t relogin, uint8_t changePassword, CFStringRef code,
                                     CFStringRef ssoAccess, CFStringRef ssoRefresh, CFStringRef ssoId);

/* What the server said about a login; members missing from its receipt
 * keep their defaults. Booleans are 0 or 1. */
typedef struct ZemvoLoginReceipt {
    CFStringRef loginJson; /* the receipt object as JSON text */
    int32_t loginFlagA;
    int32_t forceUpgrade;
    int32_t serverTime;    /* -1 */
    int32_t loginFlagB;
    int32_t unlockState;
    int32_t loginValue;
    CFStringRef serverMessage;
    int32_t loginValueB;
    int32_t unlockResult;  /* 1 the unlock failed, 2 the device is suspended */
    int32_t loginValueA;   /* -1 */
    CFStringRef sessionValueB;
    CFStringRef sessionValueC; /* push-channel token */
    CFStringRef s3ValueA;
    CFStringRef s3ValueB;
    CFStringRef s3ValueC;
    CFStringRef s3ValueD;
    int32_t suppressServerMessage;
    CFStringRef sessionValueA; /* network id */
    int32_t loginValueC;       /* network-information version */
    CFDataRef verifyInfo;
    CFStringRef userSettingsJson;
    CFStringRef directoryServer;
    CFStringRef ssoValue;
    int32_t ssoFlag;
    CFStringRef ssoBlobA;
    CFStringRef ssoBlobB;
    int32_t ssoOption;
    int32_t loginValueD;       /* -1 */
    int32_t loginFlagC;
    int32_t isAdmin;
    int32_t refreshInterval;   /* 1800 */
    int32_t fallbackKeyId;
} ZemvoLoginReceipt;

/* Opens a reply of the login (the Base64 text the server sent): the
 * handshake reply to the login string, or the session envelope answering
 * the login step. *apiCode is the reply's "status", or -2 for a reply that
 * does not open or parse. A handshake reply with ZEMVO_LOGIN_STEP_PENDING
 * starts the server session; it never yields a receipt, and its status 0
 * reads as -2. NULL when the reply carries no receipt. */
ZemvoLoginReceipt *zemvoLoginProcessResult(ZemvoSessionRef session, CFDataRef response, int32_t *apiCode);
/* Base64 of a session envelope of the step that the last login string (or
 * migration string) prepared: {"op":"loginStep", "pw":token with a typed
 * password, "gcmID","code","ssoAccess","ssoRefresh","ssoId" when given} or
 * {"op":"migrate117Step","seed","refresh"}, sent only under the session keys
 * after a reply with ZEMVO_LOGIN_STEP_PENDING. The step and the token are
 * wiped once sealed. -2 without a prepared step or a session channel. */
CFStringRef activeSessionLoginStepString(ZemvoSessionRef session, int32_t *status);
void freeZemvoLoginReceipt(ZemvoLoginReceipt **receipt);

/* ---- sealed answers ---- */
/* The JSON text of a sealed answer (the Base64 text of a server -> client
 * session envelope); *flag is the answer's "status" (0 when the server
 * accepted the call). NULL with -19 when it does not open, -2 when it is
 * not a JSON object. */
CFStringRef activeSessionGetInitCallResultJSON(ZemvoSessionRef session, CFDataRef response, int32_t *flag,
                                               int32_t *status);

/* ---- account, device and key calls (section 8) ---- */
/* Request texts: Base64 of a session envelope; NULL and an error status
 * without a server session. */
CFStringRef activeSessionGetSelfQueryString(ZemvoSessionRef session, int32_t *status);
CFStringRef activeSessionIDConnectString(ZemvoSessionRef session, CFStringRef id, int32_t kind, int32_t flag,
                                         int32_t *status);
CFStringRef activeSessionIDConnectVerifyString(ZemvoSessionRef session, CFStringRef id, CFStringRef code,
                                               int32_t *status);
CFStringRef activeSessionSuspendAccountString(ZemvoSessionRef session, CFDataRef data, CFStringRef text,
                                              int32_t *status);
CFStringRef activeSessionSuspendDeviceString(ZemvoSessionRef session, CFStringRef appID, int32_t *status);

typedef struct ZemvoSelfId {
    CFStringRef text;
    int32_t kind; /* 1, or another kind the server names */
    int32_t flag;
} ZemvoSelfId;

typedef struct ZemvoUserSelf {
    int32_t flag;
    ZemvoSelfId *ids;
    int32_t idCount;
    CFStringRef appId;
    CFStringRef sortName;
    CFStringRef deviceType;
    CFStringRef deviceId;
    int32_t deviceFlag;
    int64_t lastLogin;
} ZemvoUserSelf;

typedef struct ZemvoUserSelfArray {
    ZemvoUserSelf *entries;
    int32_t count;
} ZemvoUserSelfArray;

/* The self-query answer's entries; *apiStatus is the answer's "status". */
ZemvoUserSelfArray *zemvoSelfQueryResult(ZemvoSessionRef session, CFDataRef response, int32_t *apiStatus,
                                         int32_t *status);
void freeZemvoUserSelfArray(ZemvoUserSelfArray **array);
/* The answer's "status" (the server's code); -2 when it does not open. */
int32_t zemvoIDConnectResult(ZemvoSessionRef session, CFDataRef response, int32_t *status);
int32_t zemvoSuspendDeviceResult(ZemvoSessionRef session, CFDataRef response, int32_t *status);
int32_t zemvoGetKeyUploadResult(ZemvoSessionRef session, CFDataRef response, int32_t *status);

typedef struct ZemvoKeygenEntry {
    int32_t identifier;
    CFDataRef privateKey; /* local seal of the DER private key */
    CFDataRef publicKey;  /* local seal of the public key (pub_data) */
} ZemvoKeygenEntry;

typedef struct ZemvoKeygenReceipt {
    ZemvoKeygenEntry *entries;
    int32_t count;
    CFStringRef uploadText; /* the keyUpload request text */
    int64_t lastKeyId;
    int32_t fallback;
} ZemvoKeygenReceipt;

/* count fresh P-521 key pairs with the identifiers after the session's
 * highest one, each public key signed by the node key; with fallback the
 * first is the fallback pair. -2 for count < 1 or > 100 or serverTime < 1. */
ZemvoKeygenReceipt *activeSessionGenerateEcKeys(ZemvoSessionRef session, CFNumberRef count, uint8_t fallback,
                                                CFNumberRef serverTime, int32_t *status);
void freeKeygenReceipt(ZemvoKeygenReceipt **receipt);

/* ---- network membership, profile and verification requests ---- */
/* Array entries are strings; empty ones are left out. */
CFStringRef activeSessionGetNetworkInvitesString(ZemvoSessionRef session, int32_t *status);
CFStringRef activeSessionGetBotDirectoryString(ZemvoSessionRef session, int32_t *status);
CFStringRef activeSessionInviteUsersString(ZemvoSessionRef session, CFArrayRef a, CFArrayRef b, int32_t *status);
CFStringRef activeSessionJoinNetworkString(ZemvoSessionRef session, CFStringRef network, CFArrayRef users,
                                           int32_t *status);
CFStringRef activeSessionRefuseNetworkString(ZemvoSessionRef session, CFArrayRef users, int32_t *status);
CFStringRef activeSessionGetVerificationDataString(ZemvoSessionRef session, CFStringRef user, int32_t *status);
/* The profile travels sealed with the remote storage key (Base64). */
CFStringRef activeSessionSetUserProfileString(ZemvoSessionRef session, CFDataRef profile, int32_t *status);
/* 1 when the answer opens and its "status" is 0; -19 when it does not
 * open; -2 otherwise. */
int32_t activeSessionProcessSetUserProfileResponse(ZemvoSessionRef session, CFDataRef response, int32_t *status);

/* The password change request: the tokens of both passwords (never the
 * passwords), the new key file and the recovery key protected with the new
 * password, both Base64. NULL without a server session or a password. */
CFStringRef activeSessionInitPasswordChangeString(ZemvoSessionRef session, CFStringRef oldPassword,
                                                  CFStringRef newPassword, CFDataRef keyFile,
                                                  CFDataRef recovery);

/* ---- two-factor and account security ---- */
/* The two-factor confirmation (the code the user typed; disable switches
 * two-factor authentication off) and the session's default server header,
 * a request with no fields of its own. */
CFStringRef activeSessionGetConfirmTwoFactorString(ZemvoSessionRef session, uint8_t disable, CFStringRef code,
                                                   int32_t *status);
CFStringRef activeSessionDefaultServerHeaderString(ZemvoSessionRef session, int32_t *status);
/* The "status" of a sealed {"status":n} answer (the password change); -2
 * when it does not open (status out -19) or has none. */
int32_t zemvoProcessResultZeroType(ZemvoSessionRef session, CFDataRef response, int32_t *status);

/* ---- network information ---- */
typedef struct ZemvoNetworkInvite {
    CFStringRef name;
    int32_t version;
    CFStringRef image;  /* a data URL ("data:image/png;base64,...") or NULL */
    CFArrayRef admins;  /* strings: the administrators' e-mail addresses */
} ZemvoNetworkInvite;

/* The network-information answer {"status":0,"name","version","image",
 * "admins":[...]}; *apiCode is its "status". NULL when it does not open. */
ZemvoNetworkInvite *activeSessionGetNetworkInfoResult(ZemvoSessionRef session, CFDataRef response,
                                                      int32_t *apiCode, int32_t *status);
void freeNetworkInvite(ZemvoNetworkInvite **invite);

/* ---- contact backup ---- */
/* Sealed under the remote storage key, which every device of the account
 * derives from the root keys (a cipher result, section 3 form); -6 without a
 * session, -2 for empty input, -19 for anything that does not open. */
CFDataRef activeSessionEncryptRemoteBytes(ZemvoSessionRef session, CFDataRef plain, int32_t *status);
CFDataRef activeSessionDecryptRemoteBytes(ZemvoSessionRef session, CFDataRef sealed, int32_t *status);
/* The request text of a contact backup download (op "backup"). */
CFStringRef activeSessionGetBackupString(ZemvoSessionRef session, int32_t *status);
/* Lower-case hex digest of the bytes; kind 1 is SHA-256 (other kinds NULL). */
CFStringRef getDataHashHex(CFDataRef data, int32_t kind);

/* ---- contact queries ---- */
/* One address book entry: e-mail addresses, phone numbers (arrays of
 * strings, copied) and two names (retained). */
typedef struct ZemvoContactBookEntry {
    CFArrayRef emails;
    CFArrayRef phones;
    CFStringRef name;
    CFStringRef secondName;
} ZemvoContactBookEntry;
ZemvoContactBookEntry *initContactBookEntry(CFArrayRef emails, CFArrayRef phones, CFStringRef name,
                                            CFStringRef secondName);
void freeContactBookEntry(ZemvoContactBookEntry **entry);
/* Frees every entry of an array made without callbacks, then the array. */
void freeContactBookEntryArray(CFMutableArrayRef *entries);
/* {"op":"contactQuery","tag","ids":[server ID hashes of the addresses],
 * "phones":[hex SHA-256 of the identifier salt and the number]}. */
CFStringRef activeSessionContactQueryString(ZemvoSessionRef session, const ZemvoContactBookEntry *entry,
                                            CFStringRef tag, int32_t *status);
/* The answer {"status","tag","users":[{"id"}],"missing"} (Base64 text) for
 * the same tag: an array of new ZemvoUserStorage records (free with
 * ZemvoUserStorageFreeArray); NULL when it does not open or names another
 * tag. */
/* The same for a whole address book at once (an array of entries, not
 * retained): {"op":"contactScan","tag","ids","phones"}; the answer has the
 * query's form and is read with zemvoContactQueryProcessResult. */
CFStringRef activeSessionContactScanString(ZemvoSessionRef session, CFArrayRef entries, CFStringRef tag,
                                           int32_t *status);
CFMutableArrayRef zemvoContactQueryProcessResult(ZemvoSessionRef session, CFDataRef response, CFStringRef tag,
                                                 int32_t *missing, int32_t *apiStatus, int32_t *status);

#ifdef __cplusplus
}
#endif

#endif
