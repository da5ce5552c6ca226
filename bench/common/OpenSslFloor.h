// The raw OpenSSL operations the benchmarks' floors are made of, on keys
// parsed once: P-521 signing, verification and ECDH.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// SHA-512 fetched once, as the library under test fetches its digests: a
// legacy EVP_sha512() is fetched again at every init, under a lock all
// threads share, which no floor needs to pay.
inline const EVP_MD *floorSha512()
{
    static EVP_MD *const md = EVP_MD_fetch(nullptr, "SHA2-512", nullptr);
    return md;
}

inline EVP_PKEY *parsePrivateDer(const unsigned char *der, size_t length)
{
    return d2i_PrivateKey(EVP_PKEY_EC, nullptr, &der, static_cast<long>(length));
}

template <class ByteString>
ByteString sslSign(EVP_PKEY *key, const ByteString &data)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ByteString sig(200);
    size_t len = sig.size();
    EVP_DigestSignInit(ctx, nullptr, floorSha512(), nullptr, key);
    EVP_DigestSign(ctx, sig.data(), &len, data.data(), data.size());
    EVP_MD_CTX_free(ctx);
    sig.resize(len);
    return sig;
}

template <class ByteString>
bool sslVerify(EVP_PKEY *key, const ByteString &sig, const ByteString &data)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_DigestVerifyInit(ctx, nullptr, floorSha512(), nullptr, key);
    bool ok = EVP_DigestVerify(ctx, sig.data(), sig.size(), data.data(), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

inline void sslDerive(EVP_PKEY *mine, EVP_PKEY *theirs)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, mine, nullptr);
    uint8_t secret[80];
    size_t len = sizeof secret;
    EVP_PKEY_derive_init(ctx);
    EVP_PKEY_derive_set_peer_ex(ctx, theirs, 0);
    EVP_PKEY_derive(ctx, secret, &len);
    EVP_PKEY_CTX_free(ctx);
}

}  // namespace bench
