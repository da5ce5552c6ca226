/*
 * Pairs key bytes with the cipher they belong to and converts the pair to and from its byte form.
 * Copying and parsing both go through cipher_key_create, which enforces the key length, and key
 * bytes are wiped whenever they are released here.
 */
#include "internal.h"

#include <stdlib.h>

/* Ownership of key_data passes only on success. After NULL the caller still holds it and has to
   wipe it, as the copy and parse functions below do. */
cipher_key *cipher_key_create(cipher c, buffer *key_data)
{
    if (!zc_cipher_known(c) || !zc_buffer_ok(key_data) || key_data->length != c.key_len)
        return NULL;
    cipher_key *key = malloc(sizeof *key);
    if (key == NULL)
        return NULL;
    key->cipher = c;
    key->key_data = key_data;
    return key;
}

cipher_key *cipher_key_copy(const cipher_key *key)
{
    if (key == NULL)
        return NULL;
    buffer *data = buffer_copy(key->key_data);
    /* A failed buffer_copy needs no check of its own: cipher_key_create refuses NULL data, and
       destroying NULL does nothing. */
    cipher_key *copy = cipher_key_create(key->cipher, data);
    if (copy == NULL)
        buffer_destroy_zero(&data);
    return copy;
}

void cipher_key_destroy(cipher_key **key)
{
    if (key == NULL || *key == NULL)
        return;
    buffer_destroy_zero(&(*key)->key_data);
    free(*key);
    *key = NULL;
}

buffer *cipher_key_serialize(const cipher_key *key)
{
    /* The identifier is stored in one byte, so a value outside 0 to 255 would be cut off and read
       back as another cipher. */
    if (key == NULL || !zc_buffer_ok(key->key_data) || key->key_data->length != key->cipher.key_len ||
        key->cipher.cipher_id < 0 || key->cipher.cipher_id > 255)
        return NULL;
    buffer *out = buffer_create(1 + key->key_data->length);
    if (out == NULL)
        return NULL;
    out->bytes[0] = (uint8_t)key->cipher.cipher_id;
    buffer_modify_section(out, key->key_data->bytes, 1, key->key_data->length);
    return out;
}

cipher_key *cipher_key_from_buffer(const buffer *buf)
{
    if (!zc_buffer_ok(buf) || buf->length < 2)
        return NULL;
    const cipher *c = cipher_find(buf->bytes[0]);
    if (c == NULL || buf->length < 1u + c->key_len)
        return NULL;
    buffer *data = buffer_copy_section(buf, 1, c->key_len);
    cipher_key *key = cipher_key_create(*c, data);
    if (key == NULL)
        buffer_destroy_zero(&data);
    return key;
}
