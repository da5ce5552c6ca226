/*
 * Owns an elliptic curve key as raw public and optional private bytes, with a parsed form carried
 * alongside. Creation takes over the buffers, copying duplicates them, and destruction zeroes both
 * halves and releases the parsed form.
 */
#include "internal.h"

#include <stdlib.h>
#include <string.h>

ec_key *ec_key_create(ec_curve curve, buffer *pub_data, buffer *pri_data)
{
    if (!zc_curve_known(curve) || !zc_buffer_ok(pub_data))
        return NULL;
    if (pri_data != NULL)
        zc_buffer_ok(pri_data);
    ec_key *key = malloc(sizeof *key);
    if (key == NULL)
        return NULL;
    key->curve = curve;
    key->pub_data = pub_data;
    key->pri_data = pri_data;
    key->parsed = NULL;
    return key;
}

ec_key *ec_key_copy(const ec_key *key)
{
    if (key == NULL)
        return NULL;
    buffer *pub = buffer_copy(key->pub_data);
    buffer *pri = buffer_copy(key->pri_data);
    ec_key *copy = NULL;
    /* A private half that exists in the source but not in the copy means the copy failed. Without
       this test the result would silently be a public-only key. */
    if (pub != NULL && (pri != NULL) == (key->pri_data != NULL))
        copy = ec_key_create(key->curve, pub, pri);
    if (copy == NULL) {
        buffer_destroy_zero(&pub);
        buffer_destroy_zero(&pri);
    } else {
        /* The acquire load lets a parsed form published by another thread be read with its
           contents complete, even though the key is const here. */
        copy->parsed = zc_ec_parsed_copy(__atomic_load_n(&key->parsed, __ATOMIC_ACQUIRE));
    }
    return copy;
}

void ec_key_destroy(ec_key **key)
{
    if (key == NULL || *key == NULL)
        return;
    buffer_destroy_zero(&(*key)->pub_data);
    buffer_destroy_zero(&(*key)->pri_data);
    zc_ec_parsed_free((*key)->parsed);
    free(*key);
    *key = NULL;
}

/* The key bytes go to the front and zeros fill the rest, up to the curve's fixed size. A longer
   key is refused, which keeps the memcpy within bounds. */
buffer *ec_key_get_padded_public(const ec_key *key)
{
    if (key == NULL || !zc_buffer_ok(key->pub_data) || key->pub_data->length > key->curve.public_key_size)
        return NULL;
    buffer *out = buffer_create_empty(key->curve.public_key_size);
    if (out != NULL)
        memcpy(out->bytes, key->pub_data->bytes, (size_t)key->pub_data->length);
    return out;
}
