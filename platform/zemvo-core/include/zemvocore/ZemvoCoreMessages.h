/*
 * Messages: encoding a message for recipient device nodes and opening what
 * arrives (docs/core-library-formats.md, section 11). Conventions of
 * ZemvoCore.h: statuses, ownership, records freed through their address.
 */
#ifndef ZEMVOCORE_ZEMVOCOREMESSAGES_H
#define ZEMVOCORE_ZEMVOCOREMESSAGES_H

#include <CoreFoundation/CoreFoundation.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct node;
struct crypto_array;


/* ---- recipient device nodes ---- */
/* What this device publishes about itself, the values a validation answer
 * gives others (all public). */
typedef struct ZemvoDeviceKeys {
    CFStringRef serverIDHash;  /* hex of the root identifier */
    CFDataRef rootPublicKey;
    CFStringRef appID;         /* hex of the node identifier */
    CFDataRef nodePublicKey;
    CFDataRef nodeSignature;   /* the root's signature over the node key, serialised */
    CFDataRef devID;           /* srvCommID bytes */
} ZemvoDeviceKeys;
ZemvoDeviceKeys *activeSessionGetDeviceKeys(ZemvoSessionRef session, int32_t *status);
void freeZemvoDeviceKeys(ZemvoDeviceKeys **keys);

/* A recipient device node of the crypto library from the plain public values
 * a validation answer carries: the user's server ID hash (hex of the root
 * identifier) and root public key, the device's app id (hex of the node
 * identifier), node public key and the root's signature over it (serialised),
 * its srvCommID bytes, and its current ephemeral key (id, public key, the
 * node's signature over it). NULL unless the chain validates and the
 * ephemeral key is signed by the node: a device that fails here never
 * becomes a node. Free with node_destroy. */
struct node *zemvoRecipientNodeCreate(CFStringRef serverIDHash, CFDataRef rootPublicKey, CFStringRef appID,
                                      CFDataRef nodePublicKey, CFDataRef nodeSignature, CFDataRef devID,
                                      int64_t ephemeralKeyID, CFDataRef ephemeralPublicKey,
                                      CFDataRef ephemeralSignature, int32_t *status);
/* The identity chain alone of a device that carries no ephemeral key: 1 when
 * the root's signature over the node key verifies under the root public key,
 * -26 when it does not, -2 for values that do not parse. */
int32_t zemvoIdentityChainVerify(CFStringRef serverIDHash, CFDataRef rootPublicKey, CFStringRef appID,
                                 CFDataRef nodePublicKey, CFDataRef nodeSignature);
/* The hex of the node identity's identifier (the device's app id); NULL when
 * any part is missing. */
CFStringRef zemvoRecipientNodeID(const struct node *recipient);

/* ---- encoding ---- */
typedef struct ZemvoOutboxRecord {
    CFStringRef type;         /* decimal text */
    CFNumberRef timestamp;    /* Unix seconds */
    CFDataRef bodyKey;        /* local seal of the payload key; NULL before the packet */
    CFStringRef pendingID;    /* "T" + 32 hex digits */
    CFNumberRef ttl;
    CFNumberRef bor;
    CFStringRef senderUserID;
    CFStringRef senderAppID;
} ZemvoOutboxRecord;
void freeZemvoOutbox(ZemvoOutboxRecord **outbox);

/* A new encoding: "E" + 32 hex digits. -2 for a type that is not decimal
 * text of 0 to 65535, -6 without a session. */
CFStringRef activeSessionBeginEncode(ZemvoSessionRef session, CFStringRef type, CFStringRef vGroupID,
                                     int32_t *status);
/* -15 empty data, -30 unknown encode id. */
int32_t activeSessionEncodeSetData(ZemvoSessionRef session, CFDataRef data, CFStringRef encodeID);
/* -2 for a negative value, -30 unknown encode id. */
int32_t activeSessionEncodeSetTTL(ZemvoSessionRef session, CFNumberRef seconds, CFStringRef encodeID);
int32_t activeSessionEncodeSetBOR(ZemvoSessionRef session, CFNumberRef seconds, CFStringRef encodeID);
/* The outbox record of the encoding at `time` (Unix seconds; 0 or NULL: now). */
ZemvoOutboxRecord *activeSessionEncodeGetOutbox(ZemvoSessionRef session, int32_t *status, CFNumberRef time,
                                          CFStringRef encodeID);
/* The packet of the encoding for exactly the given nodes (a crypto_array of
 * node*, each verified): the byte form of packet_serialize. The body key of
 * later outbox records is this packet's payload key. -15 without data, -17
 * without nodes, -26 a node that does not verify. */
CFDataRef activeSessionEncodePacket(ZemvoSessionRef session, struct crypto_array *nodes, CFStringRef encodeID,
                                    int32_t *status);
/* Forgets the encoding (its data is wiped). 1 or -30. */
int32_t activeSessionEndEncode(ZemvoSessionRef session, CFStringRef encodeID);

/* The answer to a message post: the JSON object {"status": API code,
 * "msgID": id, "seconds": n, "usec": n} sealed as a session envelope. */
typedef struct ZemvoMessagePostResponse {
    CFStringRef messageID;
    CFNumberRef seconds;
    CFNumberRef usec;
} ZemvoMessagePostResponse;
/* NULL when the answer does not open or names no id; apiCode is the
 * answer's status (or -2). */
ZemvoMessagePostResponse *zemvoPostMessageResult(ZemvoSessionRef session, CFDataRef response, int32_t *status,
                                                 int32_t *apiCode);
void freeMessagePostResponse(ZemvoMessagePostResponse **response);

