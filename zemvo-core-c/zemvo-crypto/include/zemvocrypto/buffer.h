/* The byte string of the whole library. */
#ifndef ZEMVOCRYPTO_BUFFER_H
#define ZEMVOCRYPTO_BUFFER_H

#include <zemvocrypto/common.h>

ZC_BEGIN_DECLS

/* A buffer always holds 1 to ZEMVO_BUFFER_MAX_LENGTH bytes: there is no
 * empty buffer, and every creating function fails for a length of 0. */
typedef struct buffer {
    uint64_t length;
    uint8_t *bytes;
} buffer;

/* Compares `length` bytes; returns 0 when equal (memcmp's contract). Pass
 * CRYPTO_memcmp when comparing secrets. */
typedef int (*buffer_compare_fn)(const void *first, const void *second, size_t length);

ZC_API ZC_MUST_USE buffer *buffer_create(uint64_t length);          /* uninitialised */
ZC_API ZC_MUST_USE buffer *buffer_create_empty(uint64_t length);    /* zero-filled */
ZC_API ZC_MUST_USE buffer *buffer_create_with_bytes(const void *bytes, uint64_t length);
/* NULL in, NULL out. */
ZC_API ZC_MUST_USE buffer *buffer_copy(const buffer *buf);
/* `length` bytes from `start`; the section must lie inside the buffer. */
ZC_API ZC_MUST_USE buffer *buffer_copy_section(const buffer *buf, uint64_t start, uint64_t length);
/* Overwrites `length` bytes at `start` in place, under the same bounds. */
ZC_API int buffer_modify_section(buffer *buf, const void *bytes, uint64_t start, uint64_t length);
ZC_API ZC_MUST_USE buffer *buffer_concat(const buffer *first, const buffer *second);
/* Joins the non-NULL entries in order; fails when all are NULL. */
ZC_API ZC_MUST_USE buffer *buffer_concat_multi(const buffer *const *buffers, uint32_t count);
/* 1 when both exist, have equal lengths and `compare` (memcmp when NULL)
 * reports them equal. */
ZC_API int buffer_is_equal(const buffer *first, const buffer *second, buffer_compare_fn compare);
ZC_API void buffer_destroy(buffer **buf);
/* Wipes every byte before freeing: the release of all key material. */
ZC_API void buffer_destroy_zero(buffer **buf);
/* 2 * length lower-case hex digits; a zero byte follows them, outside
 * `length`, so the bytes can be read as a C string. */
ZC_API ZC_MUST_USE buffer *buffer_to_hex(const buffer *buf);
/* strlen(text) / 2 bytes; an odd last character is ignored. Fails for a
 * text shorter than two characters or one with a non-hex digit. */
ZC_API ZC_MUST_USE buffer *buffer_from_hex(const char *text);
/* The one hex parser of the library and the layers above it: `count` bytes
 * from the 2 * count hex digits (either case) at `text` into `out`. 1 on
 * success; 0 on a non-hex digit, with `out` then partly written. */
ZC_API ZC_MUST_USE int hex_decode(const char *text, size_t count, uint8_t *out);

ZC_END_DECLS

#endif
