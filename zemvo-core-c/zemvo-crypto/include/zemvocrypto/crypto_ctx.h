/*
 * The crypto context of a signed-in device and the keys behind it.
 *
 * The root keys are the account's long-lived secrets (root signing key and
 * the two storage roots); they leave the device only encrypted under the
 * recovery key. The storage keys derive from them: the remote key is the
 * same on all the user's devices, the local key differs per installation.
 */
#ifndef ZEMVOCRYPTO_CRYPTO_CTX_H
#define ZEMVOCRYPTO_CRYPTO_CTX_H

#include <zemvocrypto/identity.h>

ZC_BEGIN_DECLS

/* Packet versions, each naming how a recipient's exchange key is derived
 * (HKDF, no salt). No other version is written or read. */
#define PACKET_VERSION_DEVID 2         /* SHA-256, info = recipient devid */
#define PACKET_VERSION_ROOTS 3         /* SHA-256, info = sender root pub || recipient root pub || devid */
#define PACKET_VERSION_ROOTS_SHA512 4  /* SHA-512, the same info */

#define CRYPTO_CTX_PKT_ENC_VERSION PACKET_VERSION_ROOTS_SHA512

/* This installation. */
typedef struct dev_info {
    buffer *dev_salt;      /* 64 random bytes, kept by the caller */
    buffer *system_salt;   /* SHA-256 of the system identifier; optional */
    buffer *msg_proto_id;  /* first half of SHA-512(system identifier || dev_salt) */
    buffer *srv_comm_id;   /* second half */
} dev_info;

typedef struct root_keys {
    ec_key *node_signature_root;     /* with its private part */
    cipher_key *node_storage_root;
    cipher_key *remote_storage_root;
} root_keys;

typedef struct storage_keys {
    cipher_key *local;
    cipher_key *remote;
} storage_keys;

typedef struct crypto_ctx {
    crypto_engine engine;
    struct dev_info *dev_info;
    identity_chain *id_chain;
    struct storage_keys *storage_keys;
    cipher_key *packet_header_key;  /* SHA-256(root identifier || node identifier) */
    int32_t pkt_enc_version;
} crypto_ctx;

typedef struct crypto_ctx_gen_result {
    crypto_ctx *ctx;
    cipher_key *recovery_key;
    struct root_keys *root_keys;
} crypto_ctx_gen_result;

ZC_API ZC_MUST_USE dev_info *dev_info_generate(const crypto_engine *engine, const buffer *system_identifier);
ZC_API ZC_MUST_USE dev_info *dev_info_derive(const crypto_engine *engine, const buffer *dev_salt,
                                             const buffer *system_identifier);
/* Takes the buffers; system_salt is optional. */
ZC_API ZC_MUST_USE dev_info *dev_info_create(buffer *dev_salt, buffer *system_salt, buffer *msg_proto_id,
                                             buffer *srv_comm_id);
ZC_API ZC_MUST_USE dev_info *dev_info_copy(const dev_info *info);
ZC_API void dev_info_destroy(dev_info **info);

ZC_API ZC_MUST_USE root_keys *root_keys_generate(const crypto_engine *engine);
ZC_API ZC_MUST_USE root_keys *root_keys_create(ec_key *node_signature_root, cipher_key *node_storage_root,
                                               cipher_key *remote_storage_root);
ZC_API ZC_MUST_USE root_keys *root_keys_copy(const root_keys *keys);
ZC_API void root_keys_destroy(root_keys **keys);
/* Packed "zemvo.proto.root_keys" (version 1). */
ZC_API ZC_MUST_USE buffer *root_keys_serialize(const root_keys *keys);
ZC_API ZC_MUST_USE root_keys *root_keys_from_buffer(const crypto_engine *engine, const buffer *bytes);
ZC_API ZC_MUST_USE cipher_result *root_keys_encrypt(const root_keys *keys, const crypto_engine *engine,
                                                    const cipher_key *key);
/* The serialised cipher result of the root keys under the recovery key:
 * the form the restore procedures read. */
ZC_API ZC_MUST_USE buffer *crypto_ctx_gen_result_export_root_keys(const crypto_ctx_gen_result *result);

ZC_API ZC_MUST_USE storage_keys *storage_keys_create(cipher_key *local, cipher_key *remote);
ZC_API ZC_MUST_USE storage_keys *storage_keys_copy(const storage_keys *keys);
ZC_API void storage_keys_destroy(storage_keys **keys);
ZC_API ZC_MUST_USE storage_keys *storage_keys_from_root(const root_keys *keys, const crypto_engine *engine,
                                                        const dev_info *info);
