// Database key text, the password-protected key file, and the server hash
// and server text of the key file's second form.
#include "CoreKeyFile.h"

#include <zemvocore/ZemvoCore.h>

using namespace zcore;

namespace zcore {

// The 64 hex digits of the local key's 256-bit database subkey: SQLCipher
// takes exactly that length in its x'...' form as a raw key and skips its
// own passphrase stretching, which a random key does not need.
SecretString databaseKeyText(const storage_keys *keys)
{
    OwnedBuffer key(storage_keys_local_subkey(keys, STORAGE_KEYS_LOCAL_DATABASE));
    return key ? toHexSecret(bytesOf(key.get())) : SecretString();
}

int32_t openPassphraseProtected(const Bytes &protectedValue, const Bytes &passphrase, Bytes &plain)
{
    plain.clear();
    OwnedBuffer in(newBuffer(protectedValue));
    // An empty passphrase counts as malformed input, not as a wrong password, so no derivation is
    // run for it.
    if (!in || passphrase.empty())
        return ZEMVO_STATUS_VALIDATION;
    // The head is the id byte and the salt. It must be shorter than the whole value, which also
    // proves that there is a first byte to read as the kdf id.
    uint64_t head = kdf_meta_size_of_buffer(in.get());
    if (head == 0 || head >= protectedValue.size() || protectedValue[0] < KDF_ID_SCRYPT_N17
        || protectedValue[0] > KDF_ID_SCRYPT_N20)
        return ZEMVO_STATUS_VALIDATION;
    // This parse only checks the shape of the cipher part; kdf_decrypt below takes the whole value
    // again. Checking first means a malformed value is reported as such before the slow scrypt
    // run.
    OwnedBuffer rest(buffer_copy_section(in.get(), head, protectedValue.size() - head));
    OwnedCipherResult result(rest ? cipher_result_from_buffer(rest.get()) : nullptr);
    if (!result || result->cipher.cipher_id != CIPHER_ID_AES_256_GCM)
        return ZEMVO_STATUS_VALIDATION;
    OwnedBuffer pass(newBuffer(passphrase));
    OwnedBuffer out(kdf_decrypt(&engine(), in.get(), pass.get()));
    // With the shape already checked, a failure here is reported as a wrong password. GCM can't
    // tell a wrong key from altered ciphertext, so damage to the sealed bytes gives the same
    // status.
    if (!out)
        return ZEMVO_STATUS_WRONG_PASSWORD;
    plain = bytesOf(out.get());
    return ZEMVO_STATUS_SUCCESS;
}

int32_t protectWithPassphrase(const Bytes &plain, const Bytes &passphrase, int32_t kdfId, Bytes &out)
{
    out.clear();
    const kdf_algo *algo = kdf_algo_find(kdfId);
    if (plain.empty() || passphrase.empty() || !algo || algo->kdf_type != KDF_TYPE_SCRYPT)
        return ZEMVO_STATUS_VALIDATION;
    OwnedBuffer pass(newBuffer(passphrase));
    kdf_result *derived = engine().kdf_random(*algo, pass.get());
    if (!derived)
        return ZEMVO_STATUS_INTERNAL;
    // Key and salt are copied out because the derivation result is destroyed before sealing.
    Bytes key = bytesOf(derived->hash);
    Bytes salt = bytesOf(derived->meta->salt);
    kdf_result_destroy(&derived);
    Bytes sealed = gcmSeal(key, plain, {});
    // The salt has no length field in the output, so it must have exactly the size its algorithm
    // states; any other length would move the start of the sealed part.
    if (sealed.empty() || salt.size() != algo->salt_size)
        return ZEMVO_STATUS_INTERNAL;
    // With a salt of S bytes the sealed part starts at offset 1 + S, which is the head that
    // openPassphraseProtected skips.
    out.push_back(static_cast<uint8_t>(kdfId));
    out.insert(out.end(), salt.begin(), salt.end());
    out.insert(out.end(), sealed.begin(), sealed.end());
    return ZEMVO_STATUS_SUCCESS;
}

// Opens the passphrase layer, then parses the packed keys. A wrong password keeps its own status;
// contents that open but don't parse as storage keys are a validation error. `keys` is left as it
// was when the first step fails.
int32_t storageKeysFromKeyFile(const Bytes &keyFile, const Bytes &password, Owned<storage_keys, storage_keys_destroy> &keys)
{
    Bytes packed;
    int32_t status = openPassphraseProtected(keyFile, password, packed);
    if (status != ZEMVO_STATUS_SUCCESS)
        return status;
    OwnedBuffer b(newBuffer(packed));
    keys.reset(b ? storage_keys_from_buffer(b.get()) : nullptr);
    return keys ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_VALIDATION;
}

}

