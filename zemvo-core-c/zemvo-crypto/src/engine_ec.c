#include "internal.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/param_build.h>
#include <stdlib.h>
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

/* On the curve and not the point at infinity. A key built from data needs
 * no such check: OpenSSL decodes a point only when it lies on the curve
 * with coordinates below the field's prime, and only the one-byte zero
 * encoding gives the point at infinity, which the readers below refuse
 * first. The check costs as much as the import itself, twice a decode. */
static int public_point_ok(EVP_PKEY *pkey)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(NULL, pkey, NULL);
    int ok = ctx != NULL && EVP_PKEY_public_check_quick(ctx) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

/*
 * The byte form this library writes for a P-521 private key (i2d_PrivateKey:
 * RFC 5915 ECPrivateKey with the curve and the public point), read without
 * OpenSSL's decoder framework, whose locks every thread shares: version 1,
 * the 66-byte scalar, the curve's OID, the uncompressed public point.
 */
enum { P521_DER_LENGTH = 223, P521_SCALAR_AT = 8, P521_SCALAR_LENGTH = 66, P521_POINT_AT = 90,
       P521_POINT_LENGTH = 133 };
static const unsigned char p521_der_head[] = {0x30, 0x81, 0xdc, 0x02, 0x01, 0x01, 0x04, 0x42};
static const unsigned char p521_der_middle[] = {0xa0, 0x07, 0x06, 0x05, 0x2b, 0x81, 0x04, 0x00, 0x23,
                                                0xa1, 0x81, 0x89, 0x03, 0x81, 0x86, 0x00, 0x04};

static int p521_der_canonical(const buffer *der)
{
    const size_t middle_at = P521_SCALAR_AT + P521_SCALAR_LENGTH;
    return der->length == P521_DER_LENGTH && memcmp(der->bytes, p521_der_head, sizeof p521_der_head) == 0 &&
           memcmp(der->bytes + middle_at, p521_der_middle, sizeof p521_der_middle) == 0;
}

/* Writes that form straight from the key's scalar and point. OpenSSL's
 * encoder takes a lock every thread shares, which stops a fresh key per
 * packet from scaling; NULL when the point is not the uncompressed one. */
static buffer *canonical_private_der(EVP_PKEY *pkey, const unsigned char *point, size_t point_len)
{
    if (point_len != P521_POINT_LENGTH || point[0] != 0x04)
        return NULL;
    BIGNUM *scalar = NULL;
    buffer *der = NULL;
    if (EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &scalar) != 1 ||
        (der = buffer_create_empty(P521_DER_LENGTH)) == NULL)
        goto done;
    memcpy(der->bytes, p521_der_head, sizeof p521_der_head);
    if (BN_bn2binpad(scalar, der->bytes + P521_SCALAR_AT, P521_SCALAR_LENGTH) != P521_SCALAR_LENGTH) {
        buffer_destroy_zero(&der);
        goto done;
    }
    /* The middle ends with the point's own first byte. */
    memcpy(der->bytes + P521_SCALAR_AT + P521_SCALAR_LENGTH, p521_der_middle, sizeof p521_der_middle);
    memcpy(der->bytes + P521_POINT_AT, point, P521_POINT_LENGTH);
done:
    BN_clear_free(scalar);
    return der;
}

static EVP_PKEY *pkey_from_canonical_private(const buffer *der)
{
    EVP_PKEY *pkey = NULL;
    BIGNUM *scalar = BN_secure_new();
    OSSL_PARAM_BLD *build = OSSL_PARAM_BLD_new();
    OSSL_PARAM *params = NULL;
    EVP_PKEY_CTX *ctx = NULL;
    if (scalar == NULL || build == NULL ||
        BN_bin2bn(der->bytes + P521_SCALAR_AT, P521_SCALAR_LENGTH, scalar) == NULL || BN_is_zero(scalar) ||
        !OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, SN_secp521r1, 0) ||
        !OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_PRIV_KEY, scalar) ||
        !OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, der->bytes + P521_POINT_AT,
                                          P521_POINT_LENGTH) ||
        (params = OSSL_PARAM_BLD_to_param(build)) == NULL ||
        (ctx = EVP_PKEY_CTX_new_from_name(NULL, "EC", NULL)) == NULL || EVP_PKEY_fromdata_init(ctx) != 1 ||
        EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params) != 1)
        pkey = NULL;
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params); /* the secure part, with the scalar, is cleared */
    OSSL_PARAM_BLD_free(build);
    BN_clear_free(scalar);
    /* The layout's point is the uncompressed form: never at infinity. */
    return pkey;
}

EVP_PKEY *zc_pkey_from_private(const buffer *pri_data)
{
    if (!zc_buffer_ok(pri_data) || pri_data->length > ZEMVO_CRYPTO_MAX_INPUT)
        return NULL;
    if (p521_der_canonical(pri_data))
        return pkey_from_canonical_private(pri_data);
    const unsigned char *p = pri_data->bytes;
    EVP_PKEY *pkey = d2i_PrivateKey(EVP_PKEY_EC, NULL, &p, (long)pri_data->length);
    /* Trailing bytes would give one key several byte forms. */
    if (pkey != NULL && (p != pri_data->bytes + pri_data->length || !pkey_is_p521(pkey) || !public_point_ok(pkey))) {
        EVP_PKEY_free(pkey);
        pkey = NULL;
    }
    return pkey;
}

