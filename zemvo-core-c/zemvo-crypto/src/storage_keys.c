/*
 * Keeps a pair of storage keys, one bound to a single installation and one that is the same
 * wherever the same root keys are used, and derives, copies, packs, parses and frees them. Each
 * function that builds a pair ends in storage_keys_create, which takes ownership of both keys only
 * when it succeeds, so on NULL its caller still has to destroy them. The local key also feeds
 * storage_keys_local_subkey, which derives a separate 32-byte key for each accepted purpose.
 */
#include "internal.h"

#include <zemvocrypto/crypto_ctx.h>

#include "proto_util.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define STORAGE_KEYS_VERSION 1

storage_keys *storage_keys_create(cipher_key *local, cipher_key *remote)
{
    /* Callers hand over the results of copying, creating or parsing untested; a failure of either
       key is noticed here. */
    if (local == NULL || remote == NULL)
        return NULL;
    storage_keys *keys = malloc(sizeof *keys);
    if (keys == NULL)
        return NULL;
    keys->local = local;
    keys->remote = remote;
    return keys;
}

storage_keys *storage_keys_copy(const storage_keys *keys)
{
    if (keys == NULL)
        return NULL;
    cipher_key *local = cipher_key_copy(keys->local);
    cipher_key *remote = cipher_key_copy(keys->remote);
    storage_keys *copy = storage_keys_create(local, remote);
    if (copy == NULL) {
        cipher_key_destroy(&local);
        cipher_key_destroy(&remote);
    }
    return copy;
}

void storage_keys_destroy(storage_keys **keys)
{
    if (keys == NULL || *keys == NULL)
        return;
    cipher_key_destroy(&(*keys)->local);
    cipher_key_destroy(&(*keys)->remote);
    free(*keys);
    *keys = NULL;
}

storage_keys *storage_keys_from_root(const root_keys *keys, const crypto_engine *engine, const dev_info *info)
{
    if (keys == NULL || keys->node_storage_root == NULL || !zc_engine_ok(engine) || info == NULL)
        return NULL;
    cipher_key *remote = cipher_key_copy(keys->remote_storage_root);
    /* SHA-256 runs over the root key's bytes and then the system salt, so another salt gives
       another local key, while the remote key is a plain copy. */
    buffer *local_bytes = engine->digest_data(keys->node_storage_root->key_data, info->system_salt,
                                              *digest_find(DIGEST_ID_SHA256));
    cipher_key *local = cipher_key_create(keys->node_storage_root->cipher, local_bytes);
    storage_keys *storage = storage_keys_create(local, remote);
    if (storage == NULL) {
        /* A key that was made owns local_bytes, so the buffer is freed directly only when there is
           no key. */
        if (local == NULL)
            buffer_destroy_zero(&local_bytes);
        cipher_key_destroy(&local);
        cipher_key_destroy(&remote);
    }
    return storage;
}

buffer *storage_keys_local_subkey(const storage_keys *keys, const char *purpose)
{
    /* Any other purpose gives NULL, so a misspelt name cannot quietly yield a key of its own. */
    static const char *const purposes[] = {STORAGE_KEYS_LOCAL_DATABASE, STORAGE_KEYS_LOCAL_SEAL, STORAGE_KEYS_LOCAL_HASH};
    if (keys == NULL || keys->local == NULL || !zc_buffer_ok(keys->local->key_data) || purpose == NULL)
        return NULL;
    int known = 0;
    for (size_t i = 0; i < sizeof purposes / sizeof purposes[0]; i++)
        known |= strcmp(purpose, purposes[i]) == 0;
    if (!known)
        return NULL;
    char info[64];
    /* This text is all that separates the subkeys, as input key and salt are the same for each;
       changing it changes every subkey. */
    int len = snprintf(info, sizeof info, "zemvo local %s v1", purpose);
    buffer *out = buffer_create_empty(32);
    if (out != NULL && hkdf(*digest_find(DIGEST_ID_SHA256), NULL, 0, keys->local->key_data->bytes,
                            (size_t)keys->local->key_data->length, (const uint8_t *)info, (size_t)len, out->bytes,
                            32) == NULL)
        buffer_destroy_zero(&out);
    return out;
}

buffer *storage_keys_serialize(const storage_keys *keys)
{
    if (keys == NULL)
        return NULL;
    buffer *packed = NULL;
    buffer *local = cipher_key_serialize(keys->local);
    buffer *remote = cipher_key_serialize(keys->remote);
    if (local != NULL && remote != NULL) {
        Zemvo__Proto__StorageKeys message = ZEMVO__PROTO__STORAGE_KEYS__INIT;
        message.version = STORAGE_KEYS_VERSION;
        /* Optional protobuf fields are packed only when their flag is set, and
           storage_keys_from_buffer rejects a message that lacks either key. */
        message.has_local_storage = message.has_remote_storage = 1;
        message.local_storage = zc_binary(local);
        message.remote_storage = zc_binary(remote);
        packed = zc_pack_message(&message);
    }
    buffer_destroy_zero(&local);
    buffer_destroy_zero(&remote);
    return packed;
}

storage_keys *storage_keys_from_buffer(const buffer *bytes)
{
    if (!zc_buffer_ok(bytes))
        return NULL;
    storage_keys *keys = NULL;
    Zemvo__Proto__StorageKeys *message = zemvo__proto__storage_keys__unpack(NULL, (size_t)bytes->length, bytes->bytes);
    if (message != NULL && message->version == STORAGE_KEYS_VERSION && message->has_local_storage &&
        message->has_remote_storage) {
        cipher_key *local = zc_cipher_key_from_binary(message->local_storage);
        cipher_key *remote = zc_cipher_key_from_binary(message->remote_storage);
        if ((keys = storage_keys_create(local, remote)) == NULL) {
            cipher_key_destroy(&local);
            cipher_key_destroy(&remote);
        }
    }
    if (message != NULL) {
        /* The unpacked message has its own copy of the key bytes and freeing does not clear them,
           so they are wiped first, also when the message was rejected. */
        OPENSSL_cleanse(message->local_storage.data, message->local_storage.len);
        OPENSSL_cleanse(message->remote_storage.data, message->remote_storage.len);
        zemvo__proto__storage_keys__free_unpacked(message, NULL);
    }
    return keys;
}
