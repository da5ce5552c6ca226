/*
 * Manages key exchange entries, each an identifier, a key id and an encrypted payload, and turns a
 * set of them into a protobuf message. key_exchange_set_encrypt serializes the set and seals the
 * bytes under a header key through the engine. Arrays of entries get their copy and destroy
 * callbacks from exchange_array_create.
 */
#include "internal.h"

#include <zemvocrypto/key_exchange.h>

#include "proto_util.h"

#include <stdlib.h>

/* Identifier and exchange_data pass to the new entry only on success; after NULL the caller frees
   them. */
key_exchange *key_exchange_create(buffer *identifier, uint64_t key_id, cipher_result *exchange_data)
{
    if (!zc_buffer_ok(identifier) || exchange_data == NULL)
        return NULL;
    key_exchange *exchange = malloc(sizeof *exchange);
    if (exchange == NULL)
        return NULL;
    exchange->identifier = identifier;
    exchange->key_id = key_id;
    exchange->exchange_data = exchange_data;
    return exchange;
}

key_exchange *key_exchange_copy(const key_exchange *exchange)
{
    if (exchange == NULL)
        return NULL;
    buffer *identifier = buffer_copy(exchange->identifier);
    cipher_result *data = cipher_result_copy(exchange->exchange_data);
    /* Failed copies arrive here as NULL and are refused, so a single check covers both. */
    key_exchange *copy = key_exchange_create(identifier, exchange->key_id, data);
    if (copy == NULL) {
        buffer_destroy(&identifier);
        cipher_result_destroy(&data);
    }
    return copy;
}

void key_exchange_destroy(key_exchange **exchange)
{
    if (exchange == NULL || *exchange == NULL)
        return;
    buffer_destroy(&(*exchange)->identifier);
    cipher_result_destroy(&(*exchange)->exchange_data);
    free(*exchange);
    *exchange = NULL;
}

static void *exchange_copy_item(const void *item)
{
    return key_exchange_copy(item);
}

/* Adapts key_exchange_destroy to the void pointers of the array. The local has the proper type, so
   the slot itself is cleared separately. */
static void exchange_destroy_item(void **item)
{
    key_exchange *exchange = *item;
    key_exchange_destroy(&exchange);
    *item = NULL;
}

/* Tags the array with the item type that key_exchange_set_serialize insists on before it treats
   items as exchanges. */
crypto_array *exchange_array_create(uint32_t count)
{
    return crypto_array_create(count, CRYPTO_ARRAY_ITEM_KEY_EXCHANGE, exchange_copy_item, exchange_destroy_item);
}

buffer *key_exchange_set_serialize(const key_exchange_set *set)
{
    if (set == NULL || set->sender_pub == NULL || !zc_buffer_ok(set->sender_pub->pub_data) || set->exchanges == NULL ||
        set->exchanges->item_type != CRYPTO_ARRAY_ITEM_KEY_EXCHANGE)
        return NULL;
    uint32_t count = crypto_array_get_item_count(set->exchanges);
    buffer *packed = NULL;
    Zemvo__Proto__KeyExchangeSet message = ZEMVO__PROTO__KEY_EXCHANGE_SET__INIT;
    /* calloc may return NULL for zero items, which would look like a failed allocation. Asking for
       at least one lets an empty set be serialized. */
    Zemvo__Proto__KeyExchangeSet__Exchange *items = calloc(count ? count : 1, sizeof *items);
    Zemvo__Proto__KeyExchangeSet__Exchange **list = calloc(count ? count : 1, sizeof *list);
    buffer **wrapped = calloc(count ? count : 1, sizeof *wrapped);
    if (items == NULL || list == NULL || wrapped == NULL)
        goto cleanup;
    for (uint32_t i = 0; i < count; i++) {
        const key_exchange *exchange = crypto_array_fetch_item(set->exchanges, i, false);
        /* These serialized payloads feed the message fields, so they are kept until packing is
           done. */
        if (exchange == NULL || (wrapped[i] = cipher_result_serialize(exchange->exchange_data)) == NULL)
            goto cleanup;
        zemvo__proto__key_exchange_set__exchange__init(&items[i]);
        items[i].identifier = zc_binary(exchange->identifier);
        items[i].key_id = exchange->key_id;
        items[i].exchange_data = zc_binary(wrapped[i]);
        /* protobuf-c wants repeated messages as an array of pointers, so list points into items
           and both must outlive the packing. */
        list[i] = &items[i];
    }
    message.sender_pub = zc_binary(set->sender_pub->pub_data);
    message.n_exchanges = count;
    message.exchanges = list;
    packed = zc_pack_message(&message);
cleanup:
    /* An early exit can leave later slots unfilled; calloc made them NULL. The array itself may be
       NULL if its allocation failed. */
    for (uint32_t i = 0; wrapped != NULL && i < count; i++)
        buffer_destroy(&wrapped[i]);
    free(wrapped);
    free(list);
    free(items);
    return packed;
}

cipher_result *key_exchange_set_encrypt(const key_exchange_set *set, const crypto_engine *engine,
                                        const cipher_key *header_key)
{
    if (!zc_engine_ok(engine))
        return NULL;
    buffer *packed = key_exchange_set_serialize(set);
    /* The two NULL arguments are the additional data and the IV. */
    cipher_result *sealed = packed != NULL ? engine->cipher_encrypt(packed, NULL, header_key, NULL) : NULL;
    /* Wiped before release because these bytes are the plaintext of the sealed result. */
    buffer_destroy_zero(&packed);
    return sealed;
}
