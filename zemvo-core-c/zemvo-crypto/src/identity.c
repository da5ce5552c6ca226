/*
 * Builds, copies, signs with and frees identities, each an identifier plus an EC key and, for
 * nodes made here, a signature. identity_make_node ties a node to a root by having the root's
 * private key sign the node's public key data. Success moves ownership of the parts into the
 * identity, and identity_destroy frees them with it.
 */
#include "internal.h"

#include <stdlib.h>

/* Takes over the three pointers only on success; after NULL the caller still has to free them. The
   signature may be NULL and is not verified here. */
identity *identity_create(int32_t type, buffer *identifier, ec_key *sig_key, ecdsa_result *signature)
{
    if ((type != IDENTITY_TYPE_ROOT && type != IDENTITY_TYPE_NODE) || !zc_buffer_ok(identifier) ||
        identifier->length >= IDENTITY_IDENTIFIER_LIMIT || sig_key == NULL)
        return NULL;
    identity *id = malloc(sizeof *id);
    if (id == NULL)
        return NULL;
    id->type = type;
    id->identifier = identifier;
    id->sig_key = sig_key;
    id->signature = signature;
    return id;
}

identity *identity_copy(const identity *id)
{
    if (id == NULL)
        return NULL;
    buffer *identifier = buffer_copy(id->identifier);
    ec_key *key = ec_key_copy(id->sig_key);
    ecdsa_result *signature = ecdsa_result_copy(id->signature);
    identity *copy = NULL;
    /* The signature is optional, so a NULL copy counts as a failure only if the source had one. */
    if (identifier != NULL && key != NULL && (signature != NULL) == (id->signature != NULL))
        copy = identity_create(id->type, identifier, key, signature);
    if (copy == NULL) {
        buffer_destroy(&identifier);
        ec_key_destroy(&key);
        ecdsa_result_destroy(&signature);
    }
    return copy;
}

void identity_destroy(identity **id)
{
    if (id == NULL || *id == NULL)
        return;
    buffer_destroy(&(*id)->identifier);
    ec_key_destroy(&(*id)->sig_key);
    ecdsa_result_destroy(&(*id)->signature);
    free(*id);
    *id = NULL;
}

ecdsa_result *identity_sign(const identity *id, const crypto_engine *engine, const buffer *data)
{
    if (id == NULL || id->sig_key == NULL || id->sig_key->pri_data == NULL || !zc_engine_ok(engine))
        return NULL;
    return engine->ec_sign(id->sig_key, data, *digest_find(DIGEST_ID_SHA512));
}

identity *identity_make_node(const crypto_engine *engine, const identity *root, const buffer *identifier)
{
    if (!zc_engine_ok(engine) || root == NULL || root->type != IDENTITY_TYPE_ROOT || root->sig_key == NULL ||
        root->sig_key->pri_data == NULL)
        return NULL;
    identity *node = NULL;
    ecdsa_result *signature = NULL;
    buffer *node_identifier = NULL;
    ec_key *key = engine->ec_rand_keypair(engine->default_curve);
    if (key == NULL || (signature = engine->ec_sign(root->sig_key, key->pub_data, *digest_find(DIGEST_ID_SHA512))) == NULL)
        goto cleanup;
    /* Without a given identifier the node gets 32 random bytes. A given one is copied, so the
       caller keeps its own. */
    node_identifier = identifier != NULL ? buffer_copy(identifier) : engine->crypto_random(32);
    /* The node now owns all three, so clearing the locals keeps the cleanup below from freeing
       them. */
    if (node_identifier != NULL && (node = identity_create(IDENTITY_TYPE_NODE, node_identifier, key, signature)) != NULL)
        key = NULL, signature = NULL, node_identifier = NULL;
cleanup:
    ec_key_destroy(&key);
    ecdsa_result_destroy(&signature);
    buffer_destroy(&node_identifier);
    return node;
}
