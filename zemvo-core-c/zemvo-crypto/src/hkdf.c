#include "internal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <string.h>

#define HKDF_MAX_INFO 1024
#define HKDF_MAX_BLOCKS 255u

/* HMAC, fetched once for the process, with one context per digest that
 * has only its digest set: a fetch takes the method store's lock every
 * thread shares, and so does naming the digest at each init, which fetches
 * it again. Each HMAC copies the context of its digest and keys the copy;
 * the kept contexts hold no key and are only read. Fetched algorithms are
 * read-only objects OpenSSL lets threads use at once. */
enum { HMAC_SHA256, HMAC_SHA384, HMAC_SHA512, HMAC_DIGESTS };
static EVP_MAC_CTX *g_hmac_of[HMAC_DIGESTS];
static CRYPTO_ONCE g_hmac_once = CRYPTO_ONCE_STATIC_INIT;

static void prepare_hmac(void)
{
    static const int32_t ids[HMAC_DIGESTS] = {DIGEST_ID_SHA256, DIGEST_ID_SHA384, DIGEST_ID_SHA512};
    EVP_MAC *mac = EVP_MAC_fetch(NULL, "HMAC", NULL);
    for (int i = 0; mac != NULL && i < HMAC_DIGESTS; i++) {
        const EVP_MD *md = zc_md_for(*digest_find(ids[i]));
        OSSL_PARAM params[] = {
            OSSL_PARAM_utf8_string("digest", (char *)EVP_MD_get0_name(md), 0),
            OSSL_PARAM_END,
        };
        EVP_MAC_CTX *ctx = EVP_MAC_CTX_new(mac);
        if (ctx != NULL && EVP_MAC_CTX_set_params(ctx, params) != 1) {
            EVP_MAC_CTX_free(ctx);
            ctx = NULL;
        }
        g_hmac_of[i] = ctx;
    }
    EVP_MAC_free(mac); /* the contexts keep their own reference */
}

/* A fresh HMAC context for that digest, not yet keyed. */
static EVP_MAC_CTX *hmac_context(digest hash)
{
    if (!CRYPTO_THREAD_run_once(&g_hmac_once, prepare_hmac))
        return NULL;
    const EVP_MAC_CTX *kept = NULL;
    switch (hash.digest_id) {
    case DIGEST_ID_SHA256:
        kept = g_hmac_of[HMAC_SHA256];
        break;
    case DIGEST_ID_SHA384:
        kept = g_hmac_of[HMAC_SHA384];
        break;
    case DIGEST_ID_SHA512:
        kept = g_hmac_of[HMAC_SHA512];
        break;
    default:
        return NULL;
    }
    return kept != NULL ? EVP_MAC_CTX_dup(kept) : NULL;
}

/* One HMAC over up to three pieces; the last, one byte, only when given. */
static int hmac3(digest hash, const uint8_t *key, size_t key_len, const uint8_t *a, size_t a_len, const uint8_t *b,
                 size_t b_len, const uint8_t *c, uint8_t *out)
{
    EVP_MAC_CTX *ctx = hmac_context(hash);
    size_t out_len = 0;
    int ok = ctx != NULL && EVP_MAC_init(ctx, key, key_len, NULL) == 1 &&
             (a_len == 0 || EVP_MAC_update(ctx, a, a_len) == 1) && (b_len == 0 || EVP_MAC_update(ctx, b, b_len) == 1) &&
             (c == NULL || EVP_MAC_update(ctx, c, 1) == 1) && EVP_MAC_final(ctx, out, &out_len, EVP_MAX_MD_SIZE) == 1;
    EVP_MAC_CTX_free(ctx);
    return ok;
}

static int extract(digest hash, const EVP_MD *md, const uint8_t *salt, size_t salt_len, const uint8_t *ikm, size_t ikm_len,
                   uint8_t *prk)
{
    uint8_t zeros[EVP_MAX_MD_SIZE] = {0};
    /* No salt is HashLen zero bytes, which HMAC treats like an empty key. */
    if (salt == NULL || salt_len == 0) {
        salt = zeros;
        salt_len = (size_t)EVP_MD_get_size(md);
    }
    return hmac3(hash, salt, salt_len, ikm, ikm_len, NULL, 0, NULL, prk);
}

uint8_t *hkdf(digest hash, const uint8_t *salt, size_t salt_len, const uint8_t *ikm, size_t ikm_len,
              const uint8_t *info, size_t info_len, uint8_t *out, size_t out_len)
{
    const EVP_MD *md = zc_md_for(hash);
    if (md == NULL || out == NULL || (ikm == NULL && ikm_len > 0) || (info == NULL && info_len > 0) ||
        (salt == NULL && salt_len > 0) || salt_len > ZEMVO_CRYPTO_MAX_INPUT || ikm_len > ZEMVO_CRYPTO_MAX_INPUT)
        return NULL;
    /* At most 255 blocks; checked before the block count, which would wrap
     * for lengths near SIZE_MAX. */
    size_t hash_len = (size_t)EVP_MD_get_size(md);
    if (out_len > HKDF_MAX_BLOCKS * hash_len)
        return NULL;
    size_t blocks = (out_len + hash_len - 1) / hash_len;
    uint8_t prk[EVP_MAX_MD_SIZE];
    uint8_t t[EVP_MAX_MD_SIZE];
    uint8_t *result = out;
    if (!extract(hash, md, salt, salt_len, ikm, ikm_len, prk)) {
        result = NULL;
        goto cleanup;
    }
    for (size_t i = 1, done = 0; i <= blocks; i++) {
        const uint8_t counter = (uint8_t)i;
        if (!hmac3(hash, prk, hash_len, t, i == 1 ? 0 : hash_len, info, info_len, &counter, t)) {
            OPENSSL_cleanse(out, out_len);
            result = NULL;
            goto cleanup;
        }
        size_t take = out_len - done < hash_len ? out_len - done : hash_len;
        memcpy(out + done, t, take);
        done += take;
    }
cleanup:
    OPENSSL_cleanse(prk, sizeof prk);
    OPENSSL_cleanse(t, sizeof t);
    return result;
}

buffer *hkdf_digest(const buffer *ikm, const buffer *salt, const buffer *info, digest d)
{
    if (!zc_buffer_ok(ikm) || ikm->length > ZEMVO_CRYPTO_MAX_INPUT || zc_md_for(d) == NULL)
        return NULL;
    if ((salt != NULL && !zc_buffer_ok(salt)) || (info != NULL && (!zc_buffer_ok(info) || info->length > HKDF_MAX_INFO)))
        return NULL;
    buffer *out = buffer_create_empty(d.size);
    if (out == NULL)
        return NULL;
    if (hkdf(d, salt ? salt->bytes : NULL, salt ? (size_t)salt->length : 0, ikm->bytes, (size_t)ikm->length,
             info ? info->bytes : NULL, info ? (size_t)info->length : 0, out->bytes, (size_t)out->length) == NULL)
        buffer_destroy_zero(&out);
    return out;
}
