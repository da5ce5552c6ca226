// The proof that a login comes from the device that registered: a signature
// by the device's node key over this handshake's ephemeral key and nonce.
// The server keeps only the node's public key, so neither its stored
// account data nor a proof read out of one login lets anyone else log in
// as the device.
#pragma once

#include "CoreBytes.h"

namespace zcore {

// The serialised ECDSA result (SHA-512) of the node key over the proof text;
// empty when the key has no private part.
Bytes signLoginProof(const ec_key *nodeKey, const Bytes &clientPublic, const Bytes &clientNonce);
// True when `proof` is the node key's signature for this handshake.
bool loginProofValid(const Bytes &nodePublic, const Bytes &proof, const Bytes &clientPublic,
                     const Bytes &clientNonce);

}
