#include "LoginProof.h"

namespace zcore {

Bytes refreshCredential(const Bytes &serialisedRefreshKey)
{
    // A serialised AES-256 key is the cipher id and 32 key bytes.
    if (serialisedRefreshKey.size() != 33)
        return {};
    return sha256(Bytes(serialisedRefreshKey.begin() + 1, serialisedRefreshKey.end()));
}

Bytes refreshProof(const Bytes &credential, const Bytes &clientPublic, const Bytes &clientNonce)
{
    if (credential.empty() || clientPublic.empty() || clientNonce.empty())
        return {};
    Bytes data = clientPublic;
    data.insert(data.end(), clientNonce.begin(), clientNonce.end());
    return hmacSha256(credential, data);
}

}
