/* A fixed-size array of owned item pointers. */
#ifndef ZEMVOCRYPTO_CRYPTO_ARRAY_H
#define ZEMVOCRYPTO_CRYPTO_ARRAY_H

#include <zemvocrypto/buffer.h>

ZC_BEGIN_DECLS

#define CRYPTO_ARRAY_ITEM_NODE 1
#define CRYPTO_ARRAY_ITEM_KEY_EXCHANGE 2

typedef void *(*crypto_array_copy_fn)(const void *item);
/* Takes the address of the item pointer and clears it. */
typedef void (*crypto_array_destroy_fn)(void **item);

typedef struct crypto_array {
    uint32_t item_count;     /* fixed at creation; 0 allowed */
    uint8_t item_type;       /* CRYPTO_ARRAY_ITEM_... */
    buffer *item_store;      /* item_count pointer slots; NULL when empty */
    crypto_array_copy_fn copy_item;
    crypto_array_destroy_fn destroy_item;
} crypto_array;

/* Every slot starts empty. Both functions are required. */
ZC_API ZC_MUST_USE crypto_array *crypto_array_create(uint32_t count, uint8_t item_type,
                                                     crypto_array_copy_fn copy_item,
                                                     crypto_array_destroy_fn destroy_item);
/* 0 for NULL. */
ZC_API uint32_t crypto_array_get_item_count(const crypto_array *array);
/* The item in slot `index`, or NULL for an empty slot or an index out of
 * range. With `copy` the caller gets its own deep copy; without, the pointer
 * stays owned by the array. */
ZC_API void *crypto_array_fetch_item(const crypto_array *array, uint32_t index, bool copy);
/* With `copy`, a copy of `item` is stored and the caller keeps `item`;
 * without, the array takes `item` itself. The previous item of the slot is
 * destroyed in both cases. */
ZC_API int crypto_array_set_item(crypto_array *array, uint32_t index, void *item, bool copy);
/* With `destroy_items`, every stored item is destroyed as well. */
ZC_API void crypto_array_destroy(crypto_array **array, bool destroy_items);

/* Arrays of `node` and of `key_exchange` values (identity.h, key_exchange.h). */
ZC_API ZC_MUST_USE crypto_array *node_array_create(uint32_t count);
ZC_API ZC_MUST_USE crypto_array *exchange_array_create(uint32_t count);

ZC_END_DECLS

#endif
