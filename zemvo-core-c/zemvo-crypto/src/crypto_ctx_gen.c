/*
 * Builds a new crypto context bundled with the recovery key and the root keys it came from. The
 * entry points differ in where the root keys come from: fresh random ones, fresh ones with a
 * supplied signing key, or an export opened with a recovery key, which may itself be unlocked by a
 * passphrase. They converge on crypto_ctx_gen_with_root_keys, which makes the identity chain,
 * storage keys and context. Its inputs are borrowed and copied, so the wrappers destroy their own
 * temporaries whether or not it succeeds.
 */
#include "internal.h"

#include <zemvocrypto/crypto_ctx.h>

#include <stdlib.h>

/* Takes ownership of the three arguments only on success. When NULL comes back nothing was taken
   or freed, so the caller still has to destroy all three. */
crypto_ctx_gen_result *crypto_ctx_gen_result_create(crypto_ctx *ctx, cipher_key *recovery_key, root_keys *keys)
{
    if (ctx == NULL || recovery_key == NULL || keys == NULL)
        return NULL;
    crypto_ctx_gen_result *result = malloc(sizeof *result);
    if (result == NULL)
        return NULL;
    result->ctx = ctx;
    result->recovery_key = recovery_key;
    result->root_keys = keys;
    return result;
}

void crypto_ctx_gen_result_destroy(crypto_ctx_gen_result **result)
{
    if (result == NULL || *result == NULL)
        return;
    crypto_ctx_destroy(&(*result)->ctx);
    cipher_key_destroy(&(*result)->recovery_key);
    root_keys_destroy(&(*result)->root_keys);
    free(*result);
    *result = NULL;
}

/* The root identity over the root signing key, a new node identity signed
 * by it, and a chain that must validate. */
static identity_chain *new_chain(const crypto_engine *engine, const root_keys *keys, const buffer *identifier)
{
    /* Copies are made because the root identity keeps what it is given, while the identifier and
       root keys still belong to the caller. Until identity_create succeeds the copies are ours to
       free. */
    buffer *root_identifier = buffer_copy(identifier);
    ec_key *signing = ec_key_copy(keys->node_signature_root);
    identity *root = identity_create(IDENTITY_TYPE_ROOT, root_identifier, signing, NULL);
    if (root == NULL) {
        buffer_destroy(&root_identifier);
        ec_key_destroy(&signing);
        return NULL;
    }
    identity *node = identity_make_node(engine, root, NULL);
    identity_chain *chain = identity_chain_create(root, node);
    /* From here the chain owns both identities. They are destroyed separately only when no chain
       was made; after a failed validation, destroying the chain is enough. */
    if (chain == NULL) {
        identity_destroy(&root);
        identity_destroy(&node);
        return NULL;
    }
    /* The return below depends on identity_chain_destroy clearing the pointer, which turns a chain
       that does not validate into a NULL result. */
    if (!identity_chain_validate(chain, engine))
        identity_chain_destroy(&chain);
    return chain;
}

crypto_ctx_gen_result *crypto_ctx_gen_with_root_keys(const crypto_engine *engine, const dev_info *info,
                                                     const root_keys *keys, const buffer *identifier)
{
    if (!zc_engine_ok(engine) || info == NULL || keys == NULL || keys->node_signature_root == NULL ||
        !zc_buffer_ok(identifier))
        return NULL;
    crypto_ctx *ctx = NULL;
    cipher_key *recovery = NULL;
    root_keys *kept = NULL;
    identity_chain *chain = new_chain(engine, keys, identifier);
    /* Each step runs only if the one before it gave a result, so a failure anywhere leaves
       own_info NULL and the single test below covers chain, storage keys and device info alike. */
    storage_keys *storage = chain != NULL ? storage_keys_from_root(keys, engine, info) : NULL;
    dev_info *own_info = storage != NULL ? dev_info_copy(info) : NULL;
    /* Once crypto_ctx_create succeeds, the context owns own_info, chain and storage. They must not
       be destroyed separately after this point. */
    if (own_info == NULL || (ctx = crypto_ctx_create(engine, own_info, chain, storage)) == NULL) {
        identity_chain_destroy(&chain);
        storage_keys_destroy(&storage);
        dev_info_destroy(&own_info);
        return NULL;
    }
    /* Neither the random recovery key nor the copy of the root keys is checked here:
       crypto_ctx_gen_result_create refuses a NULL for either, and the branch below then destroys
       whatever was made. */
    recovery = engine->cipher_key_random(engine->default_cipher);
    kept = root_keys_copy(keys);
    crypto_ctx_gen_result *result = crypto_ctx_gen_result_create(ctx, recovery, kept);
    if (result == NULL) {
        crypto_ctx_destroy(&ctx);
        cipher_key_destroy(&recovery);
        root_keys_destroy(&kept);
    }
    return result;
}

