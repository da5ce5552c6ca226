// The token that proves a password to the server without sending it.
#pragma once

#include "CoreBytes.h"

namespace zcore {

// HKDF-SHA256 of scrypt(password, a salt fixed by the root identifier);
// empty on failure.
Bytes passwordToken(const Bytes &password, const Bytes &rootIdentifier);
// SHA-256 of the token: what the server keeps.
Bytes passwordVerifier(const Bytes &token);

}
