/*
 * Encrypts and decrypts between two EC key holders. A context binds an engine, the local key pair
 * and one cipher; key_exchange_derive_key runs the shared secret with the peer through HKDF to get
 * a key for that cipher. Encryption and decryption derive this key on every call and destroy it
 * afterwards, so both sides need matching metadata.
 */
#include "internal.h"

#include <zemvocrypto/key_exchange.h>

#include <stdlib.h>

/* On success the context owns local_key; on NULL it stays with the caller. The engine struct is
   copied, so the caller's need not outlive the context. */
key_exchange_ctx *key_exchange_ctx_create(const crypto_engine *engine, ec_key *local_key, cipher exchange_cipher)
{
    if (!zc_engine_ok(engine) || local_key == NULL || !zc_cipher_known(exchange_cipher))
        return NULL;
    key_exchange_ctx *ctx = malloc(sizeof *ctx);
    if (ctx == NULL)
        return NULL;
    ctx->engine = *engine;
    ctx->local_key = local_key;
    ctx->exchange_cipher = exchange_cipher;
    return ctx;
}

key_exchange_ctx *key_exchange_ctx_create_random(const crypto_engine *engine, ec_curve curve, cipher exchange_cipher)
{
    if (!zc_engine_ok(engine))
        return NULL;
    ec_key *key = engine->ec_rand_keypair(curve);
    /* A failed key generation gives NULL, which the call refuses, so one check handles both
       failures. */
    key_exchange_ctx *ctx = key_exchange_ctx_create(engine, key, exchange_cipher);
    if (ctx == NULL)
        ec_key_destroy(&key);
    return ctx;
}

void key_exchange_ctx_destroy(key_exchange_ctx **ctx)
{
    if (ctx == NULL || *ctx == NULL)
        return;
    ec_key_destroy(&(*ctx)->local_key);
    free(*ctx);
    *ctx = NULL;
}

cipher_key *key_exchange_derive_key(const key_exchange_ctx *ctx, const ec_key *peer, const kdf_meta *meta)
{
    if (ctx == NULL || meta == NULL || meta->algo.kdf_type != KDF_TYPE_HKDF || !zc_engine_ok(&ctx->engine))
        return NULL;
    cipher_key *key = NULL;
    kdf_result *derived = NULL;
    buffer *secret = NULL;
    kdf_meta *adjusted = kdf_meta_copy(meta);
    if (adjusted == NULL)
        return NULL;
    /* The cipher decides the length, whatever output_size the metadata had: a 32-byte key_len
       makes HKDF produce 32 bytes. The change is made on a copy because meta is the caller's. */
    adjusted->algo.output_size = ctx->exchange_cipher.key_len;
    if ((secret = ctx->engine.gen_shared_secret(ctx->local_key, peer)) == NULL ||
        (derived = ctx->engine.kdf_with_meta(adjusted, secret)) == NULL)
        goto cleanup;
    /* The key takes its own copy of the hash, since derived is destroyed below. */
    buffer *key_data = buffer_copy(derived->hash);
    if ((key = cipher_key_create(ctx->exchange_cipher, key_data)) == NULL)
        buffer_destroy_zero(&key_data);
cleanup:
    kdf_meta_destroy(&adjusted);
    buffer_destroy_zero(&secret);
    kdf_result_destroy(&derived);
    return key;
}

cipher_result *key_exchange_encrypt(const key_exchange_ctx *ctx, const buffer *plain, const ec_key *peer,
                                    const kdf_meta *meta)
{
    /* A NULL ctx yields a NULL key, so ctx is not dereferenced below in that case. */
    cipher_key *key = key_exchange_derive_key(ctx, peer, meta);
    cipher_result *sealed = key != NULL ? ctx->engine.cipher_encrypt(plain, NULL, key, NULL) : NULL;
    cipher_key_destroy(&key);
    return sealed;
}

buffer *key_exchange_decrypt(const key_exchange_ctx *ctx, const cipher_result *result, const ec_key *peer,
                             const kdf_meta *meta)
{
    /* Refuses data sealed with another cipher before any shared secret is computed. */
    if (ctx == NULL || result == NULL || result->cipher.cipher_id != ctx->exchange_cipher.cipher_id)
        return NULL;
    cipher_key *key = key_exchange_derive_key(ctx, peer, meta);
    buffer *plain = key != NULL ? ctx->engine.cipher_decrypt(result, NULL, key, false) : NULL;
    cipher_key_destroy(&key);
    return plain;
}
