// The floor of one message decode: what it cannot avoid, on keys parsed
// once. A sender device seen before has its chain checked already, so a
// decode needs one ECDSA verification (the packet signature) and one ECDH;
// the first message of a device also verifies the root's signature over its
// node key.
#pragma once

#include "OpenSslFloor.h"

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <vector>

namespace bench {

struct DecodeFloor {
    using Bytes = std::vector<unsigned char>;

    EVP_PKEY *node = nullptr;
    EVP_PKEY *mine = nullptr;
    Bytes content = Bytes(600, 0x42);
    Bytes signature;

    // The sender's node key and the receiver's ephemeral key (DER).
    template <class Der>
    DecodeFloor(const Der &nodeDer, const Der &ephemeralDer)
        : DecodeFloor(parsePrivateDer(nodeDer.data(), nodeDer.size()),
                      parsePrivateDer(ephemeralDer.data(), ephemeralDer.size()))
    {
    }
    // Two fresh keys of the curve the messages use (P-521).
    DecodeFloor() : DecodeFloor(EVP_EC_gen("P-521"), EVP_EC_gen("P-521")) {}
    DecodeFloor(EVP_PKEY *nodeKey, EVP_PKEY *ephemeralKey)
        : node(nodeKey)
        , mine(ephemeralKey)
        , signature(sslSign(node, content))
    {
    }
    DecodeFloor(const DecodeFloor &) = delete;
    DecodeFloor &operator=(const DecodeFloor &) = delete;
    ~DecodeFloor()
    {
        EVP_PKEY_free(node);
        EVP_PKEY_free(mine);
    }
    void decode() const
    {
        sslVerify(node, signature, content);
        sslDerive(mine, node);
    }
    void decodeFirstOfDevice() const
    {
        sslVerify(node, signature, content);
        decode();
    }
};

}  // namespace bench
