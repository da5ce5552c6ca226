/*
 * Derives keys and password hashes with scrypt, bcrypt or HKDF, and opens values sealed under a
 * passphrase. kdf_run picks the algorithm from the metadata; kdf_with_meta wraps its output
 * together with a copy of that metadata, and kdf_random does the same with a fresh salt.
 * kdf_decrypt reads metadata from the front of a protected value, derives the key through the
 * engine and decrypts what follows.
 */
#include "internal.h"

#include <crypt.h>
#include <libscrypt.h>
#include <openssl/crypto.h>
#include <stdlib.h>
#include <string.h>

#define BCRYPT_PREFIX "$2y$"
#define BCRYPT_SETTING_LEN 7  /* "$2y$15$" */
#define BCRYPT_AREA 64
#define BCRYPT_HASH_LEN 60

static buffer *run_scrypt(const kdf_meta *meta, const buffer *passphrase)
{
    uint32_t cost = meta->algo.cost;
    /* The cost packs three scrypt parameters: bits 16 to 21 hold log2 of N, bits 8 to 15 hold r
       and the low byte holds p. For example, 0x110801 means N = 2^17 = 131072, r = 8, p = 1. The
       0x3f mask keeps the shift below 64, where it is defined. */
    uint64_t n = UINT64_C(1) << ((cost >> 16) & 0x3f);
    buffer *out = buffer_create_empty(meta->algo.output_size);
    if (out != NULL &&
        libscrypt_scrypt(passphrase->bytes, (size_t)passphrase->length, meta->salt->bytes, (size_t)meta->salt->length, n,
                         (cost >> 8) & 0xff, cost & 0xff, out->bytes, (size_t)out->length) != 0)
        buffer_destroy_zero(&out);
    return out;
}

static buffer *run_bcrypt(const kdf_meta *meta, const buffer *passphrase)
{
    /* The salt goes into a fixed setting area: exactly its 22 characters. */
    if (meta->algo.kdf_id != KDF_ID_BCRYPT_15 || passphrase->length >= CRYPT_MAX_PASSPHRASE_SIZE ||
        meta->salt->length != meta->algo.salt_size || meta->algo.salt_size > BCRYPT_AREA - BCRYPT_SETTING_LEN - 1)
        return NULL;
    char setting[BCRYPT_AREA] = {0};
    /* crypt_rn takes a C string, so the copy has one extra byte that calloc leaves as the
       terminator. */
    char *phrase = calloc(1, (size_t)passphrase->length + 1);
    struct crypt_data *data = calloc(1, sizeof *data);
    buffer *out = NULL;
    if (phrase == NULL || data == NULL)
        goto cleanup;
    /* A cost of 15 prints as "$2y$15$", exactly the 7 characters after which the salt is placed.
       The zeroed area supplies the terminator after the salt. */
    snprintf(setting, sizeof setting, BCRYPT_PREFIX "%02u$", (unsigned)meta->algo.cost);
    memcpy(setting + BCRYPT_SETTING_LEN, meta->salt->bytes, (size_t)meta->salt->length);
    memcpy(phrase, passphrase->bytes, (size_t)passphrase->length);
    /* A full hash has 60 characters: 7 of setting, 22 of salt and 31 of digest. With a
       22-character salt the comparison below covers 7 + 22 - 1 = 28 of them. */
    const char *hash = crypt_rn(phrase, setting, data, sizeof *data);
    /* crypt_rn reports failure with NULL or a hash starting with '*'. The
     * last salt character carries only two bits and comes back in its
     * canonical form, so it is left out of the comparison. */
    if (hash != NULL && hash[0] == '$' && strlen(hash) == BCRYPT_HASH_LEN &&
        memcmp(hash, setting, BCRYPT_SETTING_LEN + meta->salt->length - 1) == 0)
        out = buffer_create_with_bytes(hash, BCRYPT_HASH_LEN);
cleanup:
    if (phrase != NULL)
        OPENSSL_clear_free(phrase, (size_t)passphrase->length + 1);
    if (data != NULL)
        OPENSSL_clear_free(data, sizeof *data);
    return out;
}

static buffer *run_hkdf(const kdf_meta *meta, const buffer *passphrase)
{
    static const int32_t digest_ids[] = {DIGEST_ID_SHA256, DIGEST_ID_SHA384, DIGEST_ID_SHA512};
    /* Indexes digest_ids, so the three HKDF ids must stay consecutive and in the same order as
       that table. */
    int32_t row = meta->algo.kdf_id - KDF_ID_HKDF_SHA256;
    if (row < 0 || row > 2)
        return NULL;
    digest d = *digest_find(digest_ids[row]);
    /* hkdf_digest takes its output length from d.size, while the HMAC block length comes from
       OpenSSL. SHA-512 with an output_size of 32 thus runs one 64-byte block and keeps 32 bytes.
       Only the local copy of the table entry is changed. */
    d.size = meta->algo.output_size;
    return hkdf_digest(passphrase, meta->salt, meta->info, d);
}

