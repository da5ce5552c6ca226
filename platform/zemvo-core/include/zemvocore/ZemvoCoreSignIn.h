/*
 * Sign-in calls besides the login itself: the move of an account from the
 * older server interface, answers that carry a bare integer, the
 * self-provisioning step of the sign-up flow and the verification data it
 * may carry. Conventions are those of ZemvoCore.h; the formats are
 * docs/core-library-formats.md, section 15.
 */
#ifndef ZEMVOCORE_ZEMVOCORESIGNIN_H
#define ZEMVOCORE_ZEMVOCORESIGNIN_H

#include <CoreFoundation/CoreFoundation.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZemvoSession *ZemvoSessionRef;

/* A fresh serialised AES-256-GCM key (33 bytes). */
CFDataRef randomGCMKey(void);

/* Base64 of a handshake envelope of {"op":"migrate117","user","app",
 * "deviceProof"}: the device proves itself with its node key as at login,
 * since no server session exists yet. The seed (Base64) and the refresh
 * hash (Base64 of SHA-256 of the new refresh key) wait in the session for
 * the step: once zemvoLoginProcessResult has read the handshake reply
 * (ZEMVO_LOGIN_STEP_PENDING), activeSessionLoginStepString seals them. The
 * refresh key itself never travels. -2 without a seed, a refresh key or a
 * server key; -6 without a session. */
CFStringRef activeSessionGet117MigrationString(ZemvoSessionRef session, CFDataRef seed, CFDataRef refreshKey,
                                               int32_t *status);

/* An answer that carries nothing secret: the decimal status text, or plain
 * JSON {"status":n} (with an optional "value"). Returns n (the value when
 * `value` is given and present goes to *value); status 1, or -2 (returning
 * -2) when the answer reads as neither. */
int32_t activeSessionProcessIntResponse(CFDataRef response, int32_t *status);
int32_t activeSessionProcessIntResponseWithValue(CFDataRef response, int32_t *value, int32_t *status);

/* The provisioning request: the dictionary's entries (string keys; string
 * and number values) as one JSON object, with "blob" (Base64 of SHA-256 of
 * the data) when data is given, sealed as a registration payload. The
 * record's json_secure and json_id are posted; json is the plain request
 * (never logged); key opens the answer. NULL without a server key or for
 * an empty dictionary. */
typedef struct ZemvoRegistrationJson {
    CFStringRef jsonSecure;
    CFStringRef jsonId;
    CFStringRef json;
    CFStringRef key;
} ZemvoRegistrationJson;
ZemvoRegistrationJson *zemvoProvisionUserString(CFDictionaryRef values, CFDataRef data);
void zemvoDestroyRegistrationJson(ZemvoRegistrationJson **record);
/* Opens the provisioning answer (the raw handshake reply) with the
 * request's key: a new dictionary of its members other than "status"
 * (texts as strings, numbers and booleans as numbers, objects and arrays
 * as arrays of their JSON text), *apiStatus its "status". NULL with -19
 * when it does not open, -2 when it is not a JSON object with a status. */
CFDictionaryRef zemvoProvisionUserProcessResult(CFDataRef response, CFStringRef key, int32_t *apiStatus,
                                                int32_t *status);

/* Verification data sealed under the active session's verification key
 * (AES-256-GCM, section 12 form). */
typedef struct ZemvoVerificationData {
    CFDataRef data;
    int32_t value; /* the format version, 1 */
} ZemvoVerificationData;
/* Seals in->data into out->data (a new reference); 1, or 0 without a
 * session or data. `flags` is reserved (0). */
int encVerificationData(const ZemvoVerificationData *in, ZemvoVerificationData *out, int32_t flags);
/* Opens data sealed under the serialised verification key into a new
 * record in *out (data and version); *out NULL and -19 when it does not
 * open, -2 for empty input. */
void getVerificationDataResult(CFDataRef key, CFDataRef data, ZemvoVerificationData **out, int32_t *status);
void freeVerificationData(ZemvoVerificationData **record);

#ifdef __cplusplus
}
#endif

#endif
