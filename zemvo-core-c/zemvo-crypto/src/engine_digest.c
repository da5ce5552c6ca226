/*
 * Computes hashes over buffers and files, and creates and checks HMACs, with the OpenSSL digest
 * chosen by zc_md_for. Hash output follows the size in the caller's digest description, whereas an
 * HMAC keeps the full length of its hash. Intermediate values on the stack are wiped before
 * returning.
 */
#include "internal.h"

#include <openssl/crypto.h>
#include <openssl/hmac.h>

#define FILE_BLOCK 4096

/* The hash output goes into a buffer of d.size bytes, shorter or longer
 * than the hash itself: a shorter one keeps the first bytes, a longer one
 * keeps zeros after the hash. */
static buffer *finish_digest(EVP_MD_CTX *ctx, digest d)
{
    uint8_t md[EVP_MAX_MD_SIZE];
    unsigned int md_len = 0;
    buffer *out = NULL;
    if (EVP_DigestFinal_ex(ctx, md, &md_len) == 1 && (out = buffer_create_empty(d.size)) != NULL)
        buffer_modify_section(out, md, 0, md_len < d.size ? md_len : d.size);
    OPENSSL_cleanse(md, sizeof md);
    return out;
}

/* The salt is optional and is hashed after the data, not before it. Stored or derived values
   depend on this order. */
buffer *zc_digest_data(const buffer *data, const buffer *salt, digest d)
{
    const EVP_MD *md = zc_md_for(d);
    if (!zc_buffer_ok(data) || md == NULL || (salt != NULL && !zc_buffer_ok(salt)))
        return NULL;
    buffer *out = NULL;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (ctx != NULL && EVP_DigestInit_ex(ctx, md, NULL) == 1 && EVP_DigestUpdate(ctx, data->bytes, data->length) == 1 &&
        (salt == NULL || EVP_DigestUpdate(ctx, salt->bytes, salt->length) == 1))
        out = finish_digest(ctx, d);
    EVP_MD_CTX_free(ctx);
    return out;
}

/* Hashing starts at the file's current position. The file is neither rewound nor closed, so both
   remain with the caller. */
buffer *zc_digest_file(FILE *file, digest d)
{
    const EVP_MD *md = zc_md_for(d);
    if (file == NULL || md == NULL)
        return NULL;
    buffer *out = NULL;
    uint8_t block[FILE_BLOCK];
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (ctx == NULL || EVP_DigestInit_ex(ctx, md, NULL) != 1)
        goto cleanup;
    for (;;) {
        size_t got = fread(block, 1, sizeof block, file);
        /* The error check comes first because a failed read also returns a short count, which
           would otherwise pass for the end of the file and give the hash of a truncated input. */
        if (ferror(file) || EVP_DigestUpdate(ctx, block, got) != 1)
            goto cleanup;
        /* A short block marks the end. A file of 8192 bytes takes three reads, of 4096, 4096 and 0
           bytes, and the empty last update does not change the hash. */
        if (got < sizeof block)
            break;
    }
    out = finish_digest(ctx, d);
cleanup:
    EVP_MD_CTX_free(ctx);
    OPENSSL_cleanse(block, sizeof block);
    return out;
}

buffer *zc_hmac_create(const buffer *data, const buffer *key, digest d)
{
    const EVP_MD *md = zc_md_for(d);
    /* HMAC takes the key length as an int, hence the upper limit on the key but not on the data. */
    if (!zc_buffer_ok(data) || !zc_buffer_ok(key) || md == NULL || key->length > ZEMVO_CRYPTO_MAX_INPUT)
        return NULL;
    uint8_t mac[EVP_MAX_MD_SIZE];
    unsigned int mac_len = 0;
    buffer *out = NULL;
    if (HMAC(md, key->bytes, (int)key->length, data->bytes, data->length, mac, &mac_len) != NULL)
        out = buffer_create_with_bytes(mac, mac_len);
    OPENSSL_cleanse(mac, sizeof mac);
    return out;
}

int zc_hmac_verify(const buffer *data, const buffer *key, digest d, const buffer *expected)
{
    if (expected == NULL)
        return 0;
    buffer *mac = zc_hmac_create(data, key, d);
    /* CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not reveal how
       much of an expected value was right. */
    int equal = buffer_is_equal(mac, expected, CRYPTO_memcmp);
    buffer_destroy_zero(&mac);
    return equal;
}
