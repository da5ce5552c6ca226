/*
 * The receiving side of a packet: signature first, then the header, the
 * recipient's wrapped key and the payload. Nothing is decrypted before the
 * signature over the whole content has been checked.
 */
#include "proto_util.h"

#include <zemvocrypto/packet.h>

/* Demands the SHA-512 digest that packet_encode signs with. The sender chain is validated before
   its node key is used, so a valid signature under a key from an invalid chain is still refused. */
static int signature_ok(const crypto_engine *engine, const packet *pkt, identity_chain *sender_chain)
{
    return pkt->signature != NULL && pkt->signature->digest.digest_id == DIGEST_ID_SHA512 &&
           identity_chain_validate(sender_chain, engine) && sender_chain->node != NULL &&
           engine->ec_verify(pkt->signature, sender_chain->node->sig_key, pkt->content);
}

static cipher_result *result_from_binary(ProtobufCBinaryData data)
{
    buffer *bytes = zc_buffer_from_binary(data);
    cipher_result *result = cipher_result_from_buffer(bytes);
    buffer_destroy(&bytes);
    return result;
}

/* Matches on the ephemeral key id as well as the identity, so an exchange made for another
   ephemeral key of the same recipient is passed over. Lengths are compared first, because
   CRYPTO_memcmp reads the same number of bytes from both sides. Returns a pointer into the set,
   valid until the set is freed. */
static const Zemvo__Proto__KeyExchangeSet__Exchange *find_exchange(const Zemvo__Proto__KeyExchangeSet *set,
                                                                   const node *recipient)
{
    const buffer *identifier = recipient->id_chain->node->identifier;
    for (size_t i = 0; i < set->n_exchanges; i++) {
        const Zemvo__Proto__KeyExchangeSet__Exchange *exchange = set->exchanges[i];
        if (exchange->key_id == recipient->ephemeral_keypair->identifier &&
            exchange->identifier.len == identifier->length &&
            CRYPTO_memcmp(exchange->identifier.data, identifier->bytes, (size_t)identifier->length) == 0)
            return exchange;
    }
    return NULL;
}

/* Unwraps the payload key addressed to the recipient from the opened header. */
static cipher_key *unwrap_payload_key(const crypto_engine *engine, const buffer *header_plain,
                                      const identity_chain *sender_chain, const node *recipient, int32_t version)
{
    /* Everything the cleanup label releases is set before the first goto, so each early exit can
       run the same cleanup. */
    cipher_key *payload_key = NULL;
    buffer *serialised = NULL;
    ec_key *sender_pub = NULL;
    cipher_result *wrapped = NULL;
    kdf_meta *meta = NULL;
    ec_key *local = ec_key_copy(recipient->ephemeral_keypair->ec_key);
    key_exchange_ctx *ctx = key_exchange_ctx_create(engine, local, *cipher_find(CIPHER_ID_AES_256_CTR));
    /* The context takes over the local key copy when it is created; only a failed creation leaves
       it to be freed here. */
    if (ctx == NULL)
        ec_key_destroy(&local);
    Zemvo__Proto__KeyExchangeSet *set =
        zemvo__proto__key_exchange_set__unpack(NULL, (size_t)header_plain->length, header_plain->bytes);
    const Zemvo__Proto__KeyExchangeSet__Exchange *exchange = set != NULL ? find_exchange(set, recipient) : NULL;
    if (ctx == NULL || exchange == NULL)
        goto cleanup;
    buffer *pub_bytes = zc_buffer_from_binary(set->sender_pub);
    sender_pub = engine->ec_key_import(pub_bytes, false);
    buffer_destroy(&pub_bytes);
    wrapped = result_from_binary(exchange->exchange_data);
    /* Rebuilds the settings exchange_for used on the sending side. A different version or sender
       root gives another derived key, and the wrapped key cannot be recovered. */
    meta = key_exchange_meta_for_node(sender_chain, recipient, version);
    if (sender_pub == NULL || wrapped == NULL || meta == NULL ||
        (serialised = key_exchange_decrypt(ctx, wrapped, sender_pub, meta)) == NULL)
        goto cleanup;
    /* Exactly one serialised authenticated key, nothing more. */
    payload_key = cipher_key_from_buffer(serialised);
    /* The serialised form is one byte followed by the key, so a 32-byte key must come from exactly
       33 bytes; 34 bytes would mean trailing data and are refused. A cipher without authentication
       is refused as well, since decoding relies on the payload decryption to detect changes. */
    if (payload_key != NULL && (serialised->length != 1u + payload_key->cipher.key_len ||
                                !payload_key->cipher.is_authenticated))
        cipher_key_destroy(&payload_key);
cleanup:
    if (set != NULL)
        zemvo__proto__key_exchange_set__free_unpacked(set, NULL);
    key_exchange_ctx_destroy(&ctx);
    ec_key_destroy(&sender_pub);
    cipher_result_destroy(&wrapped);
    kdf_meta_destroy(&meta);
    buffer_destroy_zero(&serialised);
    return payload_key;
}

