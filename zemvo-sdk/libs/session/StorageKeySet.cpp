#include "StorageKeySet.h"

#include "ZemvoByteArrayCrypto.h"

StorageKeySet::StorageKeySet(const QByteArray &packed)
{
    buffer *in = byteArrayToBuffer(packed);
    keys = in ? storage_keys_from_buffer(in) : nullptr;
    buffer_destroy_zero(&in);
    if (!keys)
        return;
    localKey = bufferToByteArray(cipher_key_serialize(keys->local), true);
    remoteKey = bufferToByteArray(cipher_key_serialize(keys->remote), true);
}

StorageKeySet::~StorageKeySet()
{
    localKey.fill('\0');
    remoteKey.fill('\0');
    storage_keys_destroy(&keys);
}
