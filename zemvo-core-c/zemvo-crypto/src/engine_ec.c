#include "internal.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <string.h>

static int pkey_is_p521(EVP_PKEY *pkey)
{
    char name[64] = {0};
    size_t len = 0;
    if (EVP_PKEY_get_base_id(pkey) != EVP_PKEY_EC ||
        !EVP_PKEY_get_utf8_string_param(pkey, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, &len))
        return 0;
    return strcmp(name, SN_secp521r1) == 0;
}

/* On the curve and not the point at infinity. */
static int public_point_ok(EVP_PKEY *pkey)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(NULL, pkey, NULL);
    int ok = ctx != NULL && EVP_PKEY_public_check_quick(ctx) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

EVP_PKEY *zc_pkey_from_private(const buffer *pri_data)
{
    if (!zc_buffer_ok(pri_data) || pri_data->length > ZEMVO_CRYPTO_MAX_INPUT)
        return NULL;
    const unsigned char *p = pri_data->bytes;
    EVP_PKEY *pkey = d2i_PrivateKey(EVP_PKEY_EC, NULL, &p, (long)pri_data->length);
    /* Trailing bytes would give one key several byte forms. */
    if (pkey != NULL && (p != pri_data->bytes + pri_data->length || !pkey_is_p521(pkey) || !public_point_ok(pkey))) {
        EVP_PKEY_free(pkey);
        pkey = NULL;
    }
    return pkey;
}

EVP_PKEY *zc_pkey_from_public(const buffer *pub_data)
{
    if (!zc_buffer_ok(pub_data) || pub_data->length < 2 || ec_curve_find(pub_data->bytes[0]) == NULL)
        return NULL;
    OSSL_PARAM params[] = {
        OSSL_PARAM_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, (char *)SN_secp521r1, 0),
        OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PUB_KEY, pub_data->bytes + 1, (size_t)pub_data->length - 1),
        OSSL_PARAM_END,
    };
    EVP_PKEY *pkey = NULL;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(NULL, "EC", NULL);
    if (ctx == NULL || EVP_PKEY_fromdata_init(ctx) != 1 || EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params) != 1)
        pkey = NULL;
    EVP_PKEY_CTX_free(ctx);
    if (pkey != NULL && !public_point_ok(pkey)) {
        EVP_PKEY_free(pkey);
        pkey = NULL;
    }
    return pkey;
}

/* Re-encodes a provider key: pub_data always, pri_data when asked. */
static ec_key *ec_key_from_pkey(EVP_PKEY *pkey, bool with_private)
{
    const ec_curve *curve = ec_curve_find(EC_CURVE_P521);
    unsigned char *point = NULL;
    buffer *pub = NULL;
    buffer *pri = NULL;
    ec_key *key = NULL;
    size_t point_len = EVP_PKEY_get1_encoded_public_key(pkey, &point);
    if (point_len == 0 || point_len >= ZEMVO_BUFFER_MAX_LENGTH || (pub = buffer_create(point_len + 1)) == NULL)
        goto cleanup;
    pub->bytes[0] = (uint8_t)curve->identifier;
    memcpy(pub->bytes + 1, point, point_len);
    if (with_private) {
        /* Written straight into the key's own buffer: no other copy of the
         * private key exists to be freed unwiped on a failure path. */
        int der_len = i2d_PrivateKey(pkey, NULL);
        unsigned char *out = NULL;
        if (der_len <= 0 || (pri = buffer_create_empty((uint64_t)der_len)) == NULL ||
            (out = pri->bytes, i2d_PrivateKey(pkey, &out)) != der_len)
            goto cleanup;
    }
    key = ec_key_create(*curve, pub, pri);
    if (key != NULL)
        pub = pri = NULL;
cleanup:
    OPENSSL_free(point);
    buffer_destroy(&pub);
    buffer_destroy_zero(&pri);
    return key;
}

