/* Per-recipient message keys: ECDH with the recipient's key, HKDF, and a
 * cipher (AES-256-CTR for packets) that wraps the key. */
#ifndef ZEMVOCRYPTO_KEY_EXCHANGE_H
#define ZEMVOCRYPTO_KEY_EXCHANGE_H

#include <zemvocrypto/crypto_array.h>
#include <zemvocrypto/identity.h>

ZC_BEGIN_DECLS

/* One recipient's wrapped key inside a packet header. */
typedef struct key_exchange {
    buffer *identifier;            /* the recipient node identity's identifier */
    uint64_t key_id;               /* the recipient ephemeral key pair's identifier */
    cipher_result *exchange_data;  /* the wrapped key */
} key_exchange;

/* A packet header while it is built; it owns nothing. */
typedef struct key_exchange_set {
    const ec_key *sender_pub;        /* its pub_data is sent */
    const crypto_array *exchanges;   /* key_exchange items */
} key_exchange_set;

typedef struct key_exchange_ctx {
    crypto_engine engine;
    ec_key *local_key;       /* owned; with its private part */
    cipher exchange_cipher;
} key_exchange_ctx;

/* Takes identifier and exchange_data. */
ZC_API ZC_MUST_USE key_exchange *key_exchange_create(buffer *identifier, uint64_t key_id, cipher_result *exchange_data);
ZC_API ZC_MUST_USE key_exchange *key_exchange_copy(const key_exchange *exchange);
ZC_API void key_exchange_destroy(key_exchange **exchange);

/* The packed "zemvo.proto.key_exchange_set", exchanges in array order. */
ZC_API ZC_MUST_USE buffer *key_exchange_set_serialize(const key_exchange_set *set);
ZC_API ZC_MUST_USE cipher_result *key_exchange_set_encrypt(const key_exchange_set *set, const crypto_engine *engine,
                                                           const cipher_key *header_key);

/* Takes local_key. */
ZC_API ZC_MUST_USE key_exchange_ctx *key_exchange_ctx_create(const crypto_engine *engine, ec_key *local_key,
                                                             cipher exchange_cipher);
ZC_API ZC_MUST_USE key_exchange_ctx *key_exchange_ctx_create_random(const crypto_engine *engine, ec_curve curve,
                                                                    cipher exchange_cipher);
ZC_API void key_exchange_ctx_destroy(key_exchange_ctx **ctx);

/* HKDF metas only; the output is the exchange cipher's key length. */
ZC_API ZC_MUST_USE cipher_key *key_exchange_derive_key(const key_exchange_ctx *ctx, const ec_key *peer,
                                                       const kdf_meta *meta);
ZC_API ZC_MUST_USE cipher_result *key_exchange_encrypt(const key_exchange_ctx *ctx, const buffer *plain,
                                                       const ec_key *peer, const kdf_meta *meta);
ZC_API ZC_MUST_USE buffer *key_exchange_decrypt(const key_exchange_ctx *ctx, const cipher_result *result,
                                                const ec_key *peer, const kdf_meta *meta);

ZC_END_DECLS

#endif
