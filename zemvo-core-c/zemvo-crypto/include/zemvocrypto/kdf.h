/* Key derivation: scrypt, bcrypt and HKDF rows of one table, and values
 * protected by a passphrase. */
#ifndef ZEMVOCRYPTO_KDF_H
#define ZEMVOCRYPTO_KDF_H

#include <zemvocrypto/keys.h>

ZC_BEGIN_DECLS

struct crypto_engine;

/* The parameters of one derivation. A caller may change algo.output_size
 * in its copy to ask for a shorter or longer output. */
typedef struct kdf_meta {
    kdf_algo algo;
    buffer *salt;   /* bcrypt: 22 characters of the bcrypt alphabet; optional for HKDF */
    buffer *info;   /* HKDF context information, at most 1024 bytes */
} kdf_meta;

typedef struct kdf_result {
    kdf_meta *meta;
    buffer *hash;
} kdf_result;

/* Takes salt and info. bcrypt and scrypt need a salt of exactly salt_size
 * bytes; HKDF needs a salt or an info. */
ZC_API ZC_MUST_USE kdf_meta *kdf_meta_create(kdf_algo algo, buffer *salt, buffer *info);
ZC_API ZC_MUST_USE kdf_meta *kdf_meta_copy(const kdf_meta *meta);
ZC_API void kdf_meta_destroy(kdf_meta **meta);
/* Reads the parameter block (kdf_id 1-5, then the salt) at the head of a
 * buffer; bytes after it are not part of the block. */
ZC_API ZC_MUST_USE kdf_meta *kdf_meta_from_buffer(const buffer *buf);
/* Length of the parameter block at the head of `buf`: 17 for scrypt, 23
 * for bcrypt, 0 when there is none. */
ZC_API uint64_t kdf_meta_size_of_buffer(const buffer *buf);

ZC_API ZC_MUST_USE buffer *kdf_run(const kdf_meta *meta, const buffer *passphrase);
/* A derivation with a fresh random salt. */
ZC_API ZC_MUST_USE kdf_result *kdf_random(kdf_algo algo, const buffer *passphrase);
/* A derivation with a copy of `meta`. */
ZC_API ZC_MUST_USE kdf_result *kdf_with_meta(const kdf_meta *meta, const buffer *passphrase);
ZC_API void kdf_result_destroy(kdf_result **result);

/* Opens a passphrase-protected value: a parameter block followed by a
 * serialised authenticated cipher result. NULL for a wrong passphrase. */
ZC_API ZC_MUST_USE buffer *kdf_decrypt(const struct crypto_engine *engine, const buffer *protected_value,
                                       const buffer *passphrase);

ZC_END_DECLS

#endif
