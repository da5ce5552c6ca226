/* Fixed descriptions of the library's ciphers, digests, curves and key
 * derivations. They are small values, always passed by value. */
#ifndef ZEMVOCRYPTO_DESCRIPTIONS_H
#define ZEMVOCRYPTO_DESCRIPTIONS_H

#include <zemvocrypto/common.h>

ZC_BEGIN_DECLS

#define CIPHER_ID_AES_256_GCM 0
#define CIPHER_ID_AES_256_CTR 1

typedef struct cipher {
    int32_t cipher_id;
    uint8_t key_len;
    uint8_t iv_len;
    uint8_t auth_tag_len;      /* 0 when the cipher has no tag */
    uint8_t is_authenticated;
} cipher;

#define DIGEST_TYPE_SHA2 0
#define DIGEST_ID_SHA256 1
#define DIGEST_ID_SHA384 2
#define DIGEST_ID_SHA512 3

/* Only `digest_id` selects the hash; `size` is the output length, which
 * hkdf_digest lets the caller change. */
typedef struct digest {
    int32_t digest_type;
    int32_t digest_id;
    uint8_t size;
} digest;

#define EC_CURVE_P521 0

typedef struct ec_curve {
    int32_t identifier;
    uint8_t signature_size;   /* length of a serialised ECDSA result: 143 */
    uint8_t public_key_size;  /* padded public key: identifier byte + 133-byte point */
} ec_curve;

#define KDF_TYPE_BCRYPT 0
#define KDF_TYPE_SCRYPT 1
#define KDF_TYPE_HKDF 2

#define KDF_ID_SCRYPT_N17 1
#define KDF_ID_SCRYPT_N18 2
#define KDF_ID_SCRYPT_N19 3
#define KDF_ID_SCRYPT_N20 4
#define KDF_ID_BCRYPT_15 5
#define KDF_ID_HKDF_SHA256 6
#define KDF_ID_HKDF_SHA384 7
#define KDF_ID_HKDF_SHA512 8

typedef struct kdf_algo {
    int32_t kdf_type;
    int32_t kdf_id;
    uint8_t salt_size;
    uint8_t output_size;
    /* bcrypt: the cost; scrypt: bits 0-7 p, 8-15 r, 16-21 log2 N; HKDF: 0 */
    uint32_t cost;
} kdf_algo;

/* The table entry, or NULL for an unknown identifier. */
ZC_API const cipher *cipher_find(int32_t cipher_id);
ZC_API const digest *digest_find(int32_t digest_id);
ZC_API const ec_curve *ec_curve_find(int32_t identifier);
ZC_API const kdf_algo *kdf_algo_find(int32_t kdf_id);

ZC_END_DECLS

#endif
