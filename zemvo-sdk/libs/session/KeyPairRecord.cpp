#include "KeyPairRecord.h"

#include "ZemvoByteArrayCrypto.h"

namespace {

QByteArray bytesOf(const buffer *b)
{
    return b ? QByteArray(reinterpret_cast<const char *>(b->bytes), static_cast<int>(b->length)) : QByteArray();
}

}

KeyPairRecord::KeyPairRecord(const ec_key *source) : key(source ? ec_key_copy(source) : nullptr)
{
    if (!key)
        return;
    publicKey = bytesOf(key->pub_data);
    privateKey = bytesOf(key->pri_data);
}

KeyPairRecord::KeyPairRecord(const ephemeral_keypair *pair) : KeyPairRecord(pair ? pair->ec_key : nullptr)
{
    if (!pair || !key)
        return;
    identifier = static_cast<int>(pair->identifier);
    if (pair->key_signature)
        signatureData = bufferToByteArray(ecdsa_result_serialize(pair->key_signature), true);
}

KeyPairRecord::~KeyPairRecord()
{
    // privateKey held a copy of the key bytes: clear it too.
    privateKey.fill('\0');
    ec_key_destroy(&key);
}
