/* Key material values and their byte forms: cipher keys, cipher results,
 * EC keys and ECDSA results. */
#ifndef ZEMVOCRYPTO_KEYS_H
#define ZEMVOCRYPTO_KEYS_H

#include <zemvocrypto/buffer.h>
#include <zemvocrypto/descriptions.h>

ZC_BEGIN_DECLS

typedef struct cipher_key {
    struct cipher cipher;
    buffer *key_data;     /* always cipher.key_len bytes */
} cipher_key;

/* The output of one encryption. */
typedef struct cipher_result {
    struct cipher cipher;
    buffer *iv;           /* always cipher.iv_len bytes */
    buffer *cipher_text;  /* NULL in a file header or for an empty text */
    buffer *auth_tag;     /* cipher.auth_tag_len bytes when authenticated */
} cipher_result;

typedef struct ec_key {
    ec_curve curve;
    buffer *pub_data;     /* curve identifier byte, then the X9.62 point */
    buffer *pri_data;     /* DER ECPrivateKey (named curve); NULL when public only */
    void *parsed;         /* the library's parsed and checked form of the two,
                           * made once; owned by the library, never set by callers */
} ec_key;

typedef struct ecdsa_result {
    ec_curve curve;
    struct digest digest; /* the hash the data was signed with */
    buffer *signature;    /* DER SEQUENCE of r and s */
} ecdsa_result;

/* Takes `key_data`, which must be exactly the cipher's key length. */
ZC_API ZC_MUST_USE cipher_key *cipher_key_create(cipher c, buffer *key_data);
ZC_API ZC_MUST_USE cipher_key *cipher_key_copy(const cipher_key *key);
ZC_API void cipher_key_destroy(cipher_key **key);
/* cipher_id byte, then the key bytes (33 bytes for AES-256). */
ZC_API ZC_MUST_USE buffer *cipher_key_serialize(const cipher_key *key);
/* Bytes after the key are ignored. */
ZC_API ZC_MUST_USE cipher_key *cipher_key_from_buffer(const buffer *buf);

/* Takes the buffers. The IV must match the cipher; an authenticated cipher
 * (or a given tag) needs a tag of the cipher's tag length. */
ZC_API ZC_MUST_USE cipher_result *cipher_result_create(cipher c, buffer *iv, buffer *cipher_text,
                                                       buffer *auth_tag);
ZC_API ZC_MUST_USE cipher_result *cipher_result_copy(const cipher_result *result);
ZC_API void cipher_result_destroy(cipher_result **result);
/* cipher_id byte, IV, tag (authenticated ciphers only), cipher text. */
ZC_API ZC_MUST_USE buffer *cipher_result_serialize(const cipher_result *result);
ZC_API ZC_MUST_USE cipher_result *cipher_result_from_buffer(const buffer *buf);

/* Takes `pub_data` (required) and `pri_data` (optional). */
ZC_API ZC_MUST_USE ec_key *ec_key_create(ec_curve curve, buffer *pub_data, buffer *pri_data);
ZC_API ZC_MUST_USE ec_key *ec_key_copy(const ec_key *key);
ZC_API void ec_key_destroy(ec_key **key);
/* `pub_data` zero-padded to the curve's public_key_size; NULL when longer. */
ZC_API ZC_MUST_USE buffer *ec_key_get_padded_public(const ec_key *key);

/* Takes `signature`. */
ZC_API ZC_MUST_USE ecdsa_result *ecdsa_result_create(ec_curve curve, digest d, buffer *signature);
ZC_API ZC_MUST_USE ecdsa_result *ecdsa_result_copy(const ecdsa_result *result);
ZC_API void ecdsa_result_destroy(ecdsa_result **result);
/* Always the curve's signature_size bytes: curve and digest nibbles, the
 * padding length, zero padding, the DER signature. */
ZC_API ZC_MUST_USE buffer *ecdsa_result_serialize(const ecdsa_result *result);
/* The padding must be zero bytes, so that each signature has exactly one
 * byte form. */
ZC_API ZC_MUST_USE ecdsa_result *ecdsa_result_from_buffer(const buffer *buf);

ZC_END_DECLS

#endif
