/*
 * Ties a device's identity chain and storage keys to a crypto engine, and uses them to seal data
 * for local or remote storage and to make signed ephemeral key pairs. Creation derives the packet
 * header key from the chain and takes over the objects passed in, which crypto_ctx_destroy later
 * releases. Local seals use a derived subkey and are bound to a table, column and row, while
 * remote ones use the stored key directly. Failures in any step come back as NULL.
 */
#include "internal.h"

#include <zemvocrypto/crypto_ctx.h>

#include <stdlib.h>
#include <string.h>

/* The key depends only on the root and node identifiers and the default cipher, so the same chain
   gives the same key again. The SHA-256 output is used whole, so a default cipher whose key is not
   32 bytes long makes cipher_key_create fail. */
static cipher_key *header_key_for(const crypto_engine *engine, const identity_chain *chain)
{
    if (chain->root == NULL || chain->node == NULL)
        return NULL;
    buffer *bytes = engine->digest_data(chain->root->identifier, chain->node->identifier, *digest_find(DIGEST_ID_SHA256));
    cipher_key *key = cipher_key_create(engine->default_cipher, bytes);
    if (key == NULL)
        buffer_destroy_zero(&bytes);
    return key;
}

/* Copies the engine by value but takes info, id_chain and keys. On NULL they still belong to the
   caller, which is why crypto_ctx_copy destroys its copies after a failure. */
crypto_ctx *crypto_ctx_create(const crypto_engine *engine, dev_info *info, identity_chain *id_chain, storage_keys *keys)
{
    if (!zc_engine_ok(engine) || info == NULL || id_chain == NULL || keys == NULL)
        return NULL;
    cipher_key *header_key = header_key_for(engine, id_chain);
    crypto_ctx *ctx = header_key != NULL ? malloc(sizeof *ctx) : NULL;
    if (ctx == NULL) {
        cipher_key_destroy(&header_key);
        return NULL;
    }
    ctx->engine = *engine;
    ctx->dev_info = info;
    ctx->id_chain = id_chain;
    ctx->storage_keys = keys;
    ctx->packet_header_key = header_key;
    ctx->pkt_enc_version = CRYPTO_CTX_PKT_ENC_VERSION;
    return ctx;
}

crypto_ctx *crypto_ctx_copy(const crypto_ctx *ctx)
{
    if (ctx == NULL)
        return NULL;
    dev_info *info = dev_info_copy(ctx->dev_info);
    identity_chain *chain = identity_chain_copy(ctx->id_chain);
    storage_keys *keys = storage_keys_copy(ctx->storage_keys);
    crypto_ctx *copy = crypto_ctx_create(&ctx->engine, info, chain, keys);
    if (copy == NULL) {
        dev_info_destroy(&info);
        identity_chain_destroy(&chain);
        storage_keys_destroy(&keys);
        return NULL;
    }
    /* crypto_ctx_create sets the default version, so the source's own value has to be put back. */
    copy->pkt_enc_version = ctx->pkt_enc_version;
    return copy;
}

void crypto_ctx_destroy(crypto_ctx **ctx)
{
    if (ctx == NULL || *ctx == NULL)
        return;
    dev_info_destroy(&(*ctx)->dev_info);
    identity_chain_destroy(&(*ctx)->id_chain);
    storage_keys_destroy(&(*ctx)->storage_keys);
    cipher_key_destroy(&(*ctx)->packet_header_key);
    free(*ctx);
    *ctx = NULL;
}

/* Returns a borrowed key that the context still owns; callers must not destroy it. */
static const cipher_key *storage_key(const crypto_ctx *ctx, bool local)
{
    if (ctx == NULL || ctx->storage_keys == NULL || !zc_engine_ok(&ctx->engine))
        return NULL;
    return local ? ctx->storage_keys->local : ctx->storage_keys->remote;
}

/* The AES-256-GCM key of local seals. */
static cipher_key *local_seal_key(const crypto_ctx *ctx)
{
    /* Serves only as a check that the context, its engine and its local key are usable before they
       are dereferenced. The key itself does not seal anything; the subkey derived next does. */
    if (storage_key(ctx, true) == NULL)
        return NULL;
    buffer *bytes = storage_keys_local_subkey(ctx->storage_keys, STORAGE_KEYS_LOCAL_SEAL);
    cipher_key *key = bytes != NULL ? cipher_key_create(*cipher_find(CIPHER_ID_AES_256_GCM), bytes) : NULL;
    if (key == NULL)
        buffer_destroy_zero(&bytes);
    return key;
}

