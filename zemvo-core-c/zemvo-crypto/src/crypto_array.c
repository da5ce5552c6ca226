/*
 * Keeps a fixed number of item pointers in a zeroed buffer and handles the items through the copy
 * and destroy callbacks given at creation. A NULL slot means empty, and the copy flags on fetch
 * and set decide who owns an item.
 */
#include "internal.h"

#include <stdlib.h>

/* Call this only after an index check: an array of zero items has no item_store to read. */
static void **slots(const crypto_array *array)
{
    return (void **)(void *)array->item_store->bytes;
}

crypto_array *crypto_array_create(uint32_t count, uint8_t item_type, crypto_array_copy_fn copy_item,
                                  crypto_array_destroy_fn destroy_item)
{
    if (copy_item == NULL || destroy_item == NULL)
        return NULL;
    /* Widening count to 64 bits first keeps the product from wrapping where size_t has 32 bits. */
    if ((uint64_t)count * sizeof(void *) > ZEMVO_BUFFER_MAX_LENGTH)
        return NULL;
    crypto_array *array = calloc(1, sizeof *array);
    if (array == NULL)
        return NULL;
    if (count > 0) {
        array->item_store = buffer_create_empty((uint64_t)count * sizeof(void *));
        if (array->item_store == NULL) {
            free(array);
            return NULL;
        }
    }
    array->item_count = count;
    array->item_type = item_type;
    array->copy_item = copy_item;
    array->destroy_item = destroy_item;
    return array;
}

uint32_t crypto_array_get_item_count(const crypto_array *array)
{
    return array == NULL ? 0 : array->item_count;
}

/* Without copy the pointer is borrowed and stays valid only while the slot keeps the item; with
   copy the caller owns the result. NULL can mean a bad index, an empty slot or a failed copy. */
void *crypto_array_fetch_item(const crypto_array *array, uint32_t index, bool copy)
{
    if (array == NULL || index >= array->item_count)
        return NULL;
    void *item = slots(array)[index];
    if (item == NULL || !copy)
        return item;
    return array->copy_item(item);
}

/* Without copy the array takes the item itself. A copy is made before the slot is touched, so a
   failure leaves the old item in place. A NULL item empties the slot. */
int crypto_array_set_item(crypto_array *array, uint32_t index, void *item, bool copy)
{
    if (array == NULL || index >= array->item_count)
        return 0;
    void *stored = item;
    if (copy && item != NULL) {
        stored = array->copy_item(item);
        if (stored == NULL)
            return 0;
    }
    void **slot = &slots(array)[index];
    /* Storing the item a slot already holds must not free it. */
    if (*slot != NULL && *slot != stored)
        array->destroy_item(slot);
    *slot = stored;
    return 1;
}

void crypto_array_destroy(crypto_array **array, bool destroy_items)
{
    if (array == NULL || *array == NULL)
        return;
    crypto_array *a = *array;
    /* Pass false when the items are owned elsewhere; then only the pointer store is freed. */
    if (destroy_items) {
        for (uint32_t i = 0; i < a->item_count; i++) {
            void **slot = &slots(a)[i];
            if (*slot != NULL)
                a->destroy_item(slot);
        }
    }
    buffer_destroy(&a->item_store);
    free(a);
    *array = NULL;
}
