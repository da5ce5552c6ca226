/*
 * Builds signed packets for one or more recipient nodes. Each recipient is verified, then the
 * payload key is wrapped for each one using the sender's ephemeral key. The wrapped keys go into a
 * header encrypted with the header key, while the payload is encrypted once with the payload key.
 * Both results are packed into the content, which the sender's node key signs. A failure at any
 * step yields no packet at all.
 */
#include "proto_util.h"

#include <zemvocrypto/packet.h>

#include <stdlib.h>

/* The wrapped payload key of one recipient. */
static key_exchange *exchange_for(const crypto_engine *engine, const buffer *payload_key_bytes,
                                  const ec_key *sender_ephemeral_key, const node *recipient,
                                  const identity_chain *sender_chain, int32_t version)
{
    /* The recipient needs an ephemeral key to wrap for and an identity by which the receiver finds
       its entry. */
    if (recipient->ephemeral_keypair == NULL || recipient->id_chain->node == NULL)
        return NULL;
    key_exchange *exchange = NULL;
    cipher_result *wrapped = NULL;
    buffer *identifier = NULL;
    ec_key *local = ec_key_copy(sender_ephemeral_key);
    key_exchange_ctx *ctx = key_exchange_ctx_create(engine, local, *cipher_find(CIPHER_ID_AES_256_CTR));
    kdf_meta *meta = key_exchange_meta_for_node(sender_chain, recipient, version);
    /* The context owns the key copy once it exists, so only a failed creation leaves it to be
       freed here. */
    if (ctx == NULL)
        ec_key_destroy(&local);
    if (ctx == NULL || meta == NULL ||
        (wrapped = key_exchange_encrypt(ctx, payload_key_bytes, recipient->ephemeral_keypair->ec_key, meta)) == NULL ||
        (identifier = buffer_copy(recipient->id_chain->node->identifier)) == NULL)
        goto cleanup;
    /* The exchange now owns both parts; clearing the pointers keeps the cleanup from freeing them
       a second time. */
    if ((exchange = key_exchange_create(identifier, recipient->ephemeral_keypair->identifier, wrapped)) != NULL)
        identifier = NULL, wrapped = NULL;
cleanup:
    key_exchange_ctx_destroy(&ctx);
    kdf_meta_destroy(&meta);
    cipher_result_destroy(&wrapped);
    buffer_destroy(&identifier);
    return exchange;
}

/* Returns one exchange per node in the same order, or NULL if a single one fails, so a packet
   cannot leave out a recipient silently. */
static crypto_array *exchanges_for(const crypto_engine *engine, const cipher_key *payload_key,
                                   const ec_key *sender_ephemeral_key, const crypto_array *nodes,
                                   const identity_chain *sender_chain, int32_t version)
{
    uint32_t count = crypto_array_get_item_count(nodes);
    crypto_array *exchanges = exchange_array_create(count);
    for (uint32_t i = 0; exchanges != NULL && i < count; i++) {
        buffer *k = cipher_key_serialize(payload_key);
        const node *recipient = crypto_array_fetch_item(nodes, i, false);
        key_exchange *exchange =
            k != NULL ? exchange_for(engine, k, sender_ephemeral_key, recipient, sender_chain, version) : NULL;
        /* The serialised payload key is plain key material, so it is wiped after each recipient. */
        buffer_destroy_zero(&k);
        /* An exchange that did not get into the array is still owned here. Destroying the array
           clears the pointer, and the loop condition then ends the loop. */
        if (exchange == NULL || !crypto_array_set_item(exchanges, i, exchange, false)) {
            key_exchange_destroy(&exchange);
            crypto_array_destroy(&exchanges, true);
        }
    }
    return exchanges;
}

/* Refuses an empty array and one with other item types before items are read as nodes. node_verify
   may update the status and digest of the caller's nodes, which is why the array is not const. */
static int nodes_verify(crypto_array *nodes, const crypto_engine *engine)
{
    uint32_t count = crypto_array_get_item_count(nodes);
    if (count == 0 || nodes->item_type != CRYPTO_ARRAY_ITEM_NODE)
        return 0;
    for (uint32_t i = 0; i < count; i++)
        if (!node_verify(crypto_array_fetch_item(nodes, i, false), engine))
            return 0;
    return 1;
}

