/*
 * Holds the parts of one encryption and converts them to and from a flat byte form.
 * result_parts_ok is the shared gate for building and serialising, and header_length fixes where
 * the cipher text starts for both writer and reader. Creation takes the parts only when it
 * succeeds, so copy and parse free their pieces themselves on failure.
 */
#include "internal.h"

#include <stdlib.h>

static int result_parts_ok(cipher c, const buffer *iv, const buffer *cipher_text, const buffer *auth_tag)
{
    if (!zc_cipher_known(c) || !zc_buffer_ok(iv) || iv->length != c.iv_len)
        return 0;
    /* The result is ignored on purpose: a NULL text is legal, and the call only catches a non-NULL
       buffer with broken fields. */
    if (cipher_text != NULL)
        zc_buffer_ok(cipher_text);
    /* A tag given with an unauthenticated cipher is still checked, and is refused when that cipher
       has no tag length. */
    if (c.is_authenticated || auth_tag != NULL)
        return zc_buffer_ok(auth_tag) && c.auth_tag_len > 0 && auth_tag->length == c.auth_tag_len;
    return 1;
}

cipher_result *cipher_result_create(cipher c, buffer *iv, buffer *cipher_text, buffer *auth_tag)
{
    if (!result_parts_ok(c, iv, cipher_text, auth_tag))
        return NULL;
    cipher_result *result = malloc(sizeof *result);
    if (result == NULL)
        return NULL;
    result->cipher = c;
    result->iv = iv;
    result->cipher_text = cipher_text;
    result->auth_tag = auth_tag;
    return result;
}

cipher_result *cipher_result_copy(const cipher_result *result)
{
    if (result == NULL)
        return NULL;
    buffer *iv = buffer_copy(result->iv);
    buffer *text = buffer_copy(result->cipher_text);
    buffer *tag = buffer_copy(result->auth_tag);
    cipher_result *copy = NULL;
    /* buffer_copy returns NULL both for an absent part and for a failed copy. Comparing with the
       source tells them apart, so running out of memory cannot yield a copy that silently lacks
       its text or tag. */
    if (iv != NULL && (text != NULL) == (result->cipher_text != NULL) &&
        (tag != NULL) == (result->auth_tag != NULL))
        copy = cipher_result_create(result->cipher, iv, text, tag);
    if (copy == NULL) {
        buffer_destroy(&iv);
        buffer_destroy(&text);
        buffer_destroy(&tag);
    }
    return copy;
}

void cipher_result_destroy(cipher_result **result)
{
    if (result == NULL || *result == NULL)
        return;
    buffer_destroy(&(*result)->iv);
    buffer_destroy(&(*result)->cipher_text);
    buffer_destroy(&(*result)->auth_tag);
    free(*result);
    *result = NULL;
}

/* Length of everything before the cipher text. With a 12-byte IV and a 16-byte tag it is 1 + 12 +
   16 = 29; without authentication it is 13. */
static uint64_t header_length(cipher c)
{
    return 1u + c.iv_len + (c.is_authenticated ? c.auth_tag_len : 0u);
}

buffer *cipher_result_serialize(const cipher_result *result)
{
    if (result == NULL || !result_parts_ok(result->cipher, result->iv, result->cipher_text, result->auth_tag))
        return NULL;
    uint64_t head = header_length(result->cipher);
    uint64_t text = result->cipher_text != NULL ? result->cipher_text->length : 0;
    if (head + text > ZEMVO_BUFFER_MAX_LENGTH)
        return NULL;
    buffer *out = buffer_create(head + text);
    if (out == NULL)
        return NULL;
    out->bytes[0] = (uint8_t)result->cipher.cipher_id;
    buffer_modify_section(out, result->iv->bytes, 1, result->iv->length);
    if (result->cipher.is_authenticated)
        buffer_modify_section(out, result->auth_tag->bytes, 1 + result->iv->length, result->auth_tag->length);
    if (text > 0)
        buffer_modify_section(out, result->cipher_text->bytes, head, text);
    return out;
}

cipher_result *cipher_result_from_buffer(const buffer *buf)
{
    if (!zc_buffer_ok(buf))
        return NULL;
    const cipher *c = cipher_find(buf->bytes[0]);
    if (c == NULL || buf->length < header_length(*c))
        return NULL;
    uint64_t head = header_length(*c);
    buffer *iv = buffer_copy_section(buf, 1, c->iv_len);
    buffer *tag = c->is_authenticated ? buffer_copy_section(buf, 1 + c->iv_len, c->auth_tag_len) : NULL;
    /* The text has no length field: whatever follows the header belongs to it. Input that ends
       exactly at the header gives a NULL text, since an empty buffer cannot exist, and this
       matches what serialising a result without text writes. */
    buffer *text = buf->length > head ? buffer_copy_section(buf, head, buf->length - head) : NULL;
    cipher_result *result = NULL;
    if (iv != NULL && (tag != NULL) == (c->is_authenticated != 0) && (text != NULL) == (buf->length > head))
        result = cipher_result_create(*c, iv, text, tag);
    if (result == NULL) {
        buffer_destroy(&iv);
        buffer_destroy(&tag);
        buffer_destroy(&text);
    }
    return result;
}
