// The proof that a login comes from the device that registered: an HMAC
// over this handshake's ephemeral key and nonce, keyed with the device's
// refresh credential, so neither the credential nor a proof can be reused.
#pragma once

#include "CoreBytes.h"

namespace zcore {

// SHA-256 of a serialised refresh key's key bytes: what registration sends
// as "refresh" (in hex) and the server keeps.
Bytes refreshCredential(const Bytes &serialisedRefreshKey);
Bytes refreshProof(const Bytes &credential, const Bytes &clientPublic, const Bytes &clientNonce);

}
