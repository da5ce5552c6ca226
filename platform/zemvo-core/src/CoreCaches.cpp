// The key cache and the database-key cache: a value sealed under a random
// key k (the "c" file), then under the device key (the "d" file). The device
// key needs the device secret, which is kept outside the data directory, so
// the two files alone give nothing.
#include "CoreKeyFile.h"
#include "CoreSession.h"

#include <zemvocore/ZemvoCoreAccount.h>

using namespace zcore;

namespace {

constexpr std::size_t kDeviceSecretSize = 32;
// Goes into the HKDF as its info value. Changing this text changes every derived device key, and
// caches sealed before would no longer open.
constexpr std::string_view kDeviceCacheInfo = "zemvo device cache v1";

// Guards the bytes behind deviceSecret(); hold it for as long as the returned reference is used.
std::mutex secretMutex;
Bytes &deviceSecret()
{
    static Bytes secret;
    return secret;
}

// Raw 32 bytes of the device key from the system salt (SHA-256 of the
// device identifier). Without a registered device secret there is no
// device key at all (-1): a key from the salt alone would let anyone who
// reads the data directory open the caches. -2 for a salt of another size.
int32_t deviceKeyFromSalt(const Bytes &systemSalt, Bytes &key)
{
    key.clear();
    if (systemSalt.size() != 32)
        return ZEMVO_STATUS_VALIDATION;
    // The input is the 32 salt bytes followed by the 32 secret bytes, 64 in all. The order is part
    // of the derivation: swapping them gives a different key.
    Bytes ikm = systemSalt;
    {
        // The size check and the copy share one lock, so the secret cannot be cleared or replaced
        // between them. The derivation then runs on the copy, after the lock is gone.
        std::lock_guard<std::mutex> lock(secretMutex);
        if (deviceSecret().size() != kDeviceSecretSize)
            return ZEMVO_STATUS_UNKNOWN;
        ikm.insert(ikm.end(), deviceSecret().begin(), deviceSecret().end());
    }
    key = hkdfSha256(ikm, {}, bytesOf(kDeviceCacheInfo), 32);
    return key.empty() ? ZEMVO_STATUS_INTERNAL : ZEMVO_STATUS_SUCCESS;
}

int32_t deviceKey(const Bytes &deviceIdentifier, Bytes &key)
{
    if (deviceIdentifier.empty()) {
        key.clear();
        return ZEMVO_STATUS_VALIDATION;
    }
    // The system salt is the SHA-256 of the identifier, so zemvoDeviceCacheKey and
    // zemvoDeviceCacheKeyFromSystemSalt give the same key for the same device.
    return deviceKeyFromSalt(sha256(deviceIdentifier), key);
}

CFDataRef serialisedKey(int32_t derived, const Bytes &raw, int32_t *status)
{
    if (derived != ZEMVO_STATUS_SUCCESS) {
        setStatus(status, derived);
        return nullptr;
    }
    // One leading zero byte and the 32 raw bytes make 33, the same length openForDevice demands of
    // the c file.
    Bytes serialised{0x00};
    serialised.insert(serialised.end(), raw.begin(), raw.end());
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return newData(serialised);
}

ZemvoPasswordCache *sealForDevice(const Bytes &value, const Bytes &deviceIdentifier, int32_t *status)
{
    // A new random key for each cache, so sealing the same value twice does not reuse the inner
    // key.
    OwnedCipherKey k(engine().cipher_key_random(engine().default_cipher));
    OwnedBuffer serialised(k ? cipher_key_serialize(k.get()) : nullptr);
    Bytes outerKey;
    int32_t derived = deviceKey(deviceIdentifier, outerKey);
    if (derived != ZEMVO_STATUS_SUCCESS || value.empty() || !serialised) {
        // The order decides which cause is reported: a device key failure comes first, then an
        // empty value, and only then an internal error.
        setStatus(status, derived != ZEMVO_STATUS_SUCCESS ? derived
                          : value.empty()                 ? ZEMVO_STATUS_VALIDATION
                                                          : ZEMVO_STATUS_INTERNAL);
        return nullptr;
    }
    // The value is sealed under the random key first and that result under the device key;
    // openForDevice has to undo them in the reverse order.
    Bytes inner = gcmSeal(bytesOf(k->key_data), value, {});
    Bytes outer = inner.empty() ? Bytes{} : gcmSeal(outerKey, inner, {});
    if (outer.empty()) {
        setStatus(status, ZEMVO_STATUS_INTERNAL);
        return nullptr;
    }
    // The sealed value is stored first and the serialised random key second, whereas the opening
    // calls take the key (cFile) before the value (dFile). The cache owns both objects until
    // freePasswordCache.
    auto *cache = new ZemvoPasswordCache{newData(outer), newData(serialised.get())};
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return cache;
}

// The value of a cache; -19 when it does not open for this device.
int32_t openForDevice(CFDataRef cFile, CFDataRef dFile, CFStringRef deviceIdentifier, Bytes &value)
{
    SecretString id = utf8Of(deviceIdentifier);
    Bytes outerKey;
    int32_t derived = deviceKey(bytesOf(std::string_view(id.data(), id.size())), outerKey);
    if (derived != ZEMVO_STATUS_SUCCESS)
        return derived;
    Bytes c = bytesOf(cFile), d = bytesOf(dFile);
    // The c file has to be a serialised key of 33 bytes; the 32 raw bytes alone are refused before
    // any decryption.
    if (c.size() != 33 || d.empty())
        return ZEMVO_STATUS_VALIDATION;
    OwnedBuffer serialised(newBuffer(c));
    OwnedCipherKey k(cipher_key_from_buffer(serialised.get()));
    Bytes inner;
    // Evaluated left to right: the device key opens the outer layer, then the stored key opens the
    // inner one. A cache of another device already fails at the outer layer, and each failure
    // gives the same status.
    if (!k || !gcmOpen(outerKey, d, {}, inner) || !gcmOpen(bytesOf(k->key_data), inner, {}, value))
        return ZEMVO_STATUS_DECRYPT_INPUT;
    return ZEMVO_STATUS_SUCCESS;
}

}

