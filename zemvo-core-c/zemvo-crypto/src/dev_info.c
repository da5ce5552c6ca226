/*
 * Manages the four salts and identifiers that describe a device, either supplied by the caller or
 * derived from a device salt and a system identifier. Generation draws a random salt and passes it
 * to derivation, so the same salt and system identifier reproduce the same values.
 */
#include "internal.h"

#include <zemvocrypto/crypto_ctx.h>

#include <stdlib.h>

#define DEV_SALT_LEN 64

/* Only system_salt may be NULL. The buffers are taken over on success alone; on NULL the caller
   keeps and must free them. */
dev_info *dev_info_create(buffer *dev_salt, buffer *system_salt, buffer *msg_proto_id, buffer *srv_comm_id)
{
    if (!zc_buffer_ok(dev_salt) || !zc_buffer_ok(msg_proto_id) || !zc_buffer_ok(srv_comm_id))
        return NULL;
    dev_info *info = malloc(sizeof *info);
    if (info == NULL)
        return NULL;
    info->dev_salt = dev_salt;
    info->system_salt = system_salt;
    info->msg_proto_id = msg_proto_id;
    info->srv_comm_id = srv_comm_id;
    return info;
}

dev_info *dev_info_copy(const dev_info *info)
{
    if (info == NULL)
        return NULL;
    buffer *salt = buffer_copy(info->dev_salt);
    buffer *system = buffer_copy(info->system_salt);
    buffer *proto = buffer_copy(info->msg_proto_id);
    buffer *comm = buffer_copy(info->srv_comm_id);
    dev_info *copy = NULL;
    /* Since dev_info_create accepts a missing system salt, a failed copy of it would go unnoticed.
       Comparing presence in source and copy tells an absent salt from an allocation failure. */
    if ((system != NULL) == (info->system_salt != NULL))
        copy = dev_info_create(salt, system, proto, comm);
    if (copy == NULL) {
        buffer_destroy_zero(&salt);
        buffer_destroy_zero(&system);
        buffer_destroy_zero(&proto);
        buffer_destroy_zero(&comm);
    }
    return copy;
}

void dev_info_destroy(dev_info **info)
{
    if (info == NULL || *info == NULL)
        return;
    buffer_destroy_zero(&(*info)->dev_salt);
    buffer_destroy_zero(&(*info)->system_salt);
    buffer_destroy_zero(&(*info)->msg_proto_id);
    buffer_destroy_zero(&(*info)->srv_comm_id);
    free(*info);
    *info = NULL;
}

dev_info *dev_info_derive(const crypto_engine *engine, const buffer *dev_salt, const buffer *system_identifier)
{
    if (!zc_engine_ok(engine) || !zc_buffer_ok(dev_salt) || !zc_buffer_ok(system_identifier))
        return NULL;
    dev_info *info = NULL;
    buffer *salt = buffer_copy(dev_salt);
    buffer *system = engine->digest_data(system_identifier, NULL, *digest_find(DIGEST_ID_SHA256));
    /* The digest covers the system identifier first and the device salt after it. Its 64 bytes are
       split in two: bytes 0 to 31 become msg_proto_id and bytes 32 to 63 srv_comm_id. Changing the
       order or the split changes the identifiers of existing devices. */
    buffer *h = engine->digest_data(system_identifier, dev_salt, *digest_find(DIGEST_ID_SHA512));
    buffer *proto = buffer_copy_section(h, 0, 32);
    buffer *comm = buffer_copy_section(h, 32, 32);
    if (salt != NULL && system != NULL)
        info = dev_info_create(salt, system, proto, comm);
    if (info == NULL) {
        buffer_destroy_zero(&salt);
        buffer_destroy_zero(&system);
        buffer_destroy_zero(&proto);
        buffer_destroy_zero(&comm);
    }
    buffer_destroy_zero(&h);
    return info;
}

dev_info *dev_info_generate(const crypto_engine *engine, const buffer *system_identifier)
{
    if (!zc_engine_ok(engine))
        return NULL;
    buffer *salt = engine->crypto_random(DEV_SALT_LEN);
    dev_info *info = dev_info_derive(engine, salt, system_identifier);
    buffer_destroy_zero(&salt);
    return info;
}
