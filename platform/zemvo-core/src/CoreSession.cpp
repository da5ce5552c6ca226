#include "CoreSession.h"

#include <openssl/evp.h>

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

Bytes sealLocal(const ZemvoSession &session, const Bytes &plain)
{
    // The same bytes as the crypto context's local cipher: GCM under the
    // seal subkey, random IV, no additional data.
    return gcmSeal(localSubkey(session, STORAGE_KEYS_LOCAL_SEAL), plain, {});
}

bool openLocal(const ZemvoSession &session, const Bytes &sealed, Bytes &plain)
{
    return gcmOpen(localSubkey(session, STORAGE_KEYS_LOCAL_SEAL), sealed, {}, plain);
}

std::string keyedHex(const ZemvoSession &session, std::string_view label, std::string_view value)
{
    Bytes data = bytesOf(label);
    data.insert(data.end(), value.begin(), value.end());
    Bytes mac = hmacSha256(localSubkey(session, STORAGE_KEYS_LOCAL_HASH), data);
    return mac.empty() ? std::string() : toHex(mac);
}

std::string userIdHash(std::string_view name)
{
    if (name.empty())
        return {};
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
