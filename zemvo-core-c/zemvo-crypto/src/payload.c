/*
 * Holds message payloads, each a body with metadata, and converts them to and from their protobuf
 * form. Encryption packs the payload into a temporary buffer, seals it and wipes the buffer.
 * Unpacking works on already decrypted bytes and copies the fields out before wiping the body in
 * the parsed message.
 */
#include "proto_util.h"

#include <zemvocrypto/packet.h>

#include <stdlib.h>

/* Owns channel_tag on success only; an unusable tag gives NULL and stays with the caller. */
payload_metadata *payload_metadata_create(ephemerality e, buffer *channel_tag, uint16_t content_type)
{
    if (!zc_buffer_ok(channel_tag))
        return NULL;
    payload_metadata *meta = malloc(sizeof *meta);
    if (meta == NULL)
        return NULL;
    meta->ttl = e.ttl;
    meta->bor = e.bor;
    meta->channel_tag = channel_tag;
    meta->content_type = content_type;
    return meta;
}

void payload_metadata_destroy(payload_metadata **meta)
{
    if (meta == NULL || *meta == NULL)
        return;
    buffer_destroy(&(*meta)->channel_tag);
    free(*meta);
    *meta = NULL;
}

/* Takes over both arguments on success and neither on failure, which zc_payload_unpack relies on
   when it cleans up. */
payload *payload_create(payload_metadata *meta, buffer *body)
{
    if (meta == NULL || !zc_buffer_ok(body))
        return NULL;
    payload *p = malloc(sizeof *p);
    if (p == NULL)
        return NULL;
    p->meta = meta;
    p->body = body;
    return p;
}

void payload_destroy(payload **p)
{
    if (p == NULL || *p == NULL)
        return;
    payload_metadata_destroy(&(*p)->meta);
    /* The body is plaintext, so it is wiped as well as freed. */
    buffer_destroy_zero(&(*p)->body);
    free(*p);
    *p = NULL;
}

cipher_result *payload_encrypt(const payload *p, const crypto_engine *engine, const cipher_key *payload_key)
{
    if (p == NULL || p->meta == NULL || !zc_buffer_ok(p->body) || !zc_buffer_ok(p->meta->channel_tag) ||
        !zc_engine_ok(engine))
        return NULL;
    Zemvo__Proto__Payload__Meta__Ephemerality ephemerality = ZEMVO__PROTO__PAYLOAD__META__EPHEMERALITY__INIT;
    ephemerality.ttl = p->meta->ttl;
    /* A bor of 0 is sent as absent, and zc_payload_unpack turns an absent one back into 0. */
    ephemerality.has_bor = p->meta->bor != 0;
    ephemerality.bor = p->meta->bor;
    Zemvo__Proto__Payload__Meta meta = ZEMVO__PROTO__PAYLOAD__META__INIT;
    /* The nested messages are locals and the byte fields are views, so nothing here needs freeing,
       but all of it must stay in scope until packing is done. */
    meta.ephemerality_settings = &ephemerality;
    meta.has_channel_tag = meta.has_content_type = 1;
    meta.channel_tag = zc_binary(p->meta->channel_tag);
    meta.content_type = p->meta->content_type;
    Zemvo__Proto__Payload message = ZEMVO__PROTO__PAYLOAD__INIT;
    message.metadata = &meta;
    message.body = zc_binary(p->body);
    buffer *packed = zc_pack_message(&message);
    cipher_result *sealed = packed != NULL ? engine->cipher_encrypt(packed, NULL, payload_key, NULL) : NULL;
    buffer_destroy_zero(&packed);
    return sealed;
}

payload *zc_payload_unpack(const buffer *packed)
{
    payload *p = NULL;
    Zemvo__Proto__Payload *message = zemvo__proto__payload__unpack(NULL, (size_t)packed->length, packed->bytes);
    if (message == NULL)
        return NULL;
    const Zemvo__Proto__Payload__Meta *meta = message->metadata;
    /* The channel tag is required. A content type above 65535 is refused rather than cut by the
       cast below, where 65536 would become 0. */
    if (meta->has_channel_tag && (!meta->has_content_type || meta->content_type <= UINT16_MAX)) {
        ephemerality e = {meta->ephemerality_settings->ttl,
                          meta->ephemerality_settings->has_bor ? meta->ephemerality_settings->bor : 0};
        buffer *tag = zc_buffer_from_binary(meta->channel_tag);
        buffer *body = zc_buffer_from_binary(message->body);
        payload_metadata *m = payload_metadata_create(e, tag, (uint16_t)meta->content_type);
        if (m == NULL)
            buffer_destroy(&tag);
        /* Also handles missing metadata: payload_create refuses a NULL m, and
           payload_metadata_destroy ignores it. */
        if ((p = payload_create(m, body)) == NULL) {
            payload_metadata_destroy(&m);
            buffer_destroy_zero(&body);
        }
    }
    /* Freeing does not wipe, so the parser's own copy of the body is cleared first. */
    OPENSSL_cleanse(message->body.data, message->body.len);
    zemvo__proto__payload__free_unpacked(message, NULL);
    return p;
}
