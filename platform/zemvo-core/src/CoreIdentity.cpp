// EC keys and root identities handed to the Qt crypto layer.
#include "CoreSession.h"

using namespace zcore;

extern "C" {

ZemvoECCKeypair *zemvoECCKeypairInitWithPublicKey(CFDataRef publicKey)
{
    OwnedBuffer bytes(newBuffer(bytesOf(publicKey)));
    return bytes ? engine().ec_key_import(bytes.get(), false) : nullptr;
}

void zemvoECCKeypairFree(ZemvoECCKeypair **key)
{
    ec_key_destroy(key);
}

identity *zemvoIdentityChainCreateIdentityID(CFStringRef userId, const ZemvoECCKeypair *key, int32_t type)
{
    SecretString id = utf8Of(userId);
    if (!key || id.empty() || (type != IDENTITY_TYPE_ROOT && type != IDENTITY_TYPE_NODE))
        return nullptr;
    // The id is lower-cased before hashing, so "Ann" and "ann" give the same identifier. fromHex
    // turns the hash text back into raw bytes for the identity.
    OwnedBuffer identifier(newBuffer(fromHex(userIdHash(lowerAscii(std::string_view(id.data(), id.size()))))));
    OwnedEcKey copy(ec_key_copy(key));
    if (!identifier || !copy)
        return nullptr;
    identity *result = identity_create(type, identifier.get(), copy.get(), nullptr);
    if (result) {
        // The new identity now owns the identifier and the key copy. On failure both stay with
        // their owners and are freed here; the caller's key is untouched either way.
        identifier.release();
        copy.release();
    }
    return result;
}

}
