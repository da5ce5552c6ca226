/*
 * Moves bytes between the library's buffers and protobuf-c messages, with size checks on packing.
 */
#include "proto_util.h"

buffer *zc_pack_message(const void *message)
{
    const ProtobufCMessage *m = message;
    size_t size = protobuf_c_message_get_packed_size(m);
    if (size == 0 || size > ZEMVO_BUFFER_MAX_LENGTH)
        return NULL;
    buffer *out = buffer_create(size);
    /* A size mismatch discards the output, wiped because messages may carry keys. */
    if (out != NULL && protobuf_c_message_pack(m, out->bytes) != size)
        buffer_destroy_zero(&out);
    return out;
}

ProtobufCBinaryData zc_binary(const buffer *b)
{
    /* The buffer must outlive the message using this view. */
    ProtobufCBinaryData data = {(size_t)b->length, b->bytes};
    return data;
}

buffer *zc_buffer_from_binary(ProtobufCBinaryData data)
{
    return data.data != NULL ? buffer_create_with_bytes(data.data, data.len) : NULL;
}

cipher_key *zc_cipher_key_from_binary(ProtobufCBinaryData data)
{
    buffer *bytes = zc_buffer_from_binary(data);
    cipher_key *key = cipher_key_from_buffer(bytes);
    /* The intermediate copy holds raw key bytes. */
    buffer_destroy_zero(&bytes);
    return key;
}
