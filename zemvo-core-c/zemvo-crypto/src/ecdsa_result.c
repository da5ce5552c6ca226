/*
 * Wraps an ECDSA signature with its curve and digest, converts it to and from a fixed-length form,
 * and rewrites P-521 signatures into low-s form. Serialising and parsing mirror each other, so the
 * header layout must change in both together. Normalising relies on the curve order, which is
 * loaded once and shared.
 */
#include "internal.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <pthread.h>
#include <stdlib.h>

/* The signature buffer is taken over only on success; after NULL the caller still owns it. */
ecdsa_result *ecdsa_result_create(ec_curve curve, digest d, buffer *signature)
{
    if (!zc_curve_known(curve) || !zc_digest_known(d) || !zc_buffer_ok(signature))
        return NULL;
    ecdsa_result *result = malloc(sizeof *result);
    if (result == NULL)
        return NULL;
    result->curve = curve;
    result->digest = d;
    result->signature = signature;
    return result;
}

ecdsa_result *ecdsa_result_copy(const ecdsa_result *result)
{
    if (result == NULL)
        return NULL;
    buffer *signature = buffer_copy(result->signature);
    ecdsa_result *copy = ecdsa_result_create(result->curve, result->digest, signature);
    if (copy == NULL)
        buffer_destroy(&signature);
    return copy;
}

void ecdsa_result_destroy(ecdsa_result **result)
{
    if (result == NULL || *result == NULL)
        return;
    buffer_destroy(&(*result)->signature);
    free(*result);
    *result = NULL;
}

buffer *ecdsa_result_serialize(const ecdsa_result *result)
{
    if (result == NULL || !zc_buffer_ok(result->signature))
        return NULL;
    uint64_t size = result->curve.signature_size;
    if (result->curve.identifier < 0 || result->curve.identifier > 15 || result->digest.digest_id < 0 ||
        result->digest.digest_id > 15 || size < 2 || result->signature->length > size - 2)
        return NULL;
    buffer *out = buffer_create_empty(size);
    if (out == NULL)
        return NULL;
    /* The layout is a header byte, a padding count, that many zeros, then the signature up to the
       end. With a size of 143 and a 138-byte signature, the padding is 3 and the signature starts
       at offset 5. The header byte has the curve in its high four bits and the digest in its low
       four, hence the limit of 15 on both. */
    uint64_t padding = size - result->signature->length - 2;
    out->bytes[0] = (uint8_t)(result->curve.identifier << 4 | result->digest.digest_id);
    out->bytes[1] = (uint8_t)padding;
    buffer_modify_section(out, result->signature->bytes, 2 + padding, result->signature->length);
    return out;
}

ecdsa_result *ecdsa_result_from_buffer(const buffer *buf)
{
    if (!zc_buffer_ok(buf) || buf->length < 2)
        return NULL;
    const ec_curve *curve = ec_curve_find(buf->bytes[0] >> 4);
    const digest *d = digest_find(buf->bytes[0] & 0x0f);
    uint64_t padding = buf->bytes[1];
    /* At least one signature byte must remain after the padding, which also keeps the loop and the
       subtraction below within the buffer. */
    if (curve == NULL || d == NULL || 2 + padding >= buf->length)
        return NULL;
    /* Non-zero padding is refused, so these bytes cannot be altered to give a second accepted form
       of the same signature. */
    for (uint64_t i = 0; i < padding; i++)
        if (buf->bytes[2 + i] != 0)
            return NULL;
    buffer *signature = buffer_copy_section(buf, 2 + padding, buf->length - 2 - padding);
    ecdsa_result *result = ecdsa_result_create(*curve, *d, signature);
    if (result == NULL)
        buffer_destroy(&signature);
    return result;
}

/* The order n of P-521 and n / 2, read once. */
static BIGNUM *curve_order;
static BIGNUM *half_order;
static pthread_once_t order_once = PTHREAD_ONCE_INIT;

static void load_order(void)
{
    EC_GROUP *group = EC_GROUP_new_by_curve_name(NID_secp521r1);
    const BIGNUM *n = group != NULL ? EC_GROUP_get0_order(group) : NULL;
    BIGNUM *order = n != NULL ? BN_dup(n) : NULL;
    BIGNUM *half = n != NULL ? BN_dup(n) : NULL;
    /* Both values are published together or not at all, so a non-NULL half_order implies that
       curve_order is set too. */
    if (order != NULL && half != NULL && BN_rshift1(half, half) == 1) {
        curve_order = order;
        half_order = half;
    } else {
        BN_free(order);
        BN_free(half);
    }
    EC_GROUP_free(group);
}

/* If s is a valid signature value then n - s is as well, so the smaller one is chosen to make the
   form unique. With a toy order of 13 the half is 6: s = 9 becomes 4, while s = 6 stays. */
int zc_ecdsa_normalize(ecdsa_result *result)
{
    if (result == NULL || !zc_buffer_ok(result->signature) || result->curve.identifier != EC_CURVE_P521 ||
        pthread_once(&order_once, load_order) != 0 || half_order == NULL)
        return 0;
    const unsigned char *p = result->signature->bytes;
    ECDSA_SIG *sig = d2i_ECDSA_SIG(NULL, &p, (long)result->signature->length);
    int ok = 0;
    buffer *der = NULL;
    /* The parser must have consumed the whole buffer; bytes trailing the DER structure are an
       error. */
    if (sig == NULL || p != result->signature->bytes + result->signature->length)
        goto cleanup;
    const BIGNUM *r = NULL;
    const BIGNUM *s = NULL;
    ECDSA_SIG_get0(sig, &r, &s);
    if (BN_cmp(s, half_order) > 0) {
        BIGNUM *low = BN_new();
        /* ECDSA_SIG_set0 takes over both numbers and frees the old ones. Since r is only borrowed
           from sig, it has to be duplicated to be handed back. */
        BIGNUM *r_copy = BN_dup(r);
        if (low == NULL || r_copy == NULL || BN_sub(low, curve_order, s) != 1 || ECDSA_SIG_set0(sig, r_copy, low) != 1) {
            BN_free(low);
            BN_free(r_copy);
            goto cleanup;
        }
    }
    int len = i2d_ECDSA_SIG(sig, NULL);
    unsigned char *out = NULL;
    /* i2d_ECDSA_SIG advances the pointer it writes through, so a separate one is used and
       der->bytes keeps pointing at the start. */
    if (len <= 0 || (der = buffer_create_empty((uint64_t)len)) == NULL || (out = der->bytes, i2d_ECDSA_SIG(sig, &out)) != len)
        goto cleanup;
    /* The old signature is released only once the new encoding is complete, so a failure leaves
       the result as it was. */
    buffer_destroy(&result->signature);
    result->signature = der;
    der = NULL;
    ok = 1;
cleanup:
    buffer_destroy(&der);
    ECDSA_SIG_free(sig);
    return ok;
}
