// The session handle behind ZemvoSessionRef and ZemvoContextRef.
//
// Handles are shared by every thread that reads the active session, so a
// handle is reference counted and listed in a registry of live handles.
// A call first acquires the handle through SessionGuard: that fails for a
// handle that was ended (or never existed), and keeps a live one from being
// freed until the call returns. Ending a handle takes it out of the
// registry and drops the registry's reference; the last reference frees it.
#pragma once

#include "CoreBytes.h"
#include "ServerSessionState.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocrypto/crypto_ctx.h>

#include <atomic>
#include <mutex>
#include <string>

namespace zcore {
struct MessageContexts;
void freeMessageContexts(MessageContexts *contexts);
}

struct ZemvoSavedCtx {
    zcore::Bytes userName;
    zcore::Bytes appID;
    zcore::Bytes refreshKey;
    zcore::Bytes ePrivateKey;
    zcore::Bytes userSigningKey;
    int64_t lastAPID = 0;
    zcore::Bytes verifyInfo;
};

struct ZemvoSession {
    std::atomic<int> refs{1};

    // Fixed after construction; read without the lock.
    crypto_ctx *ctx = nullptr;
    std::string userName;      // lower-cased plain user name
    std::string appId;         // hex of the node identifier
    std::string serverIdHash;  // hex of the root identifier
    std::string devIdHex;      // hex of srv_comm_id
    zcore::Bytes refreshKey;
    zcore::Bytes passwordToken; // empty when opened from cached keys
    zcore::Bytes verifyKey;     // serialised key of the verification info
    int64_t lastAPID = 0;
    int32_t clientVersion = 0;
    zcore::Bytes deviceIdentifier; // UTF-8, what the caches are sealed to
    CFStringRef keptUserName = nullptr;
    CFStringRef keptAppId = nullptr;
    CFDataRef keptVerifyKey = nullptr;
    CFStringRef keptVerifyHash = nullptr;

    // Guarded by mutex.
    std::mutex mutex;
    std::string correlationId;
    zcore::ServerSessionState server;

    // The open encodings and decode contexts; made by the first message call,
    // locked on their own (CoreMessageContexts.h).
    std::once_flag messagesOnce;
    zcore::MessageContexts *messages = nullptr;

    ~ZemvoSession();
};

namespace zcore {

// Registers a new handle (one reference, held by the registry).
void registerSession(ZemvoSession *session);
// Ends a handle: out of the registry, then its reference is dropped.
void endSession(ZemvoSession *session);

class SessionGuard
{
public:
    explicit SessionGuard(ZemvoSession *session);
    ~SessionGuard();
    SessionGuard(const SessionGuard &) = delete;
    SessionGuard &operator=(const SessionGuard &) = delete;
    explicit operator bool() const { return m_session != nullptr; }
    ZemvoSession *operator->() const { return m_session; }
    ZemvoSession &operator*() const { return *m_session; }
    ZemvoSession *get() const { return m_session; }

private:
    ZemvoSession *m_session = nullptr;
};

// One of the local storage key's subkeys (STORAGE_KEYS_LOCAL_*, 32 bytes).
Bytes localSubkey(const ZemvoSession &session, const char *purpose);
// Where the core's own sealed record fields are stored: the store's table
// and column names, and the row identities each table binds them to.
namespace stored {
inline constexpr char account[] = "Zemvo_Account";
inline constexpr char user[] = "Zemvo_User";
inline constexpr char app[] = "Zemvo_App";
inline constexpr char keyPair[] = "Zemvo_KeyPair";
inline constexpr char message[] = "Zemvo_Message";
// Message rows are renamed when the server numbers an outbox, so a body
// key is bound to its table and column only (it authenticates its packet).
inline constexpr char messageRow[] = "message";
} // namespace stored

// A place of a core-sealed field; the row text is kept by the place.
struct Place {
    const char *table;
    const char *column;
    std::string row;
    seal_place view() const { return seal_place{table, column, row.c_str()}; }
};
Place accountPlace(const char *column);
Place keyPairPlace(const char *column, int64_t identifier);
// User rows are bound to their userIDHash, app rows to their appIDHash.
Place userPlace(const char *column, CFStringRef userIDHash);
Place appPlace(const char *column, CFStringRef appIDHash);
// The place's additional data; empty for an incomplete place.
Bytes placeData(const seal_place &place);
// Local seal and open (serialised AES-256-GCM result) bound to a place;
// empty or false on failure or without a complete place.
Bytes sealLocal(const ZemvoSession &session, const Place &place, const Bytes &plain);
bool openLocal(const ZemvoSession &session, const Place &place, const Bytes &sealed, Bytes &plain);
Bytes sealLocalAt(const ZemvoSession &session, const seal_place &place, const Bytes &plain);
bool openLocalAt(const ZemvoSession &session, const seal_place &place, const Bytes &sealed, Bytes &plain);
// Seal and open under a given seal subkey (before a session exists).
Bytes sealWithKey(const Bytes &sealKey, const Place &place, const Bytes &plain);
bool openWithKey(const Bytes &sealKey, const Place &place, const Bytes &sealed, Bytes &plain);
// Keyed local hashes of the formats document.
std::string keyedHex(const ZemvoSession &session, std::string_view label, std::string_view value);
// The user ID hash: SHA-256 of the text repeated 11759 times, hex.
std::string userIdHash(std::string_view name);
// The bytes of an answer that arrives as Base64 text (trailing blanks and
// line ends ignored); empty when it is not Base64.
Bytes decodeBase64Answer(CFDataRef response);
// Lower-cases ASCII letters; other characters stay.
std::string lowerAscii(std::string_view text);

}
