/*
 * Builds one text from a label, the client's ephemeral key and its nonce, then signs it on the
 * device or checks that signature on the server. Both functions go through proofText, so they
 * cannot disagree about the signed bytes.
 */
#include "LoginProof.h"

#include <string_view>

namespace zcore {

namespace {

// Keeps the signature from counting for some other purpose of the node key; changing it
// invalidates proofs from clients that use the old label.
const std::string_view kProofLabel = "zemvo login proof v1";

Bytes proofText(const Bytes &clientPublic, const Bytes &clientNonce)
{
    if (clientPublic.empty() || clientNonce.empty())
        return {};
    Bytes text = bytesOf(kProofLabel);
    text.insert(text.end(), clientPublic.begin(), clientPublic.end());
    text.insert(text.end(), clientNonce.begin(), clientNonce.end());
    return text;
}

}

Bytes signLoginProof(const ec_key *nodeKey, const Bytes &clientPublic, const Bytes &clientNonce)
{
    OwnedBuffer text(newBuffer(proofText(clientPublic, clientNonce)));
    if (!nodeKey || !nodeKey->pri_data || !text)
        return {};
    OwnedEcdsa signature(engine().ec_sign(nodeKey, text.get(), *digest_find(DIGEST_ID_SHA512)));
    OwnedBuffer serialised(signature ? ecdsa_result_serialize(signature.get()) : nullptr);
    return bytesOf(serialised.get());
}

bool loginProofValid(const Bytes &nodePublic, const Bytes &proof, const Bytes &clientPublic,
                     const Bytes &clientNonce)
{
    OwnedBuffer text(newBuffer(proofText(clientPublic, clientNonce)));
    OwnedBuffer pub(newBuffer(nodePublic));
    OwnedBuffer sig(newBuffer(proof));
    if (!text || !pub || !sig)
        return false;
    OwnedEcKey key(engine().ec_key_import(pub.get(), false));
    OwnedEcdsa signature(ecdsa_result_from_buffer(sig.get()));
    // The serialised signature names its own digest, so anything but SHA-512 is turned down before
    // ec_verify would rely on it.
    return key && signature && signature->digest.digest_id == DIGEST_ID_SHA512
           && engine().ec_verify(signature.get(), key.get(), text.get());
}

}