/* A key with only the curve's parameters, made once: a public key is a
 * copy of it given its point, a third of the work of building the key from
 * data, which makes the curve's group anew each time. */
static EVP_PKEY *g_p521_parameters;
static CRYPTO_ONCE g_parameters_once = CRYPTO_ONCE_STATIC_INIT;

static void make_p521_parameters(void)
{
    zc_fips_require();
    OSSL_PARAM params[] = {
        OSSL_PARAM_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, (char *)SN_secp521r1, 0),
        OSSL_PARAM_END,
    };
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(NULL, "EC", NULL);
    if (ctx == NULL || EVP_PKEY_fromdata_init(ctx) != 1 ||
        EVP_PKEY_fromdata(ctx, &g_p521_parameters, EVP_PKEY_KEY_PARAMETERS, params) != 1)
        g_p521_parameters = NULL;
    EVP_PKEY_CTX_free(ctx);
}

EVP_PKEY *zc_pkey_from_public(const buffer *pub_data)
{
    /* After the curve's identifier, the point; 0x00 alone is infinity. */
    if (!zc_buffer_ok(pub_data) || pub_data->length < 2 || ec_curve_find(pub_data->bytes[0]) == NULL ||
        pub_data->bytes[1] == 0x00)
        return NULL;
    if (!CRYPTO_THREAD_run_once(&g_parameters_once, make_p521_parameters) || g_p521_parameters == NULL)
        return NULL;
    /* Setting the point decodes it, refusing one off the curve. */
    EVP_PKEY *pkey = EVP_PKEY_dup(g_p521_parameters);
    if (pkey != NULL &&
        EVP_PKEY_set1_encoded_public_key(pkey, pub_data->bytes + 1, (size_t)pub_data->length - 1) != 1) {
        EVP_PKEY_free(pkey);
        pkey = NULL;
    }
    return pkey;
}

/* The parsed form an ec_key keeps, with the bytes it was parsed from: a
 * caller who replaces or rewrites pub_data or pri_data gets those parsed
 * afresh instead. */
typedef struct parsed_key {
    EVP_PKEY *pub;
    EVP_PKEY *pri;
    buffer *pub_seen;
    buffer *pri_seen;
} parsed_key;

void zc_ec_parsed_free(void *parsed)
{
    parsed_key *k = parsed;
    if (k == NULL)
        return;
    EVP_PKEY_free(k->pub);
    EVP_PKEY_free(k->pri);
    buffer_destroy_zero(&k->pub_seen);
    buffer_destroy_zero(&k->pri_seen);
    free(k);
}

/* Takes the two references. */
static parsed_key *parsed_new(EVP_PKEY *pub, EVP_PKEY *pri, const buffer *pub_data, const buffer *pri_data)
{
    parsed_key *k = calloc(1, sizeof *k);
    if (k == NULL) {
        EVP_PKEY_free(pub);
        EVP_PKEY_free(pri);
        return NULL;
    }
    k->pub = pub;
    k->pri = pri;
    k->pub_seen = buffer_copy(pub_data);
    k->pri_seen = buffer_copy(pri_data);
    if ((pub_data != NULL && k->pub_seen == NULL) || (pri_data != NULL && k->pri_seen == NULL)) {
        zc_ec_parsed_free(k);
        return NULL;
    }
    return k;
}

static EVP_PKEY *up_ref(EVP_PKEY *pkey)
{
    return pkey != NULL && EVP_PKEY_up_ref(pkey) == 1 ? pkey : NULL;
}

void *zc_ec_parsed_copy(const void *parsed)
{
    const parsed_key *k = parsed;
    return k != NULL ? parsed_new(up_ref(k->pub), up_ref(k->pri), k->pub_seen, k->pri_seen) : NULL;
}

static int same_bytes(const buffer *a, const buffer *b)
{
    if (a == NULL || b == NULL)
        return a == b;
    return a->length == b->length && CRYPTO_memcmp(a->bytes, b->bytes, (size_t)a->length) == 0;
}

/* The key's parsed form, made on first use; concurrent first uses race
 * harmlessly (one result is kept). The cache does not change the key's
 * value, so it is filled through a const key. */
