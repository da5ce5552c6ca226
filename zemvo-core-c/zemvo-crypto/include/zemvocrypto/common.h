/*
 * Shared conventions of the crypto library.
 *
 * Every value is a plain heap object with create, copy and destroy
 * functions. A create function takes ownership of the buffers and values
 * handed to it only when it succeeds; on failure they stay with the caller.
 * A destroy function takes the address of the owning pointer, frees the
 * value (wiping key material first) and sets the pointer to NULL; NULL and
 * a pointer to NULL are ignored.
 *
 * Functions that make a value return it, or NULL on any failure. Functions
 * that answer yes or no return an int: 1 for success (or valid, or equal),
 * 0 otherwise. No function reports an error text.
 *
 * Bad outside input (a forged tag, a malformed key) is a failure. A value
 * whose invariants were broken by writing its fields directly, or an engine
 * whose operation table is not filled, is a caller bug: it goes to the
 * misuse handler, which aborts the process.
 */
#ifndef ZEMVOCRYPTO_COMMON_H
#define ZEMVOCRYPTO_COMMON_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define ZC_API __attribute__((visibility("default")))
/* Results that own memory, and the outcome of open, verify and parse. */
#define ZC_MUST_USE __attribute__((warn_unused_result))

/* Largest length of a buffer (and of anything a buffer holds). */
#define ZEMVO_BUFFER_MAX_LENGTH 2147483631u
/* Largest plain text, cipher text, HMAC key or HKDF input the engine takes. */
#define ZEMVO_CRYPTO_MAX_INPUT 2147483647u

#ifdef __cplusplus
#define ZC_BEGIN_DECLS extern "C" {
#define ZC_END_DECLS }
#else
#define ZC_BEGIN_DECLS
#define ZC_END_DECLS
#endif

#endif
