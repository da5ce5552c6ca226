/*
 * Generates a device's crypto context and copies out what a test needs to sign in: sealed account
 * columns, packed keys, a password-protected key file and public keys. Both account makers go
 * through accountOn; the root keys they pass decide whether the device gets a new root or shares
 * an existing one. The two open functions rebuild a saved context from the sealed columns and open
 * a session from it, one with password and key file, the other with the packed storage keys. A
 * TestAccount holds copies, so it outlives the generated context.
 */
#include "CoreAccountFixture.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

namespace coretest {

namespace {

ByteVector toVector(const buffer *b)
{
    // A null buffer and a zero-length one both become an empty vector, so callers can't tell them
    // apart.
    return b ? ByteVector(b->bytes, b->bytes + b->length) : ByteVector();
}

// Takes ownership of b, so callers pass a buffer they have just been given and must not use it
// afterwards.
ByteVector toVectorAndFree(buffer *b)
{
    ByteVector out = toVector(b);
    buffer_destroy_zero(&b);
    return out;
}

// A value of the account row, sealed for its column.
ByteVector sealLocal(const crypto_ctx *ctx, const char *column, const ByteVector &plain)
{
    // The place names table, column and row. Whoever opens the value later names the same place,
    // as Device::makeEphemeral does for ePrivateKey.
    const seal_place place{"Zemvo_Account", column, ZEMVO_SEAL_ACCOUNT_ROW};
    buffer *in = buffer_create_with_bytes(plain.data(), plain.size());
    cipher_result *result = crypto_ctx_cipher_local(ctx, in, &place);
    buffer_destroy_zero(&in);
    ByteVector out = toVectorAndFree(result ? cipher_result_serialize(result) : nullptr);
    cipher_result_destroy(&result);
    return out;
}

// HKDF-SHA256 of the local key as OpenSSL's own KDF computes it.
ByteVector localSubkey(const buffer *localKey, const std::string &purpose)
{
    // The purpose separates the subkeys: "database" gives the info text "zemvo local database v1".
    std::string info = "zemvo local " + purpose + " v1";
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX *ctx = EVP_KDF_CTX_new(kdf);
    // The parameters point at localKey and info without copying them, so both must live until the
    // derive call. No salt is passed, so HKDF falls back to its default of zeros.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char *>("SHA256"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, localKey->bytes, localKey->length),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
        OSSL_PARAM_construct_end(),
    };
    ByteVector out(32);
    // On failure the result is empty, not 32 zero bytes that could pass for a key.
    if (EVP_KDF_derive(ctx, out.data(), out.size(), params) != 1)
        out.clear();
    EVP_KDF_CTX_free(ctx);
    EVP_KDF_free(kdf);
    return out;
}

std::string hex(const ByteVector &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        // High half first, so the byte 0x4f becomes "4f" and the text is twice as long as the
        // input.
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// SHA-256 of the name repeated 11759 times: the root identifier.
ByteVector rootIdentifier(const std::string &name)
{
    std::string repeated;
    // A three-letter name such as "ann" gives 35277 bytes to hash.
    for (int i = 0; i < 11759; ++i)
        repeated += name;
    crypto_engine engine = crypto_engine_get_default();
    buffer *in = buffer_create_with_bytes(repeated.data(), repeated.size());
    buffer *out = engine.digest_data(in, nullptr, *digest_find(DIGEST_ID_SHA256));
    buffer_destroy(&in);
    return toVectorAndFree(out);
}

}

namespace {

TestAccount accountOn(const std::string &userName, const std::string &deviceId, const std::string &password,
                      const ByteVector &rootKeys)
{
    crypto_engine engine = crypto_engine_get_default();
    TestAccount account;
    account.userName = userName;
    account.deviceId = deviceId;
    buffer *system = buffer_create_with_bytes(deviceId.data(), deviceId.size());
    dev_info *device = dev_info_generate(&engine, system);
    buffer_destroy(&system);
    account.deviceSalt = toVector(device->dev_salt);
    ByteVector rootId = rootIdentifier(userName);
    buffer *identifier = buffer_create_with_bytes(rootId.data(), rootId.size());
    crypto_ctx_gen_result *generated = nullptr;
    // Empty root keys mean a new user, whose root keys are generated here. Otherwise the given
    // ones are unpacked, so the new context shares its root with the user's other device.
    if (rootKeys.empty()) {
        generated = crypto_ctx_gen(&engine, device, identifier);
    } else {
        buffer *packed = buffer_create_with_bytes(rootKeys.data(), rootKeys.size());
        root_keys *keys = root_keys_from_buffer(&engine, packed);
        buffer_destroy_zero(&packed);
        generated = crypto_ctx_gen_with_root_keys(&engine, device, keys, identifier);
        root_keys_destroy(&keys);
    }
    buffer_destroy(&identifier);
    dev_info_destroy(&device);
    // ctx, node and root point into generated, so everything taken from them must be copied before
    // generated is destroyed below.
    const crypto_ctx *ctx = generated->ctx;
    const identity *node = ctx->id_chain->node;
    const identity *root = ctx->id_chain->root;
    account.appIdHex = hex(toVector(node->identifier));
    account.sealedUserName = sealLocal(ctx, "userName", ByteVector(userName.begin(), userName.end()));
    // The identifier is sealed as its hex text, not as raw bytes.
    account.sealedAppId = sealLocal(ctx, "appID", ByteVector(account.appIdHex.begin(), account.appIdHex.end()));
    account.sealedNodeKey = sealLocal(ctx, "ePrivateKey", toVector(node->sig_key->pri_data));
    account.sealedRootKey = sealLocal(ctx, "userSigningKey", toVector(root->sig_key->pri_data));
    account.rootPublicKey = toVector(root->sig_key->pub_data);
    account.nodePublicKey = toVector(node->sig_key->pub_data);
    account.refreshKey = toVectorAndFree(
        cipher_key_serialize(generated->recovery_key)); // any random serialised key will do
    account.packedStorageKeys = toVectorAndFree(storage_keys_serialize(ctx->storage_keys));
    // The database subkey of the local key, never the local key itself.
    account.databaseKey = hex(localSubkey(ctx->storage_keys->local->key_data, "database"));
    account.rootKeys = toVectorAndFree(root_keys_serialize(generated->root_keys));
    crypto_ctx_gen_result_destroy(&generated);
    Releaser r;
    int32_t status = 0;
    // The key file wraps the same bytes as packedStorageKeys, so both ways of opening a session
    // start from the same storage keys.
    CFDataRef keyFile = r(zemvoProtectWithPassphrase(r(cfData(account.packedStorageKeys)), r(cfString(password)), 1, &status));
    account.keyFile = bytes(keyFile);
    return account;
}

}

TestAccount makeAccount(const std::string &userName, const std::string &deviceId, const std::string &password)
{
    return accountOn(userName, deviceId, password, {});
}

TestAccount makeOtherDevice(const TestAccount &account, const std::string &deviceId, const std::string &password)
{
    // The user name must be passed on too, since the root identifier is computed from it. Empty
    // account.rootKeys would quietly produce a new root instead of a second device.
    return accountOn(account.userName, deviceId, password, account.rootKeys);
}

// The CF values go into the caller's releaser, so they stay alive while the caller opens a session
// from the result. The caller frees the result with freeSavedCtx.
static ZemvoSavedCtx *savedOf(const TestAccount &account, Releaser &r)
{
    ZemvoSavedCtx *saved = nullptr;
    initSavedCtxDisk(&saved, r(cfData(account.sealedUserName)), r(cfData(account.sealedAppId)),
                     r(cfData(account.refreshKey)), r(cfData(account.sealedNodeKey)), r(cfData(account.sealedRootKey)),
                     r(numberFromLong(7)), nullptr, nullptr);
    return saved;
}

// An empty deviceId means the account's own; a different one lets a test try the key file under
// another device id. The caller ends the returned session.
ZemvoSessionRef openWithPassword(const TestAccount &account, const std::string &password, int32_t *status,
                                 const std::string &deviceId)
{
    Releaser r;
    ZemvoSavedCtx *saved = savedOf(account, r);
    ZemvoSessionRef session = initSessionWithSavedCtxGenNewContext(
        saved, r(numberFromLong(5980401)), r(cfString(deviceId.empty() ? account.deviceId : deviceId)),
        r(cfData(account.deviceSalt)), r(cfString(password)), nullptr, r(cfData(account.keyFile)), status);
    freeSavedCtx(&saved);
    return session;
}

// Needs neither password nor key file, because the packed storage keys are handed over directly.
ZemvoSessionRef openWithStorageKeys(const TestAccount &account, int32_t *status)
{
    Releaser r;
    ZemvoSavedCtx *saved = savedOf(account, r);
    ZemvoSessionRef session =
        initSessionWithStorageKeys(saved, r(numberFromLong(5980401)), r(cfString(account.deviceId)),
                                   r(cfData(account.deviceSalt)), r(cfData(account.packedStorageKeys)), status);
    freeSavedCtx(&saved);
    return session;
}

}
