#include "KeyPairSet.h"

#include "ZemvoByteArrayCrypto.h"

KeyPairSet::KeyPairSet(const identity_chain *source) : chain(source ? identity_chain_copy(source) : nullptr)
{
    if (!chain || !chain->root || !chain->node)
        return;
    rootKey = std::make_unique<KeyPairRecord>(chain->root->sig_key);
    nodeKey = std::make_unique<KeyPairRecord>(chain->node->sig_key);
    if (chain->node->signature)
        nodeKey->signatureData = bufferToByteArray(ecdsa_result_serialize(chain->node->signature), true);
    rootIdentifier = hexStringFromBytes(chain->root->identifier->bytes, static_cast<int>(chain->root->identifier->length));
    nodeIdentifier = hexStringFromBytes(chain->node->identifier->bytes, static_cast<int>(chain->node->identifier->length));
}

KeyPairSet::~KeyPairSet()
{
    identity_chain_destroy(&chain);
}