/* The packed "zemvo.proto.packet" of the two serialised results. */
static buffer *packet_content(const cipher_result *header, const cipher_result *sealed_payload)
{
    buffer *packed = NULL;
    buffer *h = cipher_result_serialize(header);
    buffer *p = cipher_result_serialize(sealed_payload);
    if (h != NULL && p != NULL) {
        Zemvo__Proto__Packet message = ZEMVO__PROTO__PACKET__INIT;
        /* The message only points into h and p, so both must stay alive until it has been packed. */
        message.enc_header = zc_binary(h);
        message.enc_payload = zc_binary(p);
        packed = zc_pack_message(&message);
    }
    buffer_destroy(&h);
    buffer_destroy(&p);
    return packed;
}

/* The inputs stay with the caller; the returned packet owns just its content and signature. The
   version selects the key derivation and is stored in the packet so that the receiver selects the
   same one. */
packet *packet_encode(const crypto_engine *engine, const cipher_key *header_key, const cipher_key *payload_key,
                      const ec_key *sender_ephemeral_key, const payload *p, crypto_array *nodes,
                      const identity_chain *sender_chain, int32_t version)
{
    if (!zc_engine_ok(engine) || !zc_packet_version_known(version) || header_key == NULL || payload_key == NULL ||
        p == NULL || sender_chain == NULL || !nodes_verify(nodes, engine) || sender_ephemeral_key == NULL)
        return NULL;
    packet *pkt = NULL;
    cipher_result *header = NULL;
    cipher_result *sealed_payload = NULL;
    buffer *content = NULL;
    ecdsa_result *signature = NULL;
    crypto_array *exchanges = exchanges_for(engine, payload_key, sender_ephemeral_key, nodes, sender_chain, version);
    /* Borrows the sender key and the exchanges, so the set itself needs no destroy call. */
    key_exchange_set set = {sender_ephemeral_key, exchanges};
    const identity *sender_node = sender_chain->node;
    /* The order matters: the signature is made last, over the packed content, so it covers both
       the encrypted header and the encrypted payload. SHA-512 is the digest the decoder insists
       on. */
    if (exchanges == NULL || (header = key_exchange_set_encrypt(&set, engine, header_key)) == NULL ||
        (sealed_payload = payload_encrypt(p, engine, payload_key)) == NULL || sender_node == NULL ||
        sender_node->sig_key == NULL || (content = packet_content(header, sealed_payload)) == NULL ||
        (signature = engine->ec_sign(sender_node->sig_key, content, *digest_find(DIGEST_ID_SHA512))) == NULL)
        goto cleanup;
    if ((pkt = packet_create(version, content, signature)) != NULL)
        content = NULL, signature = NULL;
cleanup:
    crypto_array_destroy(&exchanges, true);
    cipher_result_destroy(&header);
    cipher_result_destroy(&sealed_payload);
    buffer_destroy(&content);
    ecdsa_result_destroy(&signature);
    return pkt;
}

/* Creates a new payload key and a new ephemeral key pair for every call. The payload key is
   returned with the packet, which lets the sender open its own payload later through
   packet_open_payload. */
encoder_result *packet_encode_with_ctx(const crypto_ctx *ctx, const payload *p, crypto_array *nodes)
{
    if (ctx == NULL || !zc_engine_ok(&ctx->engine))
        return NULL;
    const crypto_engine *engine = &ctx->engine;
    encoder_result *result = NULL;
    cipher_key *payload_key = engine->cipher_key_random(engine->default_cipher);
    ec_key *ephemeral = engine->ec_rand_keypair(engine->default_curve);
    packet *pkt = payload_key != NULL && ephemeral != NULL
                      ? packet_encode(engine, ctx->packet_header_key, payload_key, ephemeral, p, nodes, ctx->id_chain,
                                      ctx->pkt_enc_version)
                      : NULL;
    /* Ownership moves into the result only after its allocation worked; otherwise the pointers
       stay set and the calls below release the key and the packet. */
    if (pkt != NULL && (result = malloc(sizeof *result)) != NULL) {
        result->payload_key = payload_key;
        result->packet = pkt;
        payload_key = NULL;
        pkt = NULL;
    }
    ec_key_destroy(&ephemeral);
    cipher_key_destroy(&payload_key);
    packet_destroy(&pkt);
    return result;
}