ec_key *zc_ec_rand_keypair(ec_curve curve)
{
    if (!zc_curve_known(curve) || curve.identifier != EC_CURVE_P521)
        return NULL;
    EVP_PKEY *pkey = EVP_EC_gen(SN_secp521r1);
    if (pkey == NULL)
        return NULL;
    ec_key *key = ec_key_from_pkey(pkey, true);
    EVP_PKEY_free(pkey);
    return key;
}

ec_key *zc_ec_key_import(const buffer *bytes, bool is_private)
{
    EVP_PKEY *pkey = is_private ? zc_pkey_from_private(bytes) : zc_pkey_from_public(bytes);
    if (pkey == NULL)
        return NULL;
    ec_key *key = ec_key_from_pkey(pkey, is_private);
    EVP_PKEY_free(pkey);
    return key;
}

ecdsa_result *zc_ec_sign(const ec_key *key, const buffer *data, digest d)
{
    const EVP_MD *md = zc_md_for(d);
    if (key == NULL || !zc_buffer_ok(data) || md == NULL)
        return NULL;
    ecdsa_result *result = NULL;
    buffer *signature = NULL;
    size_t sig_len = 0;
    EVP_PKEY *pkey = zc_pkey_from_private(key->pri_data);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (pkey == NULL || ctx == NULL || EVP_DigestSignInit(ctx, NULL, md, NULL, pkey) != 1 ||
        EVP_DigestSign(ctx, NULL, &sig_len, data->bytes, data->length) != 1 ||
        (signature = buffer_create_empty(sig_len)) == NULL ||
        EVP_DigestSign(ctx, signature->bytes, &sig_len, data->bytes, data->length) != 1 || sig_len == 0)
        goto cleanup;
    signature->length = sig_len;
    result = ecdsa_result_create(key->curve, *digest_find(d.digest_id), signature);
    if (result != NULL)
        signature = NULL;
    if (result != NULL && !zc_ecdsa_normalize(result))
        ecdsa_result_destroy(&result);
cleanup:
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    buffer_destroy(&signature);
    return result;
}

int zc_ec_verify(const ecdsa_result *signature, const ec_key *key, const buffer *data)
{
    if (signature == NULL || key == NULL || !zc_buffer_ok(data) || !zc_buffer_ok(signature->signature))
        return 0;
    const EVP_MD *md = zc_md_for(signature->digest);
    if (md == NULL || signature->curve.identifier != key->curve.identifier)
        return 0;
    int valid = 0;
    EVP_PKEY *pkey = zc_pkey_from_public(key->pub_data);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (pkey != NULL && ctx != NULL && EVP_DigestVerifyInit(ctx, NULL, md, NULL, pkey) == 1)
        valid = EVP_DigestVerify(ctx, signature->signature->bytes, signature->signature->length, data->bytes,
                                 data->length) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return valid;
}

buffer *zc_gen_shared_secret(const ec_key *local, const ec_key *peer)
{
    if (local == NULL || peer == NULL || local->pub_data == NULL || local->pri_data == NULL)
        return NULL;
    buffer *secret = NULL;
    size_t len = 0;
    EVP_PKEY *mine = zc_pkey_from_private(local->pri_data);
    EVP_PKEY *theirs = zc_pkey_from_public(peer->pub_data);
    EVP_PKEY_CTX *ctx = mine != NULL ? EVP_PKEY_CTX_new_from_pkey(NULL, mine, NULL) : NULL;
    if (ctx == NULL || theirs == NULL || EVP_PKEY_derive_init(ctx) != 1 || EVP_PKEY_derive_set_peer(ctx, theirs) != 1 ||
        EVP_PKEY_derive(ctx, NULL, &len) != 1 || (secret = buffer_create_empty(len)) == NULL)
        goto cleanup;
    if (EVP_PKEY_derive(ctx, secret->bytes, &len) != 1 || len == 0) {
        buffer_destroy_zero(&secret);
        goto cleanup;
    }
    secret->length = len;
cleanup:
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(mine);
    EVP_PKEY_free(theirs);
    return secret;
}
