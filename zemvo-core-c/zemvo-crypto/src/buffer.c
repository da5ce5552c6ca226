/*
 * Implements the sized byte value that the key, cipher and array code builds on: allocation,
 * section access, joining, comparison, release and hex conversion. Constructors end in
 * buffer_alloc, so a zero length is never handed out and failure shows up as NULL. Functions that
 * read a buffer's bytes first pass it through zc_buffer_ok, and section_ok adds the range checks
 * for partial access. The caller owns a returned buffer and frees it with buffer_destroy, or with
 * buffer_destroy_zero when the bytes are secret.
 */
#include "internal.h"

#include <openssl/crypto.h>
#include <stdlib.h>
#include <string.h>

/* Header and bytes share one allocation; bytes follow the header, which
 * keeps them aligned for the pointer slots of crypto_array. */
static buffer *buffer_alloc(uint64_t length, uint64_t extra, bool zero)
{
    if (length == 0 || length > ZEMVO_BUFFER_MAX_LENGTH)
        return NULL;
    /* The extra bytes are allocated but not counted in buf->length; buffer_to_hex uses one for a
       terminating NUL. */
    size_t total = sizeof(buffer) + (size_t)length + (size_t)extra;
    buffer *buf = zero ? calloc(1, total) : malloc(total);
    if (buf == NULL)
        return NULL;
    buf->length = length;
    buf->bytes = (uint8_t *)(buf + 1);
    return buf;
}

/* NULL is an ordinary failure reported as 0, which lets callers pass on the result of a failed
   call unchecked. A non-NULL buffer with broken fields is a programming error and goes to
   zc_misuse instead. */
int zc_buffer_ok(const buffer *buf)
{
    if (buf == NULL)
        return 0;
    if (buf->bytes == NULL || buf->length == 0 || buf->length > ZEMVO_BUFFER_MAX_LENGTH)
        zc_misuse("buffer with a broken length or no bytes");
    return 1;
}

buffer *buffer_create(uint64_t length)
{
    return buffer_alloc(length, 0, false);
}

buffer *buffer_create_empty(uint64_t length)
{
    return buffer_alloc(length, 0, true);
}

buffer *buffer_create_with_bytes(const void *bytes, uint64_t length)
{
    if (bytes == NULL)
        return NULL;
    buffer *buf = buffer_alloc(length, 0, false);
    if (buf != NULL)
        memcpy(buf->bytes, bytes, (size_t)length);
    return buf;
}

buffer *buffer_copy(const buffer *buf)
{
    if (!zc_buffer_ok(buf))
        return NULL;
    return buffer_create_with_bytes(buf->bytes, buf->length);
}

/* Start and length are each bounded before they are added, so a huge value cannot wrap the sum
   round to a small one. In a 10-byte buffer, start 8 with length 2 passes, while start 8 with
   length 3 fails because 11 > 10. */
static int section_ok(const buffer *buf, uint64_t start, uint64_t length)
{
    return zc_buffer_ok(buf) && start < ZEMVO_BUFFER_MAX_LENGTH && length >= 1 &&
           length <= ZEMVO_BUFFER_MAX_LENGTH - 1 && start + length <= ZEMVO_BUFFER_MAX_LENGTH &&
           start + length <= buf->length;
}

buffer *buffer_copy_section(const buffer *buf, uint64_t start, uint64_t length)
{
    if (!section_ok(buf, start, length))
        return NULL;
    return buffer_create_with_bytes(buf->bytes + start, length);
}

int buffer_modify_section(buffer *buf, const void *bytes, uint64_t start, uint64_t length)
{
    if (bytes == NULL || !section_ok(buf, start, length))
        return 0;
    /* memmove, unlike memcpy, allows the source to overlap the target, for instance when it lies
       in the same buffer. */
    memmove(buf->bytes + start, bytes, (size_t)length);
    return 1;
}

