#include "CoreSession.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <map>
#include <mutex>
#include <unordered_set>

ZemvoSession::~ZemvoSession()
{
    zcore::freeMessageContexts(messages);
    crypto_ctx_destroy(&ctx);
    for (CFTypeRef kept : {CFTypeRef(keptUserName), CFTypeRef(keptAppId), CFTypeRef(keptVerifyKey),
                           CFTypeRef(keptVerifyHash)}) {
        if (kept)
            CFRelease(kept);
    }
}

namespace zcore {

namespace {

std::mutex registryMutex;
std::unordered_set<ZemvoSession *> &registry()
{
    static std::unordered_set<ZemvoSession *> live;
    return live;
}

void dropReference(ZemvoSession *session)
{
    if (session->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete session;
}

}

void registerSession(ZemvoSession *session)
{
    std::lock_guard<std::mutex> lock(registryMutex);
    registry().insert(session);
}

void endSession(ZemvoSession *session)
{
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        if (registry().erase(session) == 0)
            return;
    }
    dropReference(session);
}

SessionGuard::SessionGuard(ZemvoSession *session)
{
    if (!session)
        return;
    std::lock_guard<std::mutex> lock(registryMutex);
    if (registry().count(session) == 0)
        return;
    session->refs.fetch_add(1, std::memory_order_relaxed);
    m_session = session;
}

SessionGuard::~SessionGuard()
{
    if (m_session)
        dropReference(m_session);
}

Bytes localSubkey(const ZemvoSession &session, const char *purpose)
{
    if (!session.ctx)
        return {};
    OwnedBuffer key(storage_keys_local_subkey(session.ctx->storage_keys, purpose));
    return bytesOf(key.get());
}

Place accountPlace(const char *column)
{
    return Place{stored::account, column, ZEMVO_SEAL_ACCOUNT_ROW};
}

Place keyPairPlace(const char *column, int64_t identifier)
{
    return Place{stored::keyPair, column, std::to_string(identifier)};
}

namespace {

std::string rowText(CFStringRef text)
{
    SecretString utf8 = utf8Of(text);
    return std::string(utf8.data(), utf8.size());
}

}

Place userPlace(const char *column, CFStringRef userIDHash)
{
    return Place{stored::user, column, rowText(userIDHash)};
}

Place appPlace(const char *column, CFStringRef appIDHash)
{
    return Place{stored::app, column, rowText(appIDHash)};
}

Bytes placeData(const seal_place &place)
{
    OwnedBuffer data(seal_place_data(&place));
    return bytesOf(data.get());
}

Bytes sealWithKey(const Bytes &sealKey, const Place &place, const Bytes &plain)
{
    // The same bytes as the crypto context's local cipher: GCM under the
    // seal subkey, random IV, the place as additional data.
    const Bytes ad = placeData(place.view());
    return ad.empty() || sealKey.empty() ? Bytes{} : gcmSeal(sealKey, plain, ad);
}

bool openWithKey(const Bytes &sealKey, const Place &place, const Bytes &sealed, Bytes &plain)
{
    plain.clear();
    const Bytes ad = placeData(place.view());
    return !ad.empty() && !sealKey.empty() && gcmOpen(sealKey, sealed, ad, plain);
}

Bytes sealLocalAt(const ZemvoSession &session, const seal_place &place, const Bytes &plain)
{
    const Bytes ad = placeData(place);
    return ad.empty() ? Bytes{} : gcmSeal(localSubkey(session, STORAGE_KEYS_LOCAL_SEAL), plain, ad);
}

bool openLocalAt(const ZemvoSession &session, const seal_place &place, const Bytes &sealed, Bytes &plain)
{
    plain.clear();
    const Bytes ad = placeData(place);
    return !ad.empty() && gcmOpen(localSubkey(session, STORAGE_KEYS_LOCAL_SEAL), sealed, ad, plain);
}

Bytes sealLocal(const ZemvoSession &session, const Place &place, const Bytes &plain)
{
    return sealLocalAt(session, place.view(), plain);
}

bool openLocal(const ZemvoSession &session, const Place &place, const Bytes &sealed, Bytes &plain)
{
    return openLocalAt(session, place.view(), sealed, plain);
}

std::string keyedHex(const ZemvoSession &session, std::string_view label, std::string_view value)
{
    Bytes data = bytesOf(label);
    data.insert(data.end(), value.begin(), value.end());
    Bytes mac = hmacSha256(localSubkey(session, STORAGE_KEYS_LOCAL_HASH), data);
    return mac.empty() ? std::string() : toHex(mac);
}

namespace {

// The hash is slow on purpose and the same for a name every time; every
// text sent asks it for its recipient. A bounded memo of the last names,
// which keeps no name: each is known by a keyed hash under a key of this
// process alone.
class UserIdHashMemo
{
public:
    UserIdHashMemo()
        : m_key(32)
    {
        m_ready = RAND_bytes(m_key.data(), int(m_key.size())) == 1;
    }
    bool find(std::string_view name, std::string &hash)
    {
        const Bytes key = keyOf(name);
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = key.empty() ? m_hashes.end() : m_hashes.find(key);
        if (found == m_hashes.end())
            return false;
        hash = found->second;
        return true;
    }
    void keep(std::string_view name, const std::string &hash)
    {
        const Bytes key = keyOf(name);
        if (key.empty())
            return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_hashes.size() >= kMaxNames)
            m_hashes.clear();
        m_hashes.emplace(key, hash);
    }

private:
    static constexpr size_t kMaxNames = 4096;
    Bytes keyOf(std::string_view name) const { return m_ready ? hmacSha256(m_key, bytesOf(name)) : Bytes(); }

    Bytes m_key;
    bool m_ready = false;
    std::mutex m_mutex;
    std::map<Bytes, std::string> m_hashes;
};

UserIdHashMemo &userIdHashMemo()
{
    static UserIdHashMemo memo;
    return memo;
}

std::string computeUserIdHash(std::string_view name)
{
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool ok = md && EVP_DigestInit_ex(md, EVP_sha256(), nullptr) == 1;
    for (int i = 0; ok && i < 11759; ++i)
        ok = EVP_DigestUpdate(md, name.data(), name.size()) == 1;
    ok = ok && EVP_DigestFinal_ex(md, out, &length) == 1;
    EVP_MD_CTX_free(md);
    return ok ? toHex(out, length) : std::string();
}

} // namespace

std::string userIdHash(std::string_view name)
{
    if (name.empty())
        return {};
    std::string hash;
    if (userIdHashMemo().find(name, hash))
        return hash;
    hash = computeUserIdHash(name);
    if (!hash.empty())
        userIdHashMemo().keep(name, hash);
    return hash;
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}
