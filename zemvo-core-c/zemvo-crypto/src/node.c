/*
 * Builds, copies, destroys and verifies nodes, each tying a device id and an identity chain to an
 * optional ephemeral key pair. Verification stores its outcome in the node's status together with
 * a digest over the ephemeral key, its signature and that status. A later call can reuse the
 * outcome as long as both this digest and the chain's own cache still match. The array helpers
 * adapt copying and destruction to the generic item callbacks.
 */
#include "internal.h"

#include <stdlib.h>

/* SHA-512 of the ephemeral key, its signature and the node's status; only
 * for a node whose chain holds its own digest. */
static buffer *node_digest(const node *n, const crypto_engine *engine)
{
    const ephemeral_keypair *keypair = n->ephemeral_keypair;
    if (keypair == NULL || keypair->ec_key == NULL || keypair->key_signature == NULL ||
        n->id_chain->validation_digest == NULL)
        return NULL;
    uint8_t status = (uint8_t)n->status;
    buffer *status_byte = buffer_create_with_bytes(&status, 1);
    const buffer *parts[] = {keypair->ec_key->pub_data, keypair->key_signature->signature, status_byte};
    buffer *joined = status_byte != NULL ? buffer_concat_multi(parts, 3) : NULL;
    buffer *digest = joined != NULL ? engine->digest_data(joined, NULL, *digest_find(DIGEST_ID_SHA512)) : NULL;
    buffer_destroy(&status_byte);
    buffer_destroy(&joined);
    return digest;
}

/* On success the node owns all three arguments; on NULL they stay with the caller. The key pair
   may be NULL. The zeroed validation digest makes the first node_verify run the full checks. */
node *node_create(buffer *devid, identity_chain *id_chain, ephemeral_keypair *keypair)
{
    if (!zc_buffer_ok(devid) || id_chain == NULL)
        return NULL;
    node *n = calloc(1, sizeof *n);
    if (n == NULL)
        return NULL;
    n->devid = devid;
    n->id_chain = id_chain;
    n->ephemeral_keypair = keypair;
    n->status = IDENTITY_STATUS_UNKNOWN;
    return n;
}

node *node_copy(const node *n)
{
    if (n == NULL)
        return NULL;
    buffer *devid = buffer_copy(n->devid);
    identity_chain *chain = identity_chain_copy(n->id_chain);
    ephemeral_keypair *keypair = ephemeral_keypair_copy(n->ephemeral_keypair);
    buffer *digest = buffer_copy(n->validation_digest);
    node *copy = NULL;
    /* A NULL copy is accepted here just where the source field was NULL too, so a failed
       allocation is not taken for an absent field. A failed devid or chain copy is caught by
       node_create. */
    if ((keypair != NULL) == (n->ephemeral_keypair != NULL) && (digest != NULL) == (n->validation_digest != NULL))
        copy = node_create(devid, chain, keypair);
    if (copy == NULL) {
        buffer_destroy(&devid);
        identity_chain_destroy(&chain);
        ephemeral_keypair_destroy(&keypair);
        buffer_destroy(&digest);
        return NULL;
    }
    /* Status and digest move together, because the digest covers the status byte. */
    copy->status = n->status;
    copy->validation_digest = digest;
    return copy;
}

void node_destroy(node **n)
{
    if (n == NULL || *n == NULL)
        return;
    buffer_destroy(&(*n)->devid);
    identity_chain_destroy(&(*n)->id_chain);
    ephemeral_keypair_destroy(&(*n)->ephemeral_keypair);
    buffer_destroy(&(*n)->validation_digest);
    free(*n);
    *n = NULL;
}

static void store_digest(node *n, const crypto_engine *engine)
{
    buffer_destroy(&n->validation_digest);
    n->validation_digest = node_digest(n, engine);
}

int node_verify(node *n, const crypto_engine *engine)
{
    if (n == NULL || n->id_chain == NULL || !zc_engine_ok(engine))
        return 0;
    /* The cached outcome may be a failure as well: an unchanged node marked invalid returns 0 here
       without new signature checks. Changing the status alone alters the digest input and leads to
       the full checks below. */
    if (n->validation_digest != NULL && zc_chain_cache_matches(n->id_chain, engine)) {
        buffer *fresh = node_digest(n, engine);
        int same = buffer_is_equal(fresh, n->validation_digest, NULL);
        buffer_destroy(&fresh);
        if (same)
            return n->status == IDENTITY_STATUS_VALID && n->id_chain->status == IDENTITY_STATUS_VALID;
    }
    /* The chain comes first, since the ephemeral key's signature is checked against the chain's
       node identity. */
    if (identity_chain_validate(n->id_chain, engine)) {
        int signed_by_node = ephemeral_keypair_verify(n->ephemeral_keypair, engine, n->id_chain->node);
        n->status = signed_by_node ? IDENTITY_STATUS_VALID : IDENTITY_STATUS_INVALID;
    } else {
        n->status = IDENTITY_STATUS_INVALID;
    }
    /* Must follow the status assignment, because the digest includes the status. */
    store_digest(n, engine);
    return n->status == IDENTITY_STATUS_VALID && n->id_chain->status == IDENTITY_STATUS_VALID;
}

static void *node_copy_item(const void *item)
{
    return node_copy(item);
}

static void node_destroy_item(void **item)
{
    /* The typed local is needed because a void ** cannot be passed as a node **. */
    node *n = *item;
    node_destroy(&n);
    *item = NULL;
}

crypto_array *node_array_create(uint32_t count)
{
    return crypto_array_create(count, CRYPTO_ARRAY_ITEM_NODE, node_copy_item, node_destroy_item);
}
