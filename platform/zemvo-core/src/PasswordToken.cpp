/*
 * Turns a password into a login token through scrypt and then HKDF, and a token into the verifier
 * to compare against.
 */
#include "PasswordToken.h"

namespace zcore {

Bytes passwordToken(const Bytes &password, const Bytes &rootIdentifier)
{
    if (password.empty() || rootIdentifier.empty())
        return {};
    Bytes saltInput = bytesOf("zemvo auth salt v1");
    saltInput.insert(saltInput.end(), rootIdentifier.begin(), rootIdentifier.end());
    // Hashing the identifier gives a repeatable salt, cut to 16 bytes, so the same password and
    // identifier yield the same token anywhere without asking for a stored salt.
    Bytes salt = sha256(saltInput);
    salt.resize(16);
    const kdf_algo *algo = kdf_algo_find(KDF_ID_SCRYPT_N17);
    buffer *saltBuffer = newBuffer(salt);
    kdf_meta *meta = saltBuffer ? kdf_meta_create(*algo, saltBuffer, nullptr) : nullptr;
    // Without a meta the salt buffer still belongs to this function and is freed here.
    if (!meta) {
        buffer_destroy(&saltBuffer);
        return {};
    }
    OwnedBuffer pass(newBuffer(password));
    OwnedBuffer stretched(kdf_run(meta, pass.get()));
    kdf_meta_destroy(&meta);
    if (!stretched)
        return {};
    return hkdfSha256(bytesOf(stretched.get()), {}, bytesOf("zemvo login auth v1"), 32);
}

Bytes passwordVerifier(const Bytes &token)
{
    return token.empty() ? Bytes{} : sha256(token);
}

}
