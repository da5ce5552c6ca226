// Internal forms of the key file and passphrase protection.
#pragma once

#include "CoreBytes.h"

#include <zemvocrypto/crypto_ctx.h>

#include <string>

namespace zcore {

// Lower-case hex of the serialised local key: the database key text.
SecretString databaseKeyText(const storage_keys *keys);
// kdf_id ‖ salt ‖ GCM result under the scrypt output.
int32_t protectWithPassphrase(const Bytes &plain, const Bytes &passphrase, int32_t kdfId, Bytes &out);
// -2 malformed, -7 the passphrase does not open it.
int32_t openPassphraseProtected(const Bytes &protectedValue, const Bytes &passphrase, Bytes &plain);
int32_t storageKeysFromKeyFile(const Bytes &keyFile, const Bytes &password,
                               Owned<storage_keys, storage_keys_destroy> &keys);

}
