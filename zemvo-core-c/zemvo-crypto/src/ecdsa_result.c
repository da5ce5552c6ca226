#include "internal.h"

#include <stdlib.h>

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
    if (curve == NULL || d == NULL || 2 + padding >= buf->length)
        return NULL;
    for (uint64_t i = 0; i < padding; i++)
        if (buf->bytes[2 + i] != 0)
            return NULL;
    buffer *signature = buffer_copy_section(buf, 2 + padding, buf->length - 2 - padding);
    ecdsa_result *result = ecdsa_result_create(*curve, *d, signature);
    if (result == NULL)
        buffer_destroy(&signature);
    return result;
}