buffer *kdf_run(const kdf_meta *meta, const buffer *passphrase)
{
    if (meta == NULL || !zc_buffer_ok(passphrase))
        return NULL;
    switch (meta->algo.kdf_type) {
    case KDF_TYPE_SCRYPT:
        return meta->salt != NULL ? run_scrypt(meta, passphrase) : NULL;
    case KDF_TYPE_BCRYPT:
        return meta->salt != NULL ? run_bcrypt(meta, passphrase) : NULL;
    case KDF_TYPE_HKDF:
        return run_hkdf(meta, passphrase);
    default:
        return NULL;
    }
}

kdf_result *kdf_with_meta(const kdf_meta *meta, const buffer *passphrase)
{
    kdf_result *result = calloc(1, sizeof *result);
    if (result == NULL)
        return NULL;
    /* kdf_meta_copy also repeats the checks of kdf_meta_create, so an algorithm that differs from
       the table fails before any derivation. The caller keeps its own meta. */
    result->meta = kdf_meta_copy(meta);
    result->hash = result->meta != NULL ? kdf_run(result->meta, passphrase) : NULL;
    /* Also resets result to NULL, which is then what the caller gets. */
    if (result->hash == NULL)
        kdf_result_destroy(&result);
    return result;
}

/* The 22 salt characters of a fresh bcrypt setting. */
static buffer *bcrypt_salt(kdf_algo algo)
{
    char area[BCRYPT_SETTING_LEN + 22 + 1] = {0};
    /* bcrypt salts are 16 bytes, or 128 bits; 22 characters of 6 bits hold 132, which is why the
       last one carries only two. */
    buffer *random = zc_crypto_random(16);
    buffer *salt = NULL;
    if (random != NULL &&
        crypt_gensalt_rn(BCRYPT_PREFIX, algo.cost, (const char *)random->bytes, 16, area, sizeof area) != NULL &&
        strlen(area) == (size_t)BCRYPT_SETTING_LEN + algo.salt_size)
        salt = buffer_create_with_bytes(area + BCRYPT_SETTING_LEN, algo.salt_size);
    buffer_destroy_zero(&random);
    OPENSSL_cleanse(area, sizeof area);
    return salt;
}

kdf_result *kdf_random(kdf_algo algo, const buffer *passphrase)
{
    buffer *salt = algo.kdf_type == KDF_TYPE_BCRYPT ? bcrypt_salt(algo) : zc_crypto_random(algo.salt_size);
    /* A salt that could not be made is NULL here, and kdf_meta_create refuses it for every type
       because info is NULL too. On success meta owns the salt. */
    kdf_meta *meta = kdf_meta_create(algo, salt, NULL);
    if (meta == NULL) {
        buffer_destroy_zero(&salt);
        return NULL;
    }
    kdf_result *result = kdf_with_meta(meta, passphrase);
    kdf_meta_destroy(&meta);
    return result;
}

/* Expects one id byte, the salt and then a serialized cipher result. Returns a new buffer, or NULL
   if parsing, derivation or decryption fails. */
buffer *kdf_decrypt(const crypto_engine *engine, const buffer *protected_value, const buffer *passphrase)
{
    if (!zc_engine_ok(engine) || !zc_buffer_ok(protected_value))
        return NULL;
    uint64_t m = kdf_meta_size_of_buffer(protected_value);
    /* At least one byte must follow the metadata; this also keeps the length subtraction below
       from wrapping. */
    if (m == 0 || m >= protected_value->length)
        return NULL;
    buffer *plain = NULL;
    kdf_result *derived = NULL;
    cipher_key *key = NULL;
    kdf_meta *meta = kdf_meta_from_buffer(protected_value);
    buffer *rest = buffer_copy_section(protected_value, m, protected_value->length - m);
    cipher_result *sealed = cipher_result_from_buffer(rest);
    if (meta == NULL || sealed == NULL || (derived = engine->kdf_with_meta(meta, passphrase)) == NULL)
        goto cleanup;
    /* A derived key is used only if it has exactly the length the sealed value's cipher wants. */
    if (derived->hash->length == sealed->cipher.key_len) {
        buffer *key_data = buffer_copy(derived->hash);
        if ((key = cipher_key_create(sealed->cipher, key_data)) == NULL)
            buffer_destroy_zero(&key_data);
    }
    if (key != NULL)
        plain = engine->cipher_decrypt(sealed, NULL, key, true);
cleanup:
    kdf_meta_destroy(&meta);
    buffer_destroy(&rest);
    cipher_result_destroy(&sealed);
    kdf_result_destroy(&derived);
    cipher_key_destroy(&key);
    return plain;
}
