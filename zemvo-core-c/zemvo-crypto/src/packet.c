/*
 * Converts packets to and from their wire form, which is one version byte, one curve id byte, the
 * content and a signature whose size follows from the curve. Signatures are normalised on reading
 * and before hashing, so equivalent signatures lead to one message hash. It also derives the key
 * derivation settings that the encoding and decoding sides share, chosen by packet version.
 */
#include "proto_util.h"

#include <zemvocrypto/packet.h>

#include <stdlib.h>

int zc_packet_version_known(int32_t version)
{
    return version == PACKET_VERSION_DEVID || version == PACKET_VERSION_ROOTS || version == PACKET_VERSION_ROOTS_SHA512;
}

/* Takes ownership of content and signature on success only. The version is stored as given;
   packet_serialize checks that it fits a byte, and packet_from_buffer that it is known. */
packet *packet_create(int32_t version, buffer *content, ecdsa_result *signature)
{
    if (!zc_buffer_ok(content) || signature == NULL)
        return NULL;
    packet *pkt = malloc(sizeof *pkt);
    if (pkt == NULL)
        return NULL;
    pkt->version = version;
    pkt->content = content;
    pkt->signature = signature;
    return pkt;
}

void packet_destroy(packet **pkt)
{
    if (pkt == NULL || *pkt == NULL)
        return;
    buffer_destroy(&(*pkt)->content);
    ecdsa_result_destroy(&(*pkt)->signature);
    free(*pkt);
    *pkt = NULL;
}

buffer *packet_serialize(const packet *pkt)
{
    /* Version and curve id get one byte each, so a value such as 256 would be cut to 0 if it were
       let through. */
    if (pkt == NULL || pkt->signature == NULL || !zc_buffer_ok(pkt->content) || pkt->version < 0 || pkt->version > 255 ||
        pkt->signature->curve.identifier < 0 || pkt->signature->curve.identifier > 255)
        return NULL;
    buffer *packed = NULL;
    buffer *sig = ecdsa_result_serialize(pkt->signature);
    buffer *head = buffer_create(2);
    /* The reader finds the end of the content from the curve's signature size, so a signature of
       another length would shift that boundary. */
    if (sig != NULL && head != NULL && sig->length == pkt->signature->curve.signature_size) {
        head->bytes[0] = (uint8_t)pkt->version;
        head->bytes[1] = (uint8_t)pkt->signature->curve.identifier;
        const buffer *parts[] = {head, pkt->content, sig};
        packed = buffer_concat_multi(parts, 3);
    }
    buffer_destroy(&sig);
    buffer_destroy(&head);
    return packed;
}

packet *packet_from_buffer(const buffer *bytes)
{
    if (!zc_buffer_ok(bytes) || bytes->length < 2 || !zc_packet_version_known(bytes->bytes[0]))
        return NULL;
    const ec_curve *curve = ec_curve_find(bytes->bytes[1]);
    /* Requires at least one content byte, which also keeps the subtraction below from wrapping
       around. */
    if (curve == NULL || bytes->length < 2u + 1u + curve->signature_size)
        return NULL;
    /* With 100 bytes and a 64-byte signature, the content is 100 - 2 - 64 = 34 bytes at offset 2,
       and the signature starts at offset 36. */
    uint64_t content_len = bytes->length - 2 - curve->signature_size;
    buffer *sig_bytes = buffer_copy_section(bytes, 2 + content_len, curve->signature_size);
    ecdsa_result *signature = ecdsa_result_from_buffer(sig_bytes);
    buffer *content = buffer_copy_section(bytes, 2, content_len);
    packet *pkt = NULL;
    /* Read in canonical form, so a copy with (r, n - s) reads as the same
     * packet and has the same message hash. */
    if (signature != NULL && signature->curve.identifier == curve->identifier && zc_ecdsa_normalize(signature))
        pkt = packet_create(bytes->bytes[0], content, signature);
    /* Without a packet nothing took over the two parts, so they are released here. */
    if (pkt == NULL) {
        ecdsa_result_destroy(&signature);
        buffer_destroy(&content);
    }
    buffer_destroy(&sig_bytes);
    return pkt;
}

buffer *packet_message_hash(const packet *pkt)
{
    if (pkt == NULL || pkt->signature == NULL)
        return NULL;
    /* Normalising a copy leaves the caller's packet unchanged. The temporary packet below borrows
       the content and lives on the stack, so only the signature copy needs to be destroyed. */
    ecdsa_result *canonical = ecdsa_result_copy(pkt->signature);
    buffer *hash = NULL;
    if (canonical != NULL && zc_ecdsa_normalize(canonical)) {
        packet copy = {pkt->version, pkt->content, canonical};
        buffer *form = packet_serialize(&copy);
        hash = form != NULL ? zc_digest_data(form, NULL, *digest_find(DIGEST_ID_SHA256)) : NULL;
        buffer_destroy(&form);
    }
    ecdsa_result_destroy(&canonical);
    return hash;
}

void encoder_result_destroy(encoder_result **result)
{
    if (result == NULL || *result == NULL)
        return;
    cipher_key_destroy(&(*result)->payload_key);
    packet_destroy(&(*result)->packet);
    free(*result);
    *result = NULL;
}

/* Sender and recipient must both call this with the sender's chain first and the same recipient,
   or they derive different keys. The devid version binds the key to the recipient's device id
   alone; the other two also bind it to both root signing keys. */
kdf_meta *key_exchange_meta_for_node(const identity_chain *sender_chain, const node *recipient, int32_t version)
{
    if (sender_chain == NULL || recipient == NULL || recipient->ephemeral_keypair == NULL || recipient->devid == NULL)
        return NULL;
    if (!zc_packet_version_known(version))
        return NULL;
    int32_t kdf_id = version == PACKET_VERSION_ROOTS_SHA512 ? KDF_ID_HKDF_SHA512 : KDF_ID_HKDF_SHA256;
    buffer *info = NULL;
    if (version == PACKET_VERSION_DEVID) {
        info = buffer_copy(recipient->devid);
    } else {
        if (sender_chain->root == NULL || sender_chain->root->sig_key == NULL || recipient->id_chain == NULL ||
            recipient->id_chain->root == NULL || recipient->id_chain->root->sig_key == NULL)
            return NULL;
        /* The order of the parts is part of the derivation: sender root, recipient root, device
           id. */
        const buffer *parts[] = {sender_chain->root->sig_key->pub_data, recipient->id_chain->root->sig_key->pub_data,
                                 recipient->devid};
        info = buffer_concat_multi(parts, 3);
    }
    kdf_meta *meta = kdf_meta_create(*kdf_algo_find(kdf_id), NULL, info);
    /* The settings own info once created, so it is freed here only on failure. */
    if (meta == NULL)
        buffer_destroy(&info);
    return meta;
}
