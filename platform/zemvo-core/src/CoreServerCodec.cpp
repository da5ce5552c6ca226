// Server keys, the client side of the server-session codec, and the small
// key and hash calls.
#include "CoreKeyFile.h"
#include "CoreSession.h"

#include <crypt.h>

#include <ctime>
#include <memory>

#include <vector>

using namespace zcore;

namespace {

std::mutex serverKeysMutex;
std::vector<Bytes> serverKeys;

bool importable(const Bytes &publicKey)
{
    OwnedBuffer b(newBuffer(publicKey));
    OwnedEcKey key(b ? engine().ec_key_import(b.get(), false) : nullptr);
    return key && padPublicKey(publicKey).size() == kPaddedPublicKey;
}

}

namespace zcore {

Bytes primaryServerKey()
{
    std::lock_guard<std::mutex> lock(serverKeysMutex);
    return serverKeys.empty() ? Bytes{} : serverKeys.front();
}

}

extern "C" {

int32_t zemvoCryptoSetServerKeys(CFArrayRef keys)
{
    std::vector<Bytes> parsed;
    for (CFIndex i = 0; keys && i < CFArrayGetCount(keys); ++i) {
        auto text = static_cast<CFStringRef>(CFArrayGetValueAtIndex(keys, i));
        SecretString utf8 = utf8Of(text);
        Bytes key;
        if (!fromBase64(std::string_view(utf8.data(), utf8.size()), key) || !importable(key))
            return ZEMVO_STATUS_VALIDATION;
        parsed.push_back(std::move(key));
    }
    std::lock_guard<std::mutex> lock(serverKeysMutex);
    serverKeys = std::move(parsed);
    return ZEMVO_STATUS_SUCCESS;
}

CFDataRef activeSessionBeginServerHandshake(ZemvoSessionRef session, CFDataRef json, int32_t *status)
{
    SessionGuard guard(session);
    Bytes serverKey = primaryServerKey();
    Bytes request = bytesOf(json);
    if (!guard || serverKey.empty() || request.empty()) {
        setStatus(status, guard ? ZEMVO_STATUS_VALIDATION : ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    auto state = std::make_unique<HandshakeState>();
    Bytes envelope = sealHandshake(serverKey, request, static_cast<uint64_t>(std::time(nullptr)), *state);
    if (envelope.empty()) {
        setStatus(status, ZEMVO_STATUS_INTERNAL);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(guard->mutex);
    guard->server.pending = std::move(state);
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return newData(envelope);
}

CFDataRef activeSessionOpenServerReply(ZemvoSessionRef session, CFDataRef reply, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    Bytes json;
    std::lock_guard<std::mutex> lock(guard->mutex);
    bool ok = guard->server.pending && openHandshakeReply(*guard->server.pending, bytesOf(reply), json);
    setStatus(status, ok ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_DECRYPT_INPUT);
    return ok ? newData(json) : nullptr;
}

int32_t activeSessionStartServerSession(ZemvoSessionRef session, CFStringRef sid, CFStringRef snonce,
                                        CFStringRef sepk)
{
    SessionGuard guard(session);
    if (!guard)
        return ZEMVO_STATUS_NO_SESSION;
    Bytes id, nonce, ephemeral;
    SecretString a = utf8Of(sid), b = utf8Of(snonce), c = utf8Of(sepk);
    if (!fromBase64(std::string_view(a.data(), a.size()), id) || !fromBase64(std::string_view(b.data(), b.size()), nonce)
        || !fromBase64(std::string_view(c.data(), c.size()), ephemeral))
        return ZEMVO_STATUS_VALIDATION;
    auto channel = std::make_unique<SessionChannel>();
    std::lock_guard<std::mutex> lock(guard->mutex);
    if (!guard->server.pending)
        return ZEMVO_STATUS_VALIDATION;
    if (!clientSessionFromReply(*guard->server.pending, id, nonce, ephemeral, *channel))
        return ZEMVO_STATUS_DECRYPT_INPUT;
    guard->server.pending.reset();
    guard->server.channel = std::move(channel);
    return ZEMVO_STATUS_SUCCESS;
}

int zemvoContextEncServerSessionBytes(ZemvoContextRef context, CFDataRef in, CFDataRef *out)
{
    if (out)
        *out = nullptr;
    SessionGuard guard(context);
    if (!guard || !out)
        return 0;
    Bytes sealed;
    {
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (!guard->server.channel)
            return 0;
        sealed = sealSession(*guard->server.channel, bytesOf(in));
    }
    *out = newData(sealed);
    return *out != nullptr;
}

int zemvoContextDecServerSessionBytes(ZemvoContextRef context, CFDataRef in, CFDataRef *out)
{
    if (out)
        *out = nullptr;
    SessionGuard guard(context);
    if (!guard || !out)
        return 0;
    Bytes plain;
    {
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (!guard->server.channel || !openSession(*guard->server.channel, bytesOf(in), plain))
            return 0;
    }
    *out = newData(plain);
    return *out != nullptr;
}

CFDataRef zemvoStreamCryptoGenKey(void)
{
    OwnedCipherKey key(engine().cipher_key_random(engine().default_cipher));
    OwnedBuffer serialised(key ? cipher_key_serialize(key.get()) : nullptr);
    return newData(serialised.get());
}

CFStringRef authHashCreate(CFStringRef password, CFStringRef salt, int32_t *status)
{
    SecretString pass = utf8Of(password);
    SecretString setting = utf8Of(salt);
    // A bare 22-character salt takes the cost of the passphrase rows.
    if (setting.size() == 22)
        setting = SecretString("$2y$15$") + setting;
    if (pass.empty() || setting.rfind("$2y$", 0) != 0) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    struct crypt_data data = {};
    const char *hash = crypt_r(pass.c_str(), setting.c_str(), &data);
    bool ok = hash && hash[0] == '$';
    CFStringRef result = ok ? newString(hash) : nullptr;
    wipe(&data, sizeof data);
    setStatus(status, ok ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_VALIDATION);
    return result;
}

CFStringRef zemvoCryptoDecryptConfiguration(CFStringRef passphrase, CFDataRef data)
{
    SecretString pass = utf8Of(passphrase);
    Bytes plain;
    if (openPassphraseProtected(bytesOf(data), bytesOf(pass), plain) != ZEMVO_STATUS_SUCCESS)
        return nullptr;
    return newString(std::string_view(reinterpret_cast<const char *>(plain.data()), plain.size()));
}

}
