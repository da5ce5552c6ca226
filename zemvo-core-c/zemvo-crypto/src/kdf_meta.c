/*
 * Holds the parameters of a key derivation, meaning algorithm, salt and optional info, and reads
 * them from their byte form. Creation, copying and parsing all go through kdf_meta_create and so
 * share its checks. The byte form is one algorithm id followed by the salt, with no info.
 */
#include "internal.h"

#include <stdlib.h>

#define KDF_MAX_INFO 1024

static int algo_known(kdf_algo algo)
{
    const kdf_algo *known = kdf_algo_find(algo.kdf_id);
    /* output_size is the caller's to change; the rest is the table's. */
    return known != NULL && known->kdf_type == algo.kdf_type && known->salt_size == algo.salt_size &&
           known->cost == algo.cost;
}

static int meta_parts_ok(kdf_algo algo, const buffer *salt, const buffer *info)
{
    if (!algo_known(algo) || (salt != NULL && !zc_buffer_ok(salt)) || (info != NULL && !zc_buffer_ok(info)))
        return 0;
    /* HKDF accepts a salt of another length than the table's, or none if info is given. The other
       types need a salt of exactly the table's size. */
    if (algo.kdf_type == KDF_TYPE_HKDF)
        return (salt != NULL || info != NULL) && (info == NULL || info->length <= KDF_MAX_INFO);
    return salt != NULL && salt->length == algo.salt_size;
}

/* Salt and info belong to the result on success and stay with the caller on NULL. */
kdf_meta *kdf_meta_create(kdf_algo algo, buffer *salt, buffer *info)
{
    if (!meta_parts_ok(algo, salt, info))
        return NULL;
    kdf_meta *meta = malloc(sizeof *meta);
    if (meta == NULL)
        return NULL;
    meta->algo = algo;
    meta->salt = salt;
    meta->info = info;
    return meta;
}

kdf_meta *kdf_meta_copy(const kdf_meta *meta)
{
    if (meta == NULL)
        return NULL;
    buffer *salt = buffer_copy(meta->salt);
    buffer *info = buffer_copy(meta->info);
    kdf_meta *copy = NULL;
    /* Both parts are optional, so this tells a part that was absent from one whose copy failed. */
    if ((salt != NULL) == (meta->salt != NULL) && (info != NULL) == (meta->info != NULL))
        copy = kdf_meta_create(meta->algo, salt, info);
    if (copy == NULL) {
        buffer_destroy_zero(&salt);
        buffer_destroy(&info);
    }
    return copy;
}

void kdf_meta_destroy(kdf_meta **meta)
{
    if (meta == NULL || *meta == NULL)
        return;
    buffer_destroy_zero(&(*meta)->salt);
    buffer_destroy(&(*meta)->info);
    free(*meta);
    *meta = NULL;
}

uint64_t kdf_meta_size_of_buffer(const buffer *buf)
{
    if (!zc_buffer_ok(buf) || buf->length < 2)
        return 0;
    uint8_t id = buf->bytes[0];
    if (id < KDF_ID_SCRYPT_N17 || id > KDF_ID_BCRYPT_15)
        return 0;
    /* A 16-byte salt gives 1 + 16 = 17. The lookup result is used directly, so every id in the
       accepted range needs a table entry. The buffer may be shorter than the returned size, which
       callers must compare themselves. */
    return 1u + kdf_algo_find(id)->salt_size;
}

kdf_meta *kdf_meta_from_buffer(const buffer *buf)
{
    uint64_t size = kdf_meta_size_of_buffer(buf);
    if (size == 0 || buf->length < size)
        return NULL;
    buffer *salt = buffer_copy_section(buf, 1, size - 1);
    kdf_meta *meta = kdf_meta_create(*kdf_algo_find(buf->bytes[0]), salt, NULL);
    if (meta == NULL)
        buffer_destroy_zero(&salt);
    return meta;
}

void kdf_result_destroy(kdf_result **result)
{
    if (result == NULL || *result == NULL)
        return;
    buffer_destroy_zero(&(*result)->hash);
    kdf_meta_destroy(&(*result)->meta);
    free(*result);
    *result = NULL;
}
