/*
 * The crypto engine: the one way the library reaches cryptography.
 *
 * crypto_engine_get_default() sets OpenSSL up once per process and asks it
 * for FIPS mode. When FIPS mode cannot be had, a build with
 * ZEMVO_REQUIRE_FIPS ends the process at once (abort); otherwise one line
 * goes to stderr and the default provider runs the same algorithms.
 *
 * The engine is a plain value that owns nothing: copy it freely and use it
 * from any thread. Every returned buffer, key and result is new and owned
 * by the caller; inputs are never consumed or changed.
 */
#ifndef ZEMVOCRYPTO_CRYPTO_ENGINE_H
#define ZEMVOCRYPTO_CRYPTO_ENGINE_H

#include <stdio.h>

#include <zemvocrypto/kdf.h>

ZC_BEGIN_DECLS

typedef struct crypto_engine {
    ec_curve default_curve;   /* P-521 */
    cipher default_cipher;    /* AES-256-GCM */

    /* 1 to ZEMVO_BUFFER_MAX_LENGTH random bytes. */
    buffer *(*crypto_random)(uint64_t length);
    cipher_key *(*cipher_key_random)(cipher c);
    /* Additional data only with an authenticated key; `iv` NULL for a
     * random one, else exactly iv_len bytes. */
    cipher_result *(*cipher_encrypt)(const buffer *plain, const buffer *aad, const cipher_key *key,
                                     const buffer *iv);
    /* NULL on a tag mismatch; `only_auth_ciphers` refuses unauthenticated
     * results. A result without cipher text (an empty plain text) fails. */
    buffer *(*cipher_decrypt)(const cipher_result *result, const buffer *aad, const cipher_key *key,
                              bool only_auth_ciphers);
    int (*encrypt_file)(const cipher_key *key, const char *source_path, const char *destination_path);
    int (*decrypt_file)(const cipher_key *key, const char *source_path, const char *destination_path,
                        bool only_auth_ciphers);
    int (*encrypt_stream)(FILE *input, const cipher_key *key, FILE *output);
    int (*decrypt_stream)(FILE *input, const cipher_key *key, FILE *output, bool only_auth_ciphers);
    /* Hash of data followed by salt (when given); d.size bytes. */
    buffer *(*digest_data)(const buffer *data, const buffer *salt, digest d);
    /* Hash of an open file from its current position to its end. */
    buffer *(*digest_file)(FILE *file, digest d);
    ec_key *(*ec_rand_keypair)(ec_curve curve);
    /* Private: DER ECPrivateKey. Public: identifier byte, then the point. */
    ec_key *(*ec_key_import)(const buffer *bytes, bool is_private);
    ecdsa_result *(*ec_sign)(const ec_key *key, const buffer *data, digest d);
    /* Uses the digest recorded in the signature. */
    int (*ec_verify)(const ecdsa_result *signature, const ec_key *key, const buffer *data);
    buffer *(*gen_shared_secret)(const ec_key *local, const ec_key *peer);
    buffer *(*hmac_create)(const buffer *data, const buffer *key, digest d);
    /* Constant-time comparison; different lengths are unequal. */
    int (*hmac_verify)(const buffer *data, const buffer *key, digest d, const buffer *expected);
    kdf_result *(*kdf_random)(kdf_algo algo, const buffer *passphrase);
    kdf_result *(*kdf_with_meta)(const kdf_meta *meta, const buffer *passphrase);
} crypto_engine;

ZC_API crypto_engine crypto_engine_get_default(void);

/* HKDF (RFC 5869) of `hash` into `out`. A NULL salt of length 0 means the
 * RFC's all-zero salt. Returns `out`, or NULL when more than 255 blocks
 * would be needed, `out` is NULL or a primitive fails. */
ZC_API uint8_t *hkdf(digest hash, const uint8_t *salt, size_t salt_len, const uint8_t *ikm,
                     size_t ikm_len, const uint8_t *info, size_t info_len, uint8_t *out,
                     size_t out_len);
/* HKDF to d.size bytes; info at most 1024 bytes. */
ZC_API ZC_MUST_USE buffer *hkdf_digest(const buffer *ikm, const buffer *salt, const buffer *info,
                                       digest d);

ZC_END_DECLS

#endif