/* Covers the pointers that find_exchange and unwrap_payload_key follow without checking them
   again. */
static int recipient_ok(const node *recipient)
{
    return recipient != NULL && recipient->id_chain != NULL && recipient->id_chain->node != NULL &&
           recipient->ephemeral_keypair != NULL && recipient->ephemeral_keypair->ec_key != NULL;
}

/* The key id of the first exchange addressed to the identifier: 0 none, -2 malformed. */
static int64_t exchange_key_id(const buffer *header_plain, const buffer *identifier)
{
    Zemvo__Proto__KeyExchangeSet *set =
        zemvo__proto__key_exchange_set__unpack(NULL, (size_t)header_plain->length, header_plain->bytes);
    if (set == NULL)
        return -2;
    int64_t key_id = 0;
    /* Stops at the first exchange for the identifier, even when its key id is unusable: an id of 0
       or one above INT64_MAX becomes -2, which is non-zero and ends the loop. Later entries for
       the same identifier are then not looked at. */
    for (size_t i = 0; i < set->n_exchanges && key_id == 0; i++) {
        const Zemvo__Proto__KeyExchangeSet__Exchange *exchange = set->exchanges[i];
        if (exchange->identifier.len == identifier->length &&
            CRYPTO_memcmp(exchange->identifier.data, identifier->bytes, (size_t)identifier->length) == 0)
            key_id = exchange->key_id >= 1 && exchange->key_id <= INT64_MAX ? (int64_t)exchange->key_id : -2;
    }
    zemvo__proto__key_exchange_set__free_unpacked(set, NULL);
    return key_id;
}

/* Checks the signature, decrypts the header and reports which ephemeral key it addresses, so a
   caller can pick the matching node before packet_decode_opened. The header is returned even when
   key_id comes back as 0 or -2, so the caller has to look at both. When NULL is returned, key_id
   is left untouched. The caller owns the returned buffer. */
buffer *packet_open_header(const crypto_engine *engine, const cipher_key *header_key, const packet *pkt,
                           identity_chain *sender_chain, const buffer *recipient_identifier, int64_t *key_id)
{
    if (!zc_engine_ok(engine) || header_key == NULL || pkt == NULL || !zc_packet_version_known(pkt->version) ||
        !zc_buffer_ok(pkt->content) || sender_chain == NULL || !zc_buffer_ok(recipient_identifier) ||
        key_id == NULL || !signature_ok(engine, pkt, sender_chain))
        return NULL;
    cipher_result *header = NULL;
    buffer *header_plain = NULL;
    Zemvo__Proto__Packet *message = zemvo__proto__packet__unpack(NULL, (size_t)pkt->content->length, pkt->content->bytes);
    if (message != NULL && (header = result_from_binary(message->enc_header)) != NULL)
        header_plain = engine->cipher_decrypt(header, NULL, header_key, true);
    if (header_plain != NULL)
        *key_id = exchange_key_id(header_plain, recipient_identifier);
    if (message != NULL)
        zemvo__proto__packet__free_unpacked(message, NULL);
    cipher_result_destroy(&header);
    return header_plain;
}

/* Second step after packet_open_header. It does not check the packet signature itself, so
   header_plain must come from a successful packet_open_header call on the same packet and sender
   chain. The recipient must hold the ephemeral private key named by the exchange. */
