/*
 * Packets: one encrypted message for a set of recipient devices.
 *
 * The payload is encrypted once under a fresh AES-256-GCM payload key; the
 * payload key is wrapped for every recipient device through ECDH with the
 * device's ephemeral key (HKDF, AES-256-CTR); the wrapped keys form the
 * header, encrypted under the sender's packet header key; the whole is
 * signed by the sender's node identity.
 *
 * Byte form: version byte, curve byte, the packed "zemvo.proto.packet",
 * then the curve's fixed-length serialised ECDSA result.
 */
#ifndef ZEMVOCRYPTO_PACKET_H
#define ZEMVOCRYPTO_PACKET_H

#include <zemvocrypto/crypto_ctx.h>
#include <zemvocrypto/key_exchange.h>

ZC_BEGIN_DECLS

typedef struct ephemerality {
    uint64_t ttl;
    uint64_t bor;            /* burn-on-read time; 0 = none */
} ephemerality;

typedef struct payload_metadata {
    uint64_t ttl;
    uint64_t bor;
    buffer *channel_tag;
    uint16_t content_type;
} payload_metadata;

typedef struct payload {
    payload_metadata *meta;
    buffer *body;            /* wiped on destroy */
} payload;

typedef struct packet {
    int32_t version;
    buffer *content;         /* the packed "zemvo.proto.packet" */
    ecdsa_result *signature; /* the sender node identity's, over content */
} packet;

typedef struct encoder_result {
    cipher_key *payload_key; /* wiped on destroy */
    struct packet *packet;
} encoder_result;

/* Takes channel_tag (required). */
ZC_API ZC_MUST_USE payload_metadata *payload_metadata_create(ephemerality e, buffer *channel_tag,
                                                             uint16_t content_type);
ZC_API void payload_metadata_destroy(payload_metadata **meta);
/* Takes both. */
ZC_API ZC_MUST_USE payload *payload_create(payload_metadata *meta, buffer *body);
ZC_API void payload_destroy(payload **p);
ZC_API ZC_MUST_USE cipher_result *payload_encrypt(const payload *p, const crypto_engine *engine,
                                                  const cipher_key *payload_key);

/* HKDF parameters of one recipient's key exchange for a packet version
 * (PACKET_VERSION_DEVID, _ROOTS or _ROOTS_SHA512, crypto_ctx.h); NULL for
 * any other. */
ZC_API ZC_MUST_USE kdf_meta *key_exchange_meta_for_node(const identity_chain *sender_chain, const node *recipient,
                                                        int32_t version);

/* Every node must verify and hold an ephemeral key pair. Nodes are
 * verified in place (their cached status changes). */
ZC_API ZC_MUST_USE packet *packet_encode(const crypto_engine *engine, const cipher_key *header_key,
                                         const cipher_key *payload_key, const ec_key *sender_ephemeral_key,
                                         const payload *p, crypto_array *nodes, const identity_chain *sender_chain,
                                         int32_t version);
/* A fresh payload key and sender ephemeral key per packet. */
ZC_API ZC_MUST_USE encoder_result *packet_encode_with_ctx(const crypto_ctx *ctx, const payload *p, crypto_array *nodes);
ZC_API void encoder_result_destroy(encoder_result **result);

/* Takes content and signature. */
ZC_API ZC_MUST_USE packet *packet_create(int32_t version, buffer *content, ecdsa_result *signature);
ZC_API void packet_destroy(packet **pkt);
ZC_API ZC_MUST_USE buffer *packet_serialize(const packet *pkt);
/* The message hash: SHA-256 of the byte form with the signature in its
 * canonical form (low s). A copy re-signed as (r, n - s) verifies too, so
 * only this form identifies a message; use it for duplicates and
 * references, never a hash of the bytes as received. */
ZC_API ZC_MUST_USE buffer *packet_message_hash(const packet *pkt);

/*
 * The receiving side, for a recipient device holding the private part of
 * its ephemeral key pair.
 *
 * packet_from_buffer reads the byte form; a version byte without a known
 * key derivation is refused at once, and the signature is kept in its
 * canonical form. packet_decode refuses such versions too, before any
 * check; then it checks the sender's chain and the packet signature
 * (SHA-512, by the sender's node identity), opens the header with the
 * sender's header key, unwraps the payload key addressed to `recipient` (by
 * node identity identifier and ephemeral key identifier) and opens the
 * payload. Any change to the packet makes it fail.
 */
ZC_API ZC_MUST_USE packet *packet_from_buffer(const buffer *bytes);
ZC_API ZC_MUST_USE payload *packet_decode(const crypto_engine *engine, const cipher_key *header_key, const packet *pkt,
                                          identity_chain *sender_chain, const node *recipient);

/*
 * The same in two steps, for a receiver that must learn which of its
 * ephemeral keys a packet names before it can fetch the key:
 * packet_open_header checks the signature and opens the header (as
 * packet_decode does) and returns the header's plain bytes, with the key id
 * of the exchange addressed to `recipient_identifier` in *key_id (0 when the
 * packet has none for it, -2 when the header is malformed); NULL when the
 * signature or the header fails. packet_decode_opened unwraps and opens the
 * payload from those bytes without checking the signature again, and hands
 * the payload key to the caller when `payload_key` is not NULL as soon as
 * the payload authenticates under it, also when the plain payload then does
 * not parse (the result is NULL with a key): a receiver can tell a payload
 * that is not for it from one its sender built wrongly.
 * packet_open_payload opens the payload of a packet already checked with a
 * payload key the receiver kept; *authenticated (when not NULL) tells
 * whether the payload authenticated under the key, whatever the parse gave.
 */
ZC_API ZC_MUST_USE buffer *packet_open_header(const crypto_engine *engine, const cipher_key *header_key,
                                              const packet *pkt, identity_chain *sender_chain,
                                              const buffer *recipient_identifier, int64_t *key_id);
ZC_API ZC_MUST_USE payload *packet_decode_opened(const crypto_engine *engine, const buffer *header_plain,
                                                 const packet *pkt, const identity_chain *sender_chain,
                                                 const node *recipient, cipher_key **payload_key);
ZC_API ZC_MUST_USE payload *packet_open_payload(const crypto_engine *engine, const packet *pkt,
                                                const cipher_key *payload_key, bool *authenticated);

ZC_END_DECLS

#endif
