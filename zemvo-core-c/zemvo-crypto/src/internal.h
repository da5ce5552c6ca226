/* Helpers shared by the library's sources; not part of the interface. */
#ifndef ZEMVOCRYPTO_INTERNAL_H
#define ZEMVOCRYPTO_INTERNAL_H

#include <zemvocrypto/zemvocrypto.h>

#include <openssl/evp.h>

/* Ends the process on a caller bug; never returns. */
__attribute__((noreturn)) void zc_misuse(const char *what);

/* 1 for a buffer that keeps its invariants, 0 for NULL; misuse otherwise. */
int zc_buffer_ok(const buffer *buf);
/* 1 for a filled engine, 0 for NULL; misuse for a half-filled one. */
int zc_engine_ok(const crypto_engine *engine);
/* 1 when `c` is one of the library's ciphers, field for field. */
int zc_cipher_known(cipher c);
int zc_curve_known(ec_curve curve);
int zc_digest_known(digest d);
const EVP_MD *zc_md_for(digest d);
const EVP_CIPHER *zc_evp_cipher_for(int32_t cipher_id);

/* FIPS set-up of the first engine request. */
void zc_fips_require(void);

/* Engine operations, reached only through the engine's table. */
buffer *zc_crypto_random(uint64_t length);
cipher_key *zc_cipher_key_random(cipher c);
cipher_result *zc_cipher_encrypt(const buffer *plain, const buffer *aad, const cipher_key *key,
                                 const buffer *iv);
buffer *zc_cipher_decrypt(const cipher_result *result, const buffer *aad, const cipher_key *key,
                          bool only_auth_ciphers);
buffer *zc_digest_data(const buffer *data, const buffer *salt, digest d);
buffer *zc_digest_file(FILE *file, digest d);
ec_key *zc_ec_rand_keypair(ec_curve curve);
ec_key *zc_ec_key_import(const buffer *bytes, bool is_private);
ecdsa_result *zc_ec_sign(const ec_key *key, const buffer *data, digest d);
int zc_ec_verify(const ecdsa_result *signature, const ec_key *key, const buffer *data);
buffer *zc_gen_shared_secret(const ec_key *local, const ec_key *peer);
buffer *zc_hmac_create(const buffer *data, const buffer *key, digest d);
int zc_hmac_verify(const buffer *data, const buffer *key, digest d, const buffer *expected);

/* Rewrites a P-521 signature in its one canonical form: s at most n / 2,
 * minimal DER. (r, s) and (r, n - s) both verify, so without this a
 * re-signed copy of a message would have other bytes. 0 for a signature
 * that does not parse. */
int zc_ecdsa_normalize(ecdsa_result *result);

/* The provider keys of an ec_key, parsed and checked once per key and kept
 * with it (a copy shares them). Each call returns a new reference, or NULL
 * when that half is missing or does not parse. */
EVP_PKEY *zc_ec_public_pkey(const ec_key *key);
EVP_PKEY *zc_ec_private_pkey(const ec_key *key);
void zc_ec_parsed_free(void *parsed);
void *zc_ec_parsed_copy(const void *parsed);

/* Decodes pub_data (identifier byte and point) into a provider key. */
EVP_PKEY *zc_pkey_from_public(const buffer *pub_data);
/* Decodes pri_data (DER ECPrivateKey) into a provider key. */
EVP_PKEY *zc_pkey_from_private(const buffer *pri_data);

/* 1 when the chain holds a digest that still matches its parts and status. */
int zc_chain_cache_matches(const identity_chain *chain, const crypto_engine *engine);


#endif