buffer *buffer_concat(const buffer *first, const buffer *second)
{
    if (!zc_buffer_ok(first) || !zc_buffer_ok(second))
        return NULL;
    if (first->length + second->length > ZEMVO_BUFFER_MAX_LENGTH)
        return NULL;
    buffer *out = buffer_create(first->length + second->length);
    if (out == NULL)
        return NULL;
    memcpy(out->bytes, first->bytes, (size_t)first->length);
    memcpy(out->bytes + first->length, second->bytes, (size_t)second->length);
    return out;
}

/* NULL entries are skipped, so optional parts can be passed as they are. If all are NULL the total
   stays 0 and buffer_create refuses it. */
buffer *buffer_concat_multi(const buffer *const *buffers, uint32_t count)
{
    if (buffers == NULL || count == 0)
        return NULL;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (zc_buffer_ok(buffers[i])) {
            total += buffers[i]->length;
            if (total > ZEMVO_BUFFER_MAX_LENGTH)
                return NULL;
        }
    }
    buffer *out = buffer_create(total);
    if (out == NULL)
        return NULL;
    uint64_t at = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (buffers[i] != NULL) {
            memcpy(out->bytes + at, buffers[i]->bytes, (size_t)buffers[i]->length);
            at += buffers[i]->length;
        }
    }
    return out;
}

/* NULL equals nothing, not even another NULL. The compare hook lets a caller use a constant-time
   function such as CRYPTO_memcmp for secret bytes. */
int buffer_is_equal(const buffer *first, const buffer *second, buffer_compare_fn compare)
{
    if (!zc_buffer_ok(first) || !zc_buffer_ok(second) || first->length != second->length)
        return 0;
    if (compare == NULL)
        compare = memcmp;
    return compare(first->bytes, second->bytes, (size_t)first->length) == 0;
}

void buffer_destroy(buffer **buf)
{
    if (buf == NULL || *buf == NULL)
        return;
    free(*buf);
    *buf = NULL;
}

void buffer_destroy_zero(buffer **buf)
{
    if (buf == NULL || *buf == NULL)
        return;
    /* A plain memset just before free may be optimised away; OPENSSL_cleanse is not. */
    if ((*buf)->bytes != NULL)
        OPENSSL_cleanse((*buf)->bytes, (size_t)(*buf)->length);
    free(*buf);
    *buf = NULL;
}

buffer *buffer_to_hex(const buffer *buf)
{
    static const char digits[] = "0123456789abcdef";
    if (!zc_buffer_ok(buf) || buf->length > ZEMVO_BUFFER_MAX_LENGTH / 2)
        return NULL;
    buffer *out = buffer_alloc(buf->length * 2, 1, false);
    if (out == NULL)
        return NULL;
    for (uint64_t i = 0; i < buf->length; i++) {
        out->bytes[2 * i] = (uint8_t)digits[buf->bytes[i] >> 4];
        out->bytes[2 * i + 1] = (uint8_t)digits[buf->bytes[i] & 0x0f];
    }
    out->bytes[out->length] = 0;
    return out;
}

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* Reads 2 * count characters and writes count bytes. On a bad digit it stops with 0, leaving the
   bytes decoded so far in out. */
int hex_decode(const char *text, size_t count, uint8_t *out)
{
    for (size_t i = 0; i < count; i++) {
        int high = hex_value(text[2 * i]);
        int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return 0;
        /* For "2F" this is 2 << 4 | 15, which is 47. */
        out[i] = (uint8_t)(high << 4 | low);
    }
    return 1;
}

buffer *buffer_from_hex(const char *text)
{
    if (text == NULL)
        return NULL;
    size_t length = strlen(text) / 2;
    buffer *out = buffer_create(length);
    if (out == NULL)
        return NULL;
    /* Destroying also sets out to NULL, so the return below reports the failure. */
    if (!hex_decode(text, length, out->bytes))
        buffer_destroy_zero(&out);
    return out;
}
