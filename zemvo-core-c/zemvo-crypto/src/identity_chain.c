/*
 * Pairs a root identity with a node identity and checks that the root's key signed the node's
 * public key. Each validation stores its status and a SHA-512 digest over the keys, the signature
 * and that status. A later validation recomputes the digest and, if it matches, returns the stored
 * outcome without another signature check. The chain owns both identities and the digest.
 */
#include "internal.h"

#include <stdlib.h>

/* SHA-512 of what a validation checks and the status it reached; NULL
 * when a part is missing. */
static buffer *chain_digest(const identity_chain *chain, const crypto_engine *engine)
{
    if (chain->root == NULL || chain->node == NULL || chain->root->sig_key == NULL || chain->node->sig_key == NULL ||
        chain->node->signature == NULL)
        return NULL;
    /* The status is hashed with the parts, so changing it from invalid to valid after a validation
       no longer matches the stored digest and leads to a real check. */
    uint8_t status = (uint8_t)chain->status;
    buffer *status_byte = buffer_create_with_bytes(&status, 1);
    const buffer *parts[] = {chain->root->sig_key->pub_data, chain->node->signature->signature,
                             chain->node->sig_key->pub_data, status_byte};
    buffer *joined = status_byte != NULL ? buffer_concat_multi(parts, 4) : NULL;
    buffer *digest = joined != NULL ? engine->digest_data(joined, NULL, *digest_find(DIGEST_ID_SHA512)) : NULL;
    buffer_destroy(&status_byte);
    buffer_destroy(&joined);
    return digest;
}

int zc_chain_cache_matches(const identity_chain *chain, const crypto_engine *engine)
{
    if (chain->validation_digest == NULL)
        return 0;
    buffer *fresh = chain_digest(chain, engine);
    int same = buffer_is_equal(fresh, chain->validation_digest, NULL);
    buffer_destroy(&fresh);
    return same;
}

/* Owns root and node from success on; after NULL they stay with the caller. The zeroed allocation
   leaves validation_digest NULL, which makes the first validation do the signature check. */
identity_chain *identity_chain_create(identity *root, identity *node)
{
    if (root == NULL || node == NULL)
        return NULL;
    identity_chain *chain = calloc(1, sizeof *chain);
    if (chain == NULL)
        return NULL;
    chain->status = IDENTITY_STATUS_UNKNOWN;
    chain->root = root;
    chain->node = node;
    return chain;
}

identity_chain *identity_chain_copy(const identity_chain *chain)
{
    if (chain == NULL)
        return NULL;
    identity *root = identity_copy(chain->root);
    identity *node = identity_copy(chain->node);
    buffer *digest = buffer_copy(chain->validation_digest);
    identity_chain *copy = NULL;
    /* Only the digest needs a test here, since identity_chain_create itself refuses a root or node
       whose copy failed. */
    if ((digest != NULL) == (chain->validation_digest != NULL))
        copy = identity_chain_create(root, node);
    if (copy == NULL) {
        identity_destroy(&root);
        identity_destroy(&node);
        buffer_destroy(&digest);
        return NULL;
    }
    /* Status and digest must travel together, or the copy would lose its cached outcome. */
    copy->status = chain->status;
    copy->validation_digest = digest;
    return copy;
}

void identity_chain_destroy(identity_chain **chain)
{
    if (chain == NULL || *chain == NULL)
        return;
    identity_destroy(&(*chain)->root);
    identity_destroy(&(*chain)->node);
    buffer_destroy(&(*chain)->validation_digest);
    free(*chain);
    *chain = NULL;
}

int identity_chain_validate(identity_chain *chain, const crypto_engine *engine)
{
    if (chain == NULL || !zc_engine_ok(engine))
        return 0;
    /* Unchanged since the last validation: its outcome stands. */
    if (zc_chain_cache_matches(chain, engine))
        return chain->status == IDENTITY_STATUS_VALID;
    int valid = chain->root != NULL && chain->node != NULL && chain->root->sig_key != NULL &&
                chain->node->sig_key != NULL &&
                engine->ec_verify(chain->node->signature, chain->root->sig_key, chain->node->sig_key->pub_data);
    /* Set the status before computing the digest, which covers it. If chain_digest returns NULL,
       nothing is cached and the next call verifies again. */
    chain->status = valid ? IDENTITY_STATUS_VALID : IDENTITY_STATUS_INVALID;
    buffer_destroy(&chain->validation_digest);
    chain->validation_digest = chain_digest(chain, engine);
    return valid;
}
