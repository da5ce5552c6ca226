/*
 * Keeps an ephemeral key together with an optional signature over its public bytes, and owns both.
 * Creation takes them over only when it succeeds, so after NULL the caller still has to free them;
 * destruction frees them with the holder. Verification checks the signature with the signing key
 * of an identity.
 */
#include "internal.h"

#include <stdlib.h>

ephemeral_keypair *ephemeral_keypair_create(uint64_t identifier, ec_key *key, ecdsa_result *key_signature)
{
    if (key == NULL)
        return NULL;
    ephemeral_keypair *keypair = malloc(sizeof *keypair);
    if (keypair == NULL)
        return NULL;
    keypair->identifier = identifier;
    keypair->ec_key = key;
    keypair->key_signature = key_signature;
    return keypair;
}

ephemeral_keypair *ephemeral_keypair_copy(const ephemeral_keypair *keypair)
{
    if (keypair == NULL)
        return NULL;
    ec_key *key = ec_key_copy(keypair->ec_key);
    ecdsa_result *signature = ecdsa_result_copy(keypair->key_signature);
    ephemeral_keypair *copy = NULL;
    /* A NULL signature copy from a source that has one means the copying failed, so no keypair is
       made. An unsigned source passes, as both sides are then NULL. */
    if ((signature != NULL) == (keypair->key_signature != NULL))
        copy = ephemeral_keypair_create(keypair->identifier, key, signature);
    if (copy == NULL) {
        ec_key_destroy(&key);
        ecdsa_result_destroy(&signature);
    }
    return copy;
}

void ephemeral_keypair_destroy(ephemeral_keypair **keypair)
{
    if (keypair == NULL || *keypair == NULL)
        return;
    ec_key_destroy(&(*keypair)->ec_key);
    ecdsa_result_destroy(&(*keypair)->key_signature);
    free(*keypair);
    *keypair = NULL;
}

int ephemeral_keypair_verify(const ephemeral_keypair *keypair, const crypto_engine *engine, const identity *id)
{
    if (keypair == NULL || keypair->key_signature == NULL || keypair->ec_key == NULL || id == NULL ||
        id->sig_key == NULL || !zc_engine_ok(engine))
        return 0;
    return engine->ec_verify(keypair->key_signature, id->sig_key, keypair->ec_key->pub_data);
}
