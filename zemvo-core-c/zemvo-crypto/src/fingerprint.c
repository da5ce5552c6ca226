/*
 * Derives SHA-512 fingerprints: one for a single user, from an identifier and the padded public
 * signing key, and one for a pair, from their two fingerprints in an order both sides reach alone.
 * A failed step yields NULL, which the later ones pass on, so callers check only the final result.
 */
#include "internal.h"

#include <stdlib.h>

/* Takes ownership of data and frees it when the holder cannot be allocated, so callers hand the
   digest straight in and have nothing to release. */
static fingerprint *fingerprint_of(int32_t type, buffer *data)
{
    if (data == NULL)
        return NULL;
    fingerprint *fp = malloc(sizeof *fp);
    if (fp == NULL) {
        buffer_destroy(&data);
        return NULL;
    }
    fp->fingerprint_type = type;
    fp->data = data;
    return fp;
}

fingerprint *fingerprint_gen(const crypto_engine *engine, const ec_key *sig_key, const buffer *identifier, int32_t type)
{
    if (type != FINGERPRINT_TYPE_SHA512 || !zc_engine_ok(engine) || sig_key == NULL || !zc_buffer_ok(identifier))
        return NULL;
    buffer *padded = ec_key_get_padded_public(sig_key);
    buffer *joined = padded != NULL ? buffer_concat(identifier, padded) : NULL;
    buffer *data = joined != NULL ? engine->digest_data(joined, NULL, *digest_find(DIGEST_ID_SHA512)) : NULL;
    buffer_destroy(&padded);
    buffer_destroy(&joined);
    return fingerprint_of(type, data);
}

fingerprint *fingerprint_gen_bilateral(const crypto_engine *engine, const fingerprint *first, const fingerprint *second,
                                       int32_t type)
{
    if (type != FINGERPRINT_TYPE_SHA512 || !zc_engine_ok(engine) || first == NULL || second == NULL ||
        first->fingerprint_type != second->fingerprint_type || !zc_buffer_ok(first->data) ||
        !zc_buffer_ok(second->data) || first->data->length != second->data->length)
        return NULL;
    uint64_t at = 0;
    while (at < first->data->length && first->data->bytes[at] == second->data->bytes[at])
        at++;
    /* Equal fingerprints, as from one identity given twice, have no order and are refused;
       returning here also keeps the index used below in range. */
    if (at == first->data->length)
        return NULL;
    /* The larger byte goes first, so both users compute the same value. */
    bool first_leads = first->data->bytes[at] > second->data->bytes[at];
    /* With first 10 20 and second 10 30, the bytes differ at index 1; 20 is below 30, so second is
       hashed first. Swapping the arguments gives the same order. */
    buffer *joined = first_leads ? buffer_concat(first->data, second->data) : buffer_concat(second->data, first->data);
    buffer *data = joined != NULL ? engine->digest_data(joined, NULL, *digest_find(DIGEST_ID_SHA512)) : NULL;
    buffer_destroy(&joined);
    return fingerprint_of(type, data);
}

fingerprint *identity_pair_fingerprint(const identity *first, const identity *second, const crypto_engine *engine)
{
    if (first == NULL || second == NULL)
        return NULL;
    fingerprint *a = fingerprint_gen(engine, first->sig_key, first->identifier, FINGERPRINT_TYPE_SHA512);
    fingerprint *b = fingerprint_gen(engine, second->sig_key, second->identifier, FINGERPRINT_TYPE_SHA512);
    fingerprint *both = fingerprint_gen_bilateral(engine, a, b, FINGERPRINT_TYPE_SHA512);
    fingerprint_destroy(&a);
    fingerprint_destroy(&b);
    return both;
}

void fingerprint_destroy(fingerprint **fp)
{
    if (fp == NULL || *fp == NULL)
        return;
    buffer_destroy(&(*fp)->data);
    free(*fp);
    *fp = NULL;
}
