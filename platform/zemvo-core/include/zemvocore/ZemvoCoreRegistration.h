/*
 * Registration with the organisation's server: a new user, this device
 * added to an existing account, or a check of the password that fetches
 * this device's storage keys again. Conventions are those of ZemvoCore.h;
 * the formats are docs/core-library-formats.md, section 9.
 *
 * One registration is used by one thread at a time. Texts the server is
 * sent are Base64; answers are the Base64 texts the server sent.
 */
#ifndef ZEMVOCORE_ZEMVOCOREREGISTRATION_H
#define ZEMVOCORE_ZEMVOCOREREGISTRATION_H

#include <CoreFoundation/CoreFoundation.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZemvoRegistration *ZemvoRegistrationRef;

/* Starts a registration for userId on this device. dsBytes, when given,
 * is the 64-byte device salt ("ds.zmv"); otherwise a fresh one is made.
 * txId, third and extra are kept for the server and may be NULL. 1, or -2
 * for an empty user id or device identifier or a salt of another length. */
int32_t zemvoInitEnterpriseRegistration(ZemvoRegistrationRef *registration, CFStringRef deviceIdentifier,
                                        uint8_t newUser, CFDataRef dsBytes, uint8_t sync, uint8_t rekey,
                                        uint8_t sso, CFStringRef userId, CFStringRef txId, CFStringRef third,
                                        CFTypeRef extra);
/* Stores what the user entered. The password stays only to derive tokens,
 * the key file and the recovery protection; it is wiped on free. */
int32_t zemvoUpdateRegistration(ZemvoRegistrationRef registration, CFStringRef userName, CFStringRef password,
                                int32_t platform, CFStringRef label, CFStringRef atoCode, uint8_t passwordChange);
/* Frees (and wipes) a registration; NULL and a pointer to NULL accepted. */
void zemvoRegistrationFree(ZemvoRegistrationRef *registration);

/* Read-outs; NULL when not known yet. */
CFDataRef zemvoRegistrationGetDeviceSalt(ZemvoRegistrationRef registration);
/* The "json_id" of the registration's next request: the hex of the salt
 * step's client nonce, then the hex of the registration channel's id. */
CFStringRef zemvoRegistrationGetPayloadId(ZemvoRegistrationRef registration);
int32_t zemvoRegistrationUserExists(ZemvoRegistrationRef registration);
int32_t zemvoRegistrationAttemptsLeft(ZemvoRegistrationRef registration); /* -1 when none */
int32_t zemvoRegistrationActiveDevices(ZemvoRegistrationRef registration);
CFStringRef zemvoRegistrationServerUserId(ZemvoRegistrationRef registration);
CFStringRef zemvoRegistrationDeviceIdHex(ZemvoRegistrationRef registration);
uint8_t zemvoRegistrationIsRekey(ZemvoRegistrationRef registration);

/* The salt step: a handshake envelope of {"op":"registerSalt","user"}. Its
 * answer opens the registration channel; *apiStatus is the answer's
 * "status" (-2 when it does not open). Returns 1 when the channel is open. */
CFStringRef zemvoCheckRegistrationGetSaltString(ZemvoRegistrationRef registration, int32_t *status);
int32_t zemvoRegistrationCheckGetSaltProcessResult(ZemvoRegistrationRef registration, CFDataRef response,
                                                   int32_t *apiStatus);
/* The check, on the channel: the password token and this device. The
 * answer carries "attemptsLeft", "serverUserId", "active_devices" and, for
 * an existing account, "rootKeysExported" and "recoveryProtected". 1 when
 * the answer opened (whatever its status). */
CFStringRef zemvoCheckRegistrationString(ZemvoRegistrationRef registration, int32_t *status);
int32_t zemvoCheckRegistrationProcessResult(ZemvoRegistrationRef registration, CFDataRef response,
                                            int32_t *apiStatus);

/* What a committed registration leaves: the final request and the account
 * row's values (docs section 3) with the first key pair, a fallback pair. */
typedef struct ZemvoRegistrationReceipt {
    CFStringRef requestString; /* "json_secure" of the final registration */
    CFDataRef userName;
    CFDataRef appID;
    CFDataRef refreshKey;
    CFDataRef ePrivateKey;
    CFDataRef userSigningKey;
    CFDataRef rootKeys;
    int64_t lastAPID;
    int32_t keyId;
    CFDataRef keyPrivate; /* local seal of the DER private key */
    CFDataRef keyPublic;  /* local seal of the public key */
    CFDataRef verifyInfo; /* local seal of the key-verification info */
} ZemvoRegistrationReceipt;
/* Makes the account's keys: new ones for a new user, else those the check
 * fetched (opened with the password). -7 when the password does not open
 * them, -2 before a successful check. */
ZemvoRegistrationReceipt *zemvoCommitRegistration(ZemvoRegistrationRef registration, int32_t *status);
void zemvoRegistrationReceiptFree(ZemvoRegistrationReceipt **receipt);
/* The answer to the final request: its "status" (-2 when it does not
 * open). */
int32_t zemvoRegistrationProcessResult(ZemvoRegistrationRef registration, CFDataRef response);

/* The storage keys of a committed registration, packed, or as a first-form
 * key file under the password. */
CFDataRef zemvoRegistrationGetStorageKeys(ZemvoRegistrationRef registration);
CFDataRef zemvoRegistrationGetStorageKeysWithPassword(ZemvoRegistrationRef registration, CFStringRef password);
/* The account's recovery key protected with a password (section 4 form):
 * what a password change stores on the server in place of the copy under
 * the old password. NULL before the account's keys were opened (a
 * successful check and commit) or for an empty password. */
CFDataRef zemvoRegistrationGetRecoveryWithPassword(ZemvoRegistrationRef registration, CFStringRef password);

#ifdef __cplusplus
}
#endif

#endif
