/*
 * Manages the three root keys: one signing key pair and two storage keys. They can be generated,
 * copied, turned into a versioned protobuf message and read back, or encrypted in that form under
 * another key. Creation, copying and reading all need the complete set, so a missing key gives
 * NULL instead of a partial result. Temporary buffers with serialised keys are wiped before they
 * are released.
 */
#include "proto_util.h"

#include <zemvocrypto/crypto_ctx.h>

#include <stdlib.h>

#define ROOT_KEYS_VERSION 1

/* Owns the three keys on success; on failure they remain with the caller. Callers that cannot
   release them use root_keys_take. */
root_keys *root_keys_create(ec_key *node_signature_root, cipher_key *node_storage_root, cipher_key *remote_storage_root)
{
    if (node_signature_root == NULL || node_storage_root == NULL || remote_storage_root == NULL)
        return NULL;
    root_keys *keys = malloc(sizeof *keys);
    if (keys == NULL)
        return NULL;
    keys->node_signature_root = node_signature_root;
    keys->node_storage_root = node_storage_root;
    keys->remote_storage_root = remote_storage_root;
    return keys;
}

/* Takes ownership in every case and frees the keys if the set cannot be built. This lets the
   callers pass freshly made keys straight in as arguments: if one of the three is NULL, the other
   two are not leaked. */
static root_keys *root_keys_take(ec_key *signing, cipher_key *storage, cipher_key *remote)
{
    root_keys *keys = root_keys_create(signing, storage, remote);
    if (keys == NULL) {
        ec_key_destroy(&signing);
        cipher_key_destroy(&storage);
        cipher_key_destroy(&remote);
    }
    return keys;
}

root_keys *root_keys_copy(const root_keys *keys)
{
    if (keys == NULL)
        return NULL;
    return root_keys_take(ec_key_copy(keys->node_signature_root), cipher_key_copy(keys->node_storage_root),
                          cipher_key_copy(keys->remote_storage_root));
}

void root_keys_destroy(root_keys **keys)
{
    if (keys == NULL || *keys == NULL)
        return;
    ec_key_destroy(&(*keys)->node_signature_root);
    cipher_key_destroy(&(*keys)->node_storage_root);
    cipher_key_destroy(&(*keys)->remote_storage_root);
    free(*keys);
    *keys = NULL;
}

root_keys *root_keys_generate(const crypto_engine *engine)
{
    if (!zc_engine_ok(engine))
        return NULL;
    /* The two storage keys come from separate random calls, so they are independent of each other. */
    return root_keys_take(engine->ec_rand_keypair(engine->default_curve),
                          engine->cipher_key_random(engine->default_cipher),
                          engine->cipher_key_random(engine->default_cipher));
}

/* Stores just the private part of the signing key, so a key pair without one is refused. The
   result is unencrypted key material, which the caller has to wipe; root_keys_encrypt does so. */
buffer *root_keys_serialize(const root_keys *keys)
{
    if (keys == NULL || keys->node_signature_root == NULL || !zc_buffer_ok(keys->node_signature_root->pri_data))
        return NULL;
    buffer *packed = NULL;
    buffer *storage = cipher_key_serialize(keys->node_storage_root);
    buffer *remote = cipher_key_serialize(keys->remote_storage_root);
    if (storage != NULL && remote != NULL) {
        Zemvo__Proto__RootKeys message = ZEMVO__PROTO__ROOT_KEYS__INIT;
        message.version = ROOT_KEYS_VERSION;
        message.has_node_storage_root = message.has_remote_storage_root = message.has_node_signature_root = 1;
        /* These fields are views, so the serialised keys may only be wiped after packing. */
        message.node_storage_root = zc_binary(storage);
        message.remote_storage_root = zc_binary(remote);
        message.node_signature_root = zc_binary(keys->node_signature_root->pri_data);
        packed = zc_pack_message(&message);
    }
    buffer_destroy_zero(&storage);
    buffer_destroy_zero(&remote);
    return packed;
}

/* The unpacked message has its own copies of the keys, and freeing it would leave them in memory
   unwiped. */
static void wipe_unpacked(Zemvo__Proto__RootKeys *message)
{
    OPENSSL_cleanse(message->node_storage_root.data, message->node_storage_root.len);
    OPENSSL_cleanse(message->remote_storage_root.data, message->remote_storage_root.len);
    OPENSSL_cleanse(message->node_signature_root.data, message->node_signature_root.len);
    zemvo__proto__root_keys__free_unpacked(message, NULL);
}

root_keys *root_keys_from_buffer(const crypto_engine *engine, const buffer *bytes)
{
    if (!zc_engine_ok(engine) || !zc_buffer_ok(bytes))
        return NULL;
    root_keys *keys = NULL;
    Zemvo__Proto__RootKeys *message = zemvo__proto__root_keys__unpack(NULL, (size_t)bytes->length, bytes->bytes);
    if (message == NULL)
        return NULL;
    /* A version above ROOT_KEYS_VERSION, such as 2, is refused, as its layout is not known here. */
    if (message->version <= ROOT_KEYS_VERSION && message->has_node_storage_root && message->has_remote_storage_root) {
        /* A missing or unreadable signing key leaves signing NULL. root_keys_take then fails and
           releases the two storage keys that were read. */
        buffer *signing_bytes = message->has_node_signature_root ? zc_buffer_from_binary(message->node_signature_root) : NULL;
        ec_key *signing = signing_bytes != NULL ? engine->ec_key_import(signing_bytes, true) : NULL;
        buffer_destroy_zero(&signing_bytes);
        keys = root_keys_take(signing, zc_cipher_key_from_binary(message->node_storage_root),
                              zc_cipher_key_from_binary(message->remote_storage_root));
    }
    /* Runs for refused messages too, since those can also contain keys. */
    wipe_unpacked(message);
    return keys;
}

/* Missing keys need no check here, because root_keys_serialize returns NULL for them and nothing
   is encrypted. */
cipher_result *root_keys_encrypt(const root_keys *keys, const crypto_engine *engine, const cipher_key *key)
{
    if (!zc_engine_ok(engine))
        return NULL;
    buffer *packed = root_keys_serialize(keys);
    cipher_result *sealed = packed != NULL ? engine->cipher_encrypt(packed, NULL, key, NULL) : NULL;
    buffer_destroy_zero(&packed);
    return sealed;
}
