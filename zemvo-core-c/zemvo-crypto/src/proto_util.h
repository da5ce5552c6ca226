/* Bridges between the library's values and the protobuf-c messages of
 * "zemvo.proto". */
#ifndef ZEMVOCRYPTO_PROTO_UTIL_H
#define ZEMVOCRYPTO_PROTO_UTIL_H

#include "internal.h"
#include "zemvo.pb-c.h"

#include <openssl/crypto.h>

/* The packed message in a new buffer; NULL on failure. */
buffer *zc_pack_message(const void *message);
/* A message field viewing the buffer's bytes (no copy). */
ProtobufCBinaryData zc_binary(const buffer *b);
/* A copy of a bytes field; NULL for an absent or empty one. */
buffer *zc_buffer_from_binary(ProtobufCBinaryData data);
/* A serialised cipher key read from a bytes field. */
cipher_key *zc_cipher_key_from_binary(ProtobufCBinaryData data);
/* 1 for a packet version with a known key derivation. */
int zc_packet_version_known(int32_t version);
/* The payload of a packed "zemvo.proto.payload"; NULL when malformed. */
payload *zc_payload_unpack(const buffer *packed);

#endif
