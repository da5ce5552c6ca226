/*
 * Identities: a user's root identity, whose P-521 key signs the node
 * identity of each of the user's devices; the ephemeral key pairs a device
 * publishes, signed by its node identity; and `node`, a recipient device.
 *
 * Validation results are cached in the values: a chain or node keeps a
 * SHA-512 digest of what it checked together with the status it reached, so
 * that checking an unchanged value again costs no signature verification,
 * while any change to the checked keys or signatures forces a new check.
 * Validation therefore writes to the value: one thread at a time per chain
 * or node.
 */
#ifndef ZEMVOCRYPTO_IDENTITY_H
#define ZEMVOCRYPTO_IDENTITY_H

#include <zemvocrypto/crypto_engine.h>

ZC_BEGIN_DECLS

#define IDENTITY_TYPE_ROOT 0
#define IDENTITY_TYPE_NODE 1
/* Identifiers are shorter than this. */
#define IDENTITY_IDENTIFIER_LIMIT 128

#define IDENTITY_STATUS_UNKNOWN 0
#define IDENTITY_STATUS_VALID 1
#define IDENTITY_STATUS_INVALID 2

typedef struct identity {
    int32_t type;
    buffer *identifier;
    ec_key *sig_key;          /* public only for other users */
    ecdsa_result *signature;  /* node: the root's signature over sig_key's pub_data */
} identity;

typedef struct identity_chain {
    int32_t status;
    identity *root;
    identity *node;
    buffer *validation_digest;
} identity_chain;

typedef struct ephemeral_keypair {
    uint64_t identifier;
    struct ec_key *ec_key;
    ecdsa_result *key_signature;  /* the node identity's signature over ec_key's pub_data */
} ephemeral_keypair;

typedef struct node {
    buffer *devid;
    identity_chain *id_chain;
    struct ephemeral_keypair *ephemeral_keypair;  /* needed to receive a packet */
    int32_t status;
    buffer *validation_digest;
} node;

#define FINGERPRINT_TYPE_SHA512 0

typedef struct fingerprint {
    int32_t fingerprint_type;
    buffer *data;             /* 64 bytes */
} fingerprint;

ZC_API ZC_MUST_USE identity *identity_create(int32_t type, buffer *identifier, ec_key *sig_key,
                                             ecdsa_result *signature);
ZC_API ZC_MUST_USE identity *identity_copy(const identity *id);
ZC_API void identity_destroy(identity **id);
/* A new node identity under `root`, whose key must have its private part;
 * a NULL identifier gives 32 random bytes. */
ZC_API ZC_MUST_USE identity *identity_make_node(const crypto_engine *engine, const identity *root,
                                                const buffer *identifier);
/* SHA-512 signature with the identity's private key. */
ZC_API ZC_MUST_USE ecdsa_result *identity_sign(const identity *id, const crypto_engine *engine, const buffer *data);

/* Takes both identities; the status starts unknown. */
ZC_API ZC_MUST_USE identity_chain *identity_chain_create(identity *root, identity *node);
ZC_API ZC_MUST_USE identity_chain *identity_chain_copy(const identity_chain *chain);
ZC_API void identity_chain_destroy(identity_chain **chain);
/* Records the outcome in `status` and the cached digest. */
ZC_API ZC_MUST_USE int identity_chain_validate(identity_chain *chain, const crypto_engine *engine);

ZC_API ZC_MUST_USE ephemeral_keypair *ephemeral_keypair_create(uint64_t identifier, ec_key *key,
                                                               ecdsa_result *key_signature);
ZC_API ZC_MUST_USE ephemeral_keypair *ephemeral_keypair_copy(const ephemeral_keypair *keypair);
ZC_API void ephemeral_keypair_destroy(ephemeral_keypair **keypair);
ZC_API ZC_MUST_USE int ephemeral_keypair_verify(const ephemeral_keypair *keypair, const crypto_engine *engine,
                                                const identity *id);

/* Takes its arguments; the ephemeral key pair is optional. */
ZC_API ZC_MUST_USE node *node_create(buffer *devid, identity_chain *id_chain, ephemeral_keypair *keypair);
ZC_API ZC_MUST_USE node *node_copy(const node *n);
ZC_API void node_destroy(node **n);
/* Valid when the chain validates and the ephemeral key pair carries the
 * node identity's signature; records the outcome like the chain. */
ZC_API ZC_MUST_USE int node_verify(node *n, const crypto_engine *engine);

ZC_API ZC_MUST_USE fingerprint *fingerprint_gen(const crypto_engine *engine, const ec_key *sig_key,
                                                const buffer *identifier, int32_t type);
/* Independent of the order of its arguments; fails for equal fingerprints. */
ZC_API ZC_MUST_USE fingerprint *fingerprint_gen_bilateral(const crypto_engine *engine, const fingerprint *first,
                                                          const fingerprint *second, int32_t type);
ZC_API ZC_MUST_USE fingerprint *identity_pair_fingerprint(const identity *first, const identity *second,
                                                          const crypto_engine *engine);
ZC_API void fingerprint_destroy(fingerprint **fp);

ZC_END_DECLS

#endif
