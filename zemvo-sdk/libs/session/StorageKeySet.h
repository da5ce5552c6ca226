#pragma once

#include <zemvocrypto/crypto_ctx.h>

#include <QByteArray>

// Packed storage keys in readable form; empty when they do not read.
class StorageKeySet
{
public:
    explicit StorageKeySet(const QByteArray &packed);
    ~StorageKeySet();
    StorageKeySet(const StorageKeySet &) = delete;
    StorageKeySet &operator=(const StorageKeySet &) = delete;

    QByteArray localKey;    // serialised local key
    QByteArray remoteKey;   // serialised remote key
    storage_keys *keys = nullptr;

    bool isValid() const { return keys != nullptr; }
};