crypto_ctx_gen_result *crypto_ctx_gen(const crypto_engine *engine, const dev_info *info, const buffer *identifier)
{
    root_keys *keys = root_keys_generate(engine);
    crypto_ctx_gen_result *result = keys != NULL ? crypto_ctx_gen_with_root_keys(engine, info, keys, identifier) : NULL;
    root_keys_destroy(&keys);
    return result;
}

crypto_ctx_gen_result *crypto_ctx_gen_with_sig_key(const crypto_engine *engine, const dev_info *info,
                                                   const ec_key *sig_key, const buffer *identifier)
{
    if (sig_key == NULL)
        return NULL;
    root_keys *keys = root_keys_generate(engine);
    /* The copy is made before the generated signing key is destroyed, so a failed copy leaves keys
       complete for the clean-up at the end. After the swap the replacement belongs to keys and is
       freed with it. */
    ec_key *replacement = keys != NULL ? ec_key_copy(sig_key) : NULL;
    crypto_ctx_gen_result *result = NULL;
    if (replacement != NULL) {
        ec_key_destroy(&keys->node_signature_root);
        keys->node_signature_root = replacement;
        result = crypto_ctx_gen_with_root_keys(engine, info, keys, identifier);
    }
    root_keys_destroy(&keys);
    return result;
}

crypto_ctx_gen_result *crypto_ctx_gen_with_recovery(const crypto_engine *engine, const dev_info *info,
                                                    const buffer *exported_root_keys, const cipher_key *recovery_key,
                                                    const buffer *identifier)
{
    if (!zc_engine_ok(engine) || recovery_key == NULL)
        return NULL;
    cipher_result *sealed = cipher_result_from_buffer(exported_root_keys);
    /* The last argument restricts decryption to authenticated ciphers, so an export sealed with a
       plain CTR cipher is refused rather than parsed as root keys. */
    buffer *plain = sealed != NULL ? engine->cipher_decrypt(sealed, NULL, recovery_key, true) : NULL;
    root_keys *keys = plain != NULL ? root_keys_from_buffer(engine, plain) : NULL;
    crypto_ctx_gen_result *result = keys != NULL ? crypto_ctx_gen_with_root_keys(engine, info, keys, identifier) : NULL;
    /* The shared path put a random recovery key in the result. It is replaced with a copy of the
       one supplied, so that a later export is sealed under the key the caller already holds. If
       the copy fails the whole result is dropped, since it would carry a different key. */
    cipher_key *given = result != NULL ? cipher_key_copy(recovery_key) : NULL;
    if (given != NULL) {
        cipher_key_destroy(&result->recovery_key);
        result->recovery_key = given;
    } else {
        crypto_ctx_gen_result_destroy(&result);
    }
    cipher_result_destroy(&sealed);
    /* The decrypted buffer holds the serialised root keys, hence the zeroing variant. */
    buffer_destroy_zero(&plain);
    root_keys_destroy(&keys);
    return result;
}

/* Two layers are opened in turn: the passphrase decrypts the recovery key, and the recovery key
   decrypts the root keys. */
crypto_ctx_gen_result *crypto_ctx_gen_with_passphrase(const crypto_engine *engine, const dev_info *info,
                                                      const buffer *exported_recovery_key, const buffer *passphrase,
                                                      const buffer *exported_root_keys, const buffer *identifier)
{
    buffer *serialised = kdf_decrypt(engine, exported_recovery_key, passphrase);
    cipher_key *recovery = cipher_key_from_buffer(serialised);
    crypto_ctx_gen_result *result =
        recovery != NULL ? crypto_ctx_gen_with_recovery(engine, info, exported_root_keys, recovery, identifier) : NULL;
    buffer_destroy_zero(&serialised);
    cipher_key_destroy(&recovery);
    return result;
}

buffer *crypto_ctx_gen_result_export_root_keys(const crypto_ctx_gen_result *result)
{
    if (result == NULL || result->ctx == NULL)
        return NULL;
    /* Sealing uses the engine stored inside the context, so the caller need not pass one. The
       output is what crypto_ctx_gen_with_recovery takes as exported_root_keys, together with the
       same recovery key. */
    cipher_result *sealed = root_keys_encrypt(result->root_keys, &result->ctx->engine, result->recovery_key);
    buffer *form = cipher_result_serialize(sealed);
    cipher_result_destroy(&sealed);
    return form;
}