static const parsed_key *parsed_of(const ec_key *key)
{
    ec_key *holder = (ec_key *)key;
    parsed_key *k = __atomic_load_n(&holder->parsed, __ATOMIC_ACQUIRE);
    if (k == NULL) {
        EVP_PKEY *pub = zc_pkey_from_public(key->pub_data);
        EVP_PKEY *pri = key->pri_data != NULL ? zc_pkey_from_private(key->pri_data) : NULL;
        parsed_key *fresh = parsed_new(pub, pri, key->pub_data, key->pri_data);
        if (fresh == NULL)
            return NULL;
        void *expected = NULL;
        if (__atomic_compare_exchange_n(&holder->parsed, &expected, fresh, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            k = fresh;
        } else {
            zc_ec_parsed_free(fresh);
            k = expected;
        }
    }
    return same_bytes(k->pub_seen, key->pub_data) && same_bytes(k->pri_seen, key->pri_data) ? k : NULL;
}

EVP_PKEY *zc_ec_public_pkey(const ec_key *key)
{
    if (key == NULL)
        return NULL;
    const parsed_key *k = parsed_of(key);
    return k != NULL ? up_ref(k->pub) : zc_pkey_from_public(key->pub_data);
}

EVP_PKEY *zc_ec_private_pkey(const ec_key *key)
{
    if (key == NULL || key->pri_data == NULL)
        return NULL;
    const parsed_key *k = parsed_of(key);
    return k != NULL ? up_ref(k->pri) : zc_pkey_from_private(key->pri_data);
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
        pri = canonical_private_der(pkey, point, point_len);
        if (pri == NULL) {
            int der_len = i2d_PrivateKey(pkey, NULL);
            unsigned char *out = NULL;
            if (der_len <= 0 || (pri = buffer_create_empty((uint64_t)der_len)) == NULL ||
                (out = pri->bytes, i2d_PrivateKey(pkey, &out)) != der_len)
                goto cleanup;
        }
    }
    key = ec_key_create(*curve, pub, pri);
    if (key != NULL) {
        /* pub_data and pri_data were written from this very key. */
        key->parsed = parsed_new(up_ref(pkey), with_private ? up_ref(pkey) : NULL, pub, pri);
        pub = pri = NULL;
    }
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

/* A key of the canonical private form keeps its bytes: they are exactly
 * what re-encoding would write, so the encoder framework is skipped too. */
static ec_key *ec_key_from_canonical_private(const buffer *der)
{
    const ec_curve *curve = ec_curve_find(EC_CURVE_P521);
    EVP_PKEY *pkey = pkey_from_canonical_private(der);
    buffer *pub = pkey != NULL ? buffer_create(P521_POINT_LENGTH + 1) : NULL;
    buffer *pri = pub != NULL ? buffer_copy(der) : NULL;
    ec_key *key = NULL;
    if (pri != NULL) {
        pub->bytes[0] = (uint8_t)curve->identifier;
        memcpy(pub->bytes + 1, der->bytes + P521_POINT_AT, P521_POINT_LENGTH);
        key = ec_key_create(*curve, pub, pri);
    }
    if (key != NULL) {
        key->parsed = parsed_new(up_ref(pkey), up_ref(pkey), pub, pri);
        pub = pri = NULL;
    }
    EVP_PKEY_free(pkey);
    buffer_destroy(&pub);
    buffer_destroy_zero(&pri);
    return key;
}

/* The public form this library writes: the curve's identifier, then the
 * uncompressed point. */
static int p521_public_canonical(const buffer *pub)
{
    return pub->length == 1 + P521_POINT_LENGTH && pub->bytes[0] == EC_CURVE_P521 && pub->bytes[1] == 0x04;
}

/* A public key of that form keeps its bytes: OpenSSL takes only points on
 * the curve whose coordinates are below the field's prime, and writes such
 * a point back as exactly these bytes, so re-encoding is skipped. */
static ec_key *ec_key_from_canonical_public(const buffer *pub_data)
{
    const ec_curve *curve = ec_curve_find(EC_CURVE_P521);
    EVP_PKEY *pkey = zc_pkey_from_public(pub_data);
    buffer *pub = pkey != NULL ? buffer_copy(pub_data) : NULL;
    ec_key *key = pub != NULL ? ec_key_create(*curve, pub, NULL) : NULL;
    if (key != NULL) {
        key->parsed = parsed_new(up_ref(pkey), NULL, pub, NULL);
        pub = NULL;
    }
    EVP_PKEY_free(pkey);
    buffer_destroy(&pub);
    return key;
}

ec_key *zc_ec_key_import(const buffer *bytes, bool is_private)
{
    if (is_private && zc_buffer_ok(bytes) && p521_der_canonical(bytes))
        return ec_key_from_canonical_private(bytes);
    if (!is_private && zc_buffer_ok(bytes) && p521_public_canonical(bytes))
        return ec_key_from_canonical_public(bytes);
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
    EVP_PKEY *pkey = zc_ec_private_pkey(key);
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
    EVP_PKEY *pkey = zc_ec_public_pkey(key);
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
    EVP_PKEY *mine = zc_ec_private_pkey(local);
    EVP_PKEY *theirs = zc_ec_public_pkey(peer);
    EVP_PKEY_CTX *ctx = mine != NULL ? EVP_PKEY_CTX_new_from_pkey(NULL, mine, NULL) : NULL;
    /* The peer's point was checked when it was parsed (on the curve, not
     * at infinity; P-521 has cofactor 1), so the derive does not check it
     * again. */
    if (ctx == NULL || theirs == NULL || EVP_PKEY_derive_init(ctx) != 1 ||
        EVP_PKEY_derive_set_peer_ex(ctx, theirs, 0) != 1 ||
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