/* The local key does several jobs, each under a subkey of its own, so that
 * a key that leaks from one job (the database key in a cache, say) opens
 * nothing of another: HKDF-SHA256(ikm = the local key's 32 bytes, no salt,
 * info = "zemvo local " || purpose || " v1"), 32 bytes. NULL for a purpose
 * other than these. */
#define STORAGE_KEYS_LOCAL_DATABASE "database" /* SQLCipher's raw key */
#define STORAGE_KEYS_LOCAL_SEAL "seal"         /* sealed values (crypto_ctx_cipher_local) */
#define STORAGE_KEYS_LOCAL_HASH "hash"         /* keyed hashes (HMAC-SHA256) */
ZC_API ZC_MUST_USE buffer *storage_keys_local_subkey(const storage_keys *keys, const char *purpose);
/* Packed "zemvo.proto.storage_keys" (version 1). */
ZC_API ZC_MUST_USE buffer *storage_keys_serialize(const storage_keys *keys);
ZC_API ZC_MUST_USE storage_keys *storage_keys_from_buffer(const buffer *bytes);

/* Takes dev_info, id_chain and storage_keys; derives the header key. */
ZC_API ZC_MUST_USE crypto_ctx *crypto_ctx_create(const crypto_engine *engine, dev_info *info, identity_chain *id_chain,
                                                 storage_keys *keys);
ZC_API ZC_MUST_USE crypto_ctx *crypto_ctx_copy(const crypto_ctx *ctx);
ZC_API void crypto_ctx_destroy(crypto_ctx **ctx);

/* Generation and restore. Each copies dev_info (the caller keeps its own)
 * and returns NULL on any failing step, such as a wrong recovery key or
 * passphrase or root keys of an unknown version. */
ZC_API ZC_MUST_USE crypto_ctx_gen_result *crypto_ctx_gen(const crypto_engine *engine, const dev_info *info,
                                                         const buffer *identifier);
ZC_API ZC_MUST_USE crypto_ctx_gen_result *crypto_ctx_gen_with_sig_key(const crypto_engine *engine, const dev_info *info,
                                                                      const ec_key *sig_key, const buffer *identifier);
ZC_API ZC_MUST_USE crypto_ctx_gen_result *crypto_ctx_gen_with_root_keys(const crypto_engine *engine,
                                                                        const dev_info *info, const root_keys *keys,
                                                                        const buffer *identifier);
ZC_API ZC_MUST_USE crypto_ctx_gen_result *crypto_ctx_gen_with_recovery(const crypto_engine *engine,
                                                                       const dev_info *info,
                                                                       const buffer *exported_root_keys,
                                                                       const cipher_key *recovery_key,
                                                                       const buffer *identifier);
ZC_API ZC_MUST_USE crypto_ctx_gen_result *crypto_ctx_gen_with_passphrase(
    const crypto_engine *engine, const dev_info *info, const buffer *exported_recovery_key, const buffer *passphrase,
    const buffer *exported_root_keys, const buffer *identifier);
/* Takes its three values. */
ZC_API ZC_MUST_USE crypto_ctx_gen_result *crypto_ctx_gen_result_create(crypto_ctx *ctx, cipher_key *recovery_key,
                                                                       root_keys *keys);
ZC_API void crypto_ctx_gen_result_destroy(crypto_ctx_gen_result **result);

/* Where a locally sealed value is kept: its table, its column and a stable
 * identity of its row (UTF-8 texts, none empty, table and column without
 * NUL). A local seal's additional data is
 *   "zemvo seal v2" 0x00 table 0x00 column 0x00 row
 * so a value copied into another column or row does not open there. */
typedef struct seal_place {
    const char *table;
    const char *column;
    const char *row;
} seal_place;
/* The additional data of a place; NULL for an incomplete place. */
ZC_API ZC_MUST_USE buffer *seal_place_data(const seal_place *place);

/* Storage encryption: AES-256-GCM under the local key's seal subkey, bound
 * to its place (NULL without a complete place), or under the remote key. */
ZC_API ZC_MUST_USE cipher_result *crypto_ctx_cipher_local(const crypto_ctx *ctx, const buffer *plain,
                                                          const seal_place *place);
ZC_API ZC_MUST_USE cipher_result *crypto_ctx_cipher_remote(const crypto_ctx *ctx, const buffer *plain);
ZC_API ZC_MUST_USE buffer *crypto_ctx_decipher_local(const crypto_ctx *ctx, const cipher_result *result,
                                                     const seal_place *place);
ZC_API ZC_MUST_USE buffer *crypto_ctx_decipher_remote(const crypto_ctx *ctx, const cipher_result *result);

/* A new ephemeral key pair signed by the context's node identity. */
ZC_API ZC_MUST_USE ephemeral_keypair *crypto_ctx_ephemeral_keypair_gen(const crypto_ctx *ctx, uint64_t identifier);

ZC_END_DECLS

#endif