/* ---- decoding ---- */
typedef struct ZemvoInboxMetaStorage {
    CFStringRef msgID;
    CFStringRef vGroupID;
    CFNumberRef timestamp;
    CFNumberRef usec;
    CFStringRef type;
    CFStringRef senderUserID;
    CFStringRef senderAppID;
    CFDataRef bodyKey;
    CFNumberRef readTimestamp;
} ZemvoInboxMetaStorage;
/* The arguments in the message row's call order; the unused ones are NULL.
 * 1, or -2 without a message id. */
int32_t initZemvoInboxMetaStorage(CFStringRef notUsed, CFStringRef msgID, CFStringRef vGroupID,
                                  CFNumberRef timestamp, CFNumberRef usec, CFStringRef type, CFTypeRef unused1,
                                  CFStringRef senderUserID, CFStringRef senderAppID, CFTypeRef unused2,
                                  CFTypeRef unused3, ZemvoContextRef context, CFTypeRef unused4,
                                  CFDataRef bodyKey, CFNumberRef readTimestamp, ZemvoInboxMetaStorage **meta);
void freeInboxMetaStorage(ZemvoInboxMetaStorage **meta);
/* The metadata of a message known only by its reference (a room state
 * event): id, conversation, type as decimal text, body key, the sender's
 * server ID hash and app ID (both stored as this session's local aliases
 * of them), and the time in seconds (no microseconds). NULL arguments stand for empty values. NULL without a
 * session, a message id or a positive decimal type. Freed with
 * freeInboxMetaStorage. */
ZemvoInboxMetaStorage *zemvoMessageCreateFromTITF(ZemvoSessionRef session, CFStringRef vGroupID, CFStringRef msgID,
                                                  CFStringRef type, CFDataRef msgKey, CFStringRef senderUserIDHash,
                                                  CFStringRef senderAppIDHash, CFNumberRef timestamp);

typedef struct ZemvoPlainPayload {
    int64_t ttl;
    int64_t bor;
    CFStringRef vGroupID;
    int32_t type;
    CFDataRef body;
} ZemvoPlainPayload;

/* Kept by the decode context. */
typedef struct ZemvoContextDecode {
    ZemvoPlainPayload *payload; /* NULL when the opened payload does not parse */
    CFDataRef bodyKey;          /* local seal of the payload key */
} ZemvoContextDecode;

/* Checks the packet against the sender (user record and device app value;
 * signingKey, the plain root public key, replaces the record's when given),
 * opens its header and keeps the context under meta's message id. -26 for a
 * packet that does not verify as the sender's, -20 when the id is open
 * already, -2 for missing input. */
int32_t activeSessionOpenDecodeCtx(ZemvoSessionRef session, const ZemvoInboxMetaStorage *meta,
                                   const ZemvoUserStorage *sender, const ZemvoAppStorage *senderApp,
                                   CFDataRef packet, CFDataRef signingKey);
/* The ephemeral key id the packet names for this device: 1 or more; 0 none;
 * -2 a malformed exchange. NULL and -21 for an unknown id. */
CFNumberRef activeSessionDecodeCtxGetKeyID(ZemvoSessionRef session, CFStringRef msgID, int32_t *status);
/* Opens the payload with the key pair's private key as stored (local seal of
 * the DER), or, with NULL, with the meta's body key. NULL when the payload
 * does not open under the key (not opened); a record without payload when
 * it opens but the plain payload does not parse (not parsed). The record is
 * kept by the context. */
const ZemvoContextDecode *activeSessionDecodeCtxUnlock(ZemvoSessionRef session, CFStringRef msgID,
                                                       CFDataRef privateKey);
/* 1, -21 unknown id. */
int32_t activeSessionCloseDecodeCtx(ZemvoSessionRef session, CFStringRef msgID);
/* The outbox record of an unlocked message this user sent from another
 * device. -21 unknown id, -24 not unlocked. */
ZemvoOutboxRecord *activeSessionDecodeConvertOutbox(ZemvoSessionRef session, CFStringRef msgID, CFNumberRef timestamp,
                                              CFStringRef type, int32_t *status);

/* ---- downloading one stored message ---- */
/* The "/downloadMessage.php" request text for a server message id: Base64 of
 * a session envelope {"op":"downloadMsg","id":msgID}. NULL and -2 for an
 * empty id, -6 without a session. */
CFStringRef activeSessionDownloadMsgString(ZemvoSessionRef session, CFStringRef msgID, int32_t *status);
/* The server's API status of a download answer: an answer of one or two
 * decimal digits is a bare status (returned, and written to out); a longer
 * one is the message packet (0). An empty or non-decimal short answer is -2. */
int32_t zemvoMsgDownloadErrorCheck(ZemvoSessionRef session, CFDataRef data, int32_t *out);

/* ---- conversations ---- */
/* A conversation id for the users (records of this session): "S" (room) or
 * "G" (group) + 64 random hex digits, also for an empty array (a room or
 * group made before its members); for one other user "O" + the hex of
 * SHA-256 of the two server ID hashes in sorted order, joined by ":". */
CFStringRef activeSessionGenerateVGroupID(ZemvoSessionRef session, CFArrayRef users, uint8_t room,
                                          int32_t *status);
/* The conversation restore request's text: Base64 of a session envelope of
 * {"op":"downloadConvos"}. NULL with -6 without a session, -2 without a
 * server session. */
CFStringRef activeSessionGetConvoDownloadString(ZemvoSessionRef session, int32_t *status);
/* Reads the answer to a conversation backup upload (a session envelope of
 * {"status": API code}) with the active session: 1 for API code 0, -1 for
 * any other code, -19 when it does not open, -2 when it is not JSON, -6
 * without a session. `unused` is set to NULL. */
void activeSessionProcessConvoUploadResponse(CFDataRef response, CFTypeRef *unused, int32_t *status);

#ifdef __cplusplus
}
#endif

#endif