extern "C" {

int32_t zemvoSetDeviceSecret(CFDataRef secret)
{
    Bytes bytes = bytesOf(secret);
    // Checked before the lock and the assignment, so a secret of the wrong size leaves the
    // registered one in place.
    if (bytes.size() != kDeviceSecretSize)
        return ZEMVO_STATUS_VALIDATION;
    std::lock_guard<std::mutex> lock(secretMutex);
    deviceSecret() = std::move(bytes);
    return ZEMVO_STATUS_SUCCESS;
}

void zemvoClearDeviceSecret(void)
{
    std::lock_guard<std::mutex> lock(secretMutex);
    // Swapping with a temporary gives the storage back through the wiping allocator; clear() would
    // keep it allocated with the old bytes. From here on deviceKeyFromSalt returns
    // ZEMVO_STATUS_UNKNOWN until a secret is set again.
    Bytes().swap(deviceSecret());
}

CFDataRef zemvoDeviceCacheKey(CFStringRef deviceIdentifier, int32_t *status)
{
    SecretString id = utf8Of(deviceIdentifier);
    Bytes key;
    int32_t derived = deviceKey(bytesOf(std::string_view(id.data(), id.size())), key);
    return serialisedKey(derived, key, status);
}

CFDataRef zemvoDeviceCacheKeyFromSystemSalt(CFDataRef systemSalt, int32_t *status)
{
    Bytes key;
    int32_t derived = deviceKeyFromSalt(bytesOf(systemSalt), key);
    return serialisedKey(derived, key, status);
}

ZemvoPasswordCache *activeSessionCreateCachedKeys(ZemvoSessionRef session, int32_t *status)
{
    SessionGuard guard(session);
    // The storage keys are read from the session's ctx, so a session without one counts as no
    // session here.
    if (!guard || !guard->ctx) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    OwnedBuffer packed(storage_keys_serialize(guard->ctx->storage_keys));
    if (!packed) {
        setStatus(status, ZEMVO_STATUS_INTERNAL);
        return nullptr;
    }
    return sealForDevice(bytesOf(packed.get()), guard->deviceIdentifier, status);
}

ZemvoPasswordCache *activeSessionCreatePasswordCache(ZemvoSessionRef session, CFStringRef databaseKey,
                                                     int32_t *status)
{
    SessionGuard guard(session);
    // No ctx is needed, unlike in activeSessionCreateCachedKeys: the database key comes from the
    // caller and the session supplies only the device identifier.
    if (!guard) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    SecretString key = utf8Of(databaseKey);
    return sealForDevice(bytesOf(std::string_view(key.data(), key.size())), guard->deviceIdentifier, status);
}

// Sets the caller's pointer to null as well, so a second call with the same variable does nothing.
void freePasswordCache(ZemvoPasswordCache **cache)
{
    if (!cache || !*cache)
        return;
    for (CFDataRef data : {(*cache)->first, (*cache)->second}) {
        if (data)
            CFRelease(data);
    }
    delete *cache;
    *cache = nullptr;
}

// The session argument is not used: the two files, the device identifier and the registered device
// secret are enough, so a cache can be opened before there is a session.
CFDataRef activeSessionGetCachedKeysWithCache(ZemvoSessionRef, CFDataRef cFile, CFDataRef dFile,
                                              CFStringRef deviceIdentifier, int32_t *status)
{
    Bytes packed;
    int32_t opened = openForDevice(cFile, dFile, deviceIdentifier, packed);
    if (opened == ZEMVO_STATUS_SUCCESS) {
        // Only bytes that really are storage keys count as a key cache.
        OwnedBuffer buf(newBuffer(packed));
        Owned<storage_keys, storage_keys_destroy> keys(storage_keys_from_buffer(buf.get()));
        if (!keys)
            opened = ZEMVO_STATUS_VALIDATION;
    }
    setStatus(status, opened);
    return opened == ZEMVO_STATUS_SUCCESS ? newData(packed) : nullptr;
}

CFStringRef activeSessionGetPasswordWithCache(ZemvoSessionRef, CFDataRef cFile, CFDataRef dFile,
                                              CFStringRef deviceIdentifier, int32_t *status)
{
    Bytes text;
    int32_t opened = openForDevice(cFile, dFile, deviceIdentifier, text);
    setStatus(status, opened);
    if (opened != ZEMVO_STATUS_SUCCESS)
        return nullptr;
    return newString(std::string_view(reinterpret_cast<const char *>(text.data()), text.size()));
}

}