payload *packet_decode_opened(const crypto_engine *engine, const buffer *header_plain, const packet *pkt,
                              const identity_chain *sender_chain, const node *recipient, cipher_key **payload_key_out)
{
    /* Cleared before any check, so that a failed call leaves no stale pointer with the caller. */
    if (payload_key_out != NULL)
        *payload_key_out = NULL;
    if (!zc_engine_ok(engine) || !zc_buffer_ok(header_plain) || pkt == NULL ||
        !zc_packet_version_known(pkt->version) || !zc_buffer_ok(pkt->content) || sender_chain == NULL ||
        !recipient_ok(recipient))
        return NULL;
    payload *p = NULL;
    cipher_result *sealed = NULL;
    buffer *payload_plain = NULL;
    cipher_key *payload_key = NULL;
    Zemvo__Proto__Packet *message = zemvo__proto__packet__unpack(NULL, (size_t)pkt->content->length, pkt->content->bytes);
    if (message == NULL || (sealed = result_from_binary(message->enc_payload)) == NULL ||
        (payload_key = unwrap_payload_key(engine, header_plain, sender_chain, recipient, pkt->version)) == NULL ||
        (payload_plain = engine->cipher_decrypt(sealed, NULL, payload_key, true)) == NULL)
        goto cleanup;
    p = zc_payload_unpack(payload_plain);
    /* Reached once the payload has decrypted, so the key is handed out even if unpacking failed
       and the result is NULL. Clearing the local pointer keeps the cleanup from destroying the key
       the caller now owns. */
    if (payload_key_out != NULL) {
        *payload_key_out = payload_key;
        payload_key = NULL;
    }
cleanup:
    if (message != NULL)
        zemvo__proto__packet__free_unpacked(message, NULL);
    cipher_result_destroy(&sealed);
    buffer_destroy_zero(&payload_plain);
    cipher_key_destroy(&payload_key);
    return p;
}

/* Opens the payload with a key the caller already holds, such as the one in an encoder_result, and
   so needs no header key, exchange or recipient. The packet signature is not checked here; success
   shows only that the payload fits this key. */
payload *packet_open_payload(const crypto_engine *engine, const packet *pkt, const cipher_key *payload_key,
                             bool *authenticated)
{
    if (authenticated != NULL)
        *authenticated = false;
    if (!zc_engine_ok(engine) || pkt == NULL || !zc_buffer_ok(pkt->content) || payload_key == NULL ||
        !payload_key->cipher.is_authenticated)
        return NULL;
    payload *p = NULL;
    cipher_result *sealed = NULL;
    buffer *payload_plain = NULL;
    Zemvo__Proto__Packet *message = zemvo__proto__packet__unpack(NULL, (size_t)pkt->content->length, pkt->content->bytes);
    if (message != NULL && (sealed = result_from_binary(message->enc_payload)) != NULL &&
        (payload_plain = engine->cipher_decrypt(sealed, NULL, payload_key, true)) != NULL) {
        /* Set before unpacking, which lets the caller tell a payload that decrypted but is
           malformed (true with NULL) from one that did not decrypt (false with NULL). */
        if (authenticated != NULL)
            *authenticated = true;
        p = zc_payload_unpack(payload_plain);
    }
    if (message != NULL)
        zemvo__proto__packet__free_unpacked(message, NULL);
    cipher_result_destroy(&sealed);
    buffer_destroy_zero(&payload_plain);
    return p;
}

/* Runs both steps for a recipient that is already known. The recipient is checked first because
   its identifier is read for the call below. */
payload *packet_decode(const crypto_engine *engine, const cipher_key *header_key, const packet *pkt,
                       identity_chain *sender_chain, const node *recipient)
{
    if (!recipient_ok(recipient))
        return NULL;
    /* Needed by packet_open_header but not read afterwards: find_exchange compares the key id with
       the recipient's ephemeral key itself. */
    int64_t key_id = 0;
    buffer *header_plain =
        packet_open_header(engine, header_key, pkt, sender_chain, recipient->id_chain->node->identifier, &key_id);
    payload *p = header_plain != NULL ? packet_decode_opened(engine, header_plain, pkt, sender_chain, recipient, NULL) : NULL;
    buffer_destroy(&header_plain);
    return p;
}
