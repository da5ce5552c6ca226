// A real account made the way device set-up makes one: a generated crypto
// context, the account row's sealed values, and a key file protected by the
// password. Sessions are opened from it through the core library.
#pragma once

#include "CoreTestValues.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocrypto/crypto_ctx.h>

#include <memory>
#include <string>

namespace coretest {

struct TestAccount {
    std::string userName;
    std::string deviceId;
    ByteVector deviceSalt;
    ByteVector sealedUserName, sealedAppId, sealedNodeKey, sealedRootKey, refreshKey;
    ByteVector keyFile;
    ByteVector packedStorageKeys;
    ByteVector rootPublicKey;
    ByteVector nodePublicKey; // what the server keeps of this device
    std::string appIdHex;
    std::string databaseKey; // hex of the local key's database subkey
    ByteVector rootKeys;     // packed root keys: what another device of the user restores
};

// Builds an account for userName on deviceId with password.
TestAccount makeAccount(const std::string &userName, const std::string &deviceId, const std::string &password);

// Another device of the same user (same root keys, its own node and storage keys).
TestAccount makeOtherDevice(const TestAccount &account, const std::string &deviceId, const std::string &password);

// Opens a session for the account with the password (status out).
ZemvoSessionRef openWithPassword(const TestAccount &account, const std::string &password, int32_t *status,
                                 const std::string &deviceId = {});
ZemvoSessionRef openWithStorageKeys(const TestAccount &account, int32_t *status);

}
