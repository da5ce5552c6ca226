#pragma once

#include <zemvocrypto/identity.h>

#include <QByteArray>

// One EC key in readable form, owning a copy of the library value.
class KeyPairRecord
{
public:
    explicit KeyPairRecord(const ec_key *key);
    // An ephemeral key pair: its identifier, key and serialised signature.
    explicit KeyPairRecord(const ephemeral_keypair *pair);
    ~KeyPairRecord();
    KeyPairRecord(const KeyPairRecord &) = delete;
    KeyPairRecord &operator=(const KeyPairRecord &) = delete;

    int identifier = 0;          // ephemeral key id; 0 for identity keys
    QByteArray signatureData;    // serialised ECDSA result, empty when none
    QByteArray publicKey;        // pub_data
    QByteArray privateKey;       // pri_data, empty for a public-only key
    ec_key *key = nullptr;       // owned

    bool isValid() const { return key != nullptr; }
};
