#pragma once

#include "KeyPairRecord.h"

#include <QString>

#include <memory>

// The identity chain in readable form, owning a copy of it.
class KeyPairSet
{
public:
    explicit KeyPairSet(const identity_chain *chain);
    ~KeyPairSet();
    KeyPairSet(const KeyPairSet &) = delete;
    KeyPairSet &operator=(const KeyPairSet &) = delete;

    std::unique_ptr<KeyPairRecord> nodeKey;  // with the root's signature
    std::unique_ptr<KeyPairRecord> rootKey;
    QString rootIdentifier;                  // lower-case hex
    QString nodeIdentifier;                  // lower-case hex
    identity_chain *chain = nullptr;         // owned

    bool isValid() const { return chain != nullptr; }
};