/* Joins the label and the three names with single zero bytes between them. C strings cannot
   contain a zero byte, so "ab" and "c" never give the same bytes as "a" and "bc". For table
   "msgs", column "body" and row "17" the length is 13 + 1 + 4 + 1 + 4 + 1 + 2 = 26, with no zero
   at the end. */
buffer *seal_place_data(const seal_place *place)
{
    static const char label[] = "zemvo seal v2";
    if (place == NULL || place->table == NULL || place->column == NULL || place->row == NULL
        || place->table[0] == '\0' || place->column[0] == '\0' || place->row[0] == '\0')
        return NULL;
    const char *parts[] = {label, place->table, place->column, place->row};
    size_t total = 0;
    for (size_t i = 0; i < 4; i++)
        total += strlen(parts[i]) + (i < 3 ? 1 : 0);
    buffer *out = buffer_create_empty(total);
    if (out == NULL)
        return NULL;
    size_t at = 0;
    for (size_t i = 0; i < 4; i++) {
        size_t len = strlen(parts[i]);
        memcpy(out->bytes + at, parts[i], len);
        at += len;
        if (i < 3)
            out->bytes[at++] = 0;
    }
    return out;
}

/* The place is authenticated with the text but not stored in the result, so a seal moved to
   another row no longer opens. An incomplete place gives no additional data, and then nothing is
   encrypted, rather than sealing without the binding. */
cipher_result *crypto_ctx_cipher_local(const crypto_ctx *ctx, const buffer *plain, const seal_place *place)
{
    buffer *aad = seal_place_data(place);
    cipher_key *key = aad != NULL ? local_seal_key(ctx) : NULL;
    cipher_result *sealed = key != NULL ? ctx->engine.cipher_encrypt(plain, aad, key, NULL) : NULL;
    /* The subkey is derived afresh for each call, so it is wiped here whether or not sealing
       worked. */
    cipher_key_destroy(&key);
    buffer_destroy(&aad);
    return sealed;
}

cipher_result *crypto_ctx_cipher_remote(const crypto_ctx *ctx, const buffer *plain)
{
    const cipher_key *key = storage_key(ctx, false);
    return key != NULL ? ctx->engine.cipher_encrypt(plain, NULL, key, NULL) : NULL;
}

/* Needs the same table, column and row that were used for sealing, because the additional data is
   rebuilt from them. */
buffer *crypto_ctx_decipher_local(const crypto_ctx *ctx, const cipher_result *result, const seal_place *place)
{
    buffer *aad = seal_place_data(place);
    cipher_key *key = aad != NULL ? local_seal_key(ctx) : NULL;
    buffer *plain = key != NULL ? ctx->engine.cipher_decrypt(result, aad, key, true) : NULL;
    cipher_key_destroy(&key);
    buffer_destroy(&aad);
    return plain;
}

buffer *crypto_ctx_decipher_remote(const crypto_ctx *ctx, const cipher_result *result)
{
    const cipher_key *key = storage_key(ctx, false);
    return key != NULL ? ctx->engine.cipher_decrypt(result, NULL, key, true) : NULL;
}

ephemeral_keypair *crypto_ctx_ephemeral_keypair_gen(const crypto_ctx *ctx, uint64_t identifier)
{
    if (ctx == NULL || ctx->id_chain == NULL || !zc_engine_ok(&ctx->engine))
        return NULL;
    ec_key *key = ctx->engine.ec_rand_keypair(ctx->engine.default_curve);
    /* The node identity signs the public part, so that others can check which node the ephemeral
       key belongs to. */
    ecdsa_result *signature = key != NULL ? identity_sign(ctx->id_chain->node, &ctx->engine, key->pub_data) : NULL;
    ephemeral_keypair *keypair = signature != NULL ? ephemeral_keypair_create(identifier, key, signature) : NULL;
    /* On success the pair holds the key and the signature; otherwise both are still owned here and
       must be released. */
    if (keypair == NULL) {
        ec_key_destroy(&key);
        ecdsa_result_destroy(&signature);
    }
    return keypair;
}