namespace {

// The two labels keep the HKDF uses apart: the same input gives unrelated bytes for the hash and
// for the text key. Changing a label changes every hash or makes stored texts unreadable.
const std::string_view kServerHashInfo = "zemvo server hash v1";
const std::string_view kServerTextInfo = "zemvo server text v1";

Bytes serverTextKey(CFDataRef key)
{
    // 32 bytes make an AES-256 key for gcmSeal and gcmOpen.
    return hkdfSha256(bytesOf(key), {}, bytesOf(kServerTextInfo), 32);
}

}

extern "C" {

CFStringRef zemvoDataBaseKeyPasswordToDBKey(CFStringRef password, CFDataRef keyFile, int32_t *status)
{
    SecretString pass = utf8Of(password);
    Owned<storage_keys, storage_keys_destroy> keys;
    int32_t result = storageKeysFromKeyFile(bytesOf(keyFile), bytesOf(pass), keys);
    setStatus(status, result);
    if (result != ZEMVO_STATUS_SUCCESS)
        return nullptr;
    SecretString text = databaseKeyText(keys.get());
    return newString(std::string_view(text.data(), text.size()));
}

CFStringRef zemvoDataBaseCachedKeysToDBKey(CFDataRef storageKeys, int32_t *status)
{
    OwnedBuffer b(newBuffer(bytesOf(storageKeys)));
    Owned<storage_keys, storage_keys_destroy> keys(b ? storage_keys_from_buffer(b.get()) : nullptr);
    // No password is involved here, so bytes that don't parse get the input status instead of the
    // wrong-password one.
    setStatus(status, keys ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_DECRYPT_INPUT);
    if (!keys)
        return nullptr;
    SecretString text = databaseKeyText(keys.get());
    return newString(std::string_view(text.data(), text.size()));
}

CFDataRef zemvoProtectWithPassphrase(CFDataRef plain, CFStringRef passphrase, int32_t kdfId, int32_t *status)
{
    SecretString pass = utf8Of(passphrase);
    Bytes out;
    // The status is the real result: `out` is cleared at the start of protectWithPassphrase and
    // stays empty on failure.
    setStatus(status, protectWithPassphrase(bytesOf(plain), bytesOf(pass), kdfId, out));
    return newData(out);
}

CFDataRef zemvoOpenWithPassphrase(CFDataRef protectedValue, CFStringRef passphrase, int32_t *status)
{
    SecretString pass = utf8Of(passphrase);
    Bytes plain;
    setStatus(status, openPassphraseProtected(bytesOf(protectedValue), bytesOf(pass), plain));
    return newData(plain);
}

CFStringRef getServerHash(CFStringRef text)
{
    SecretString utf8 = utf8Of(text);
    // There is no salt or random part, so equal texts give equal hashes, 64 hex digits for the 32
    // bytes.
    Bytes hash = hkdfSha256(bytesOf(utf8), {}, bytesOf(kServerHashInfo), 32);
    return newString(toHex(hash));
}

CFDataRef encodeServerText(CFDataRef plain, CFDataRef key)
{
    Bytes k = serverTextKey(key);
    // No associated data is bound in; decodeServerText must pass the same empty value or the tag
    // won't match.
    return k.empty() ? nullptr : newData(gcmSeal(k, bytesOf(plain), {}));
}

CFDataRef decodeServerText(CFDataRef encoded, CFDataRef key)
{
    Bytes k = serverTextKey(key);
    Bytes plain;
    // A missing key and a text that doesn't open both return NULL, with no status to tell them
    // apart.
    if (k.empty() || !gcmOpen(k, bytesOf(encoded), {}, plain))
        return nullptr;
    return newData(plain);
}

}
