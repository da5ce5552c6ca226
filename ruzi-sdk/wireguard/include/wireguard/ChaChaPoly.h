#pragma once
// ChaCha20-Poly1305 under one key with the protocol's 96-bit nonce (four zero
// bytes, then a 64-bit little-endian counter). The cipher contexts are set up
// once per key, so each packet only sets its nonce.
#include "wireguard/SecretBytes.h"

#include <cstdint>
#include <span>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace wireguard {

class ChaChaPoly {
public:
    static constexpr std::size_t TagSize = 16;

    explicit ChaChaPoly(const SecretBytes<32> &key);
    ChaChaPoly(const ChaChaPoly &) = delete;
    ChaChaPoly &operator=(const ChaChaPoly &) = delete;
    ~ChaChaPoly();

    // out must hold plain.size() + 16 bytes; plain and out may be the same.
    void seal(uint64_t counter, std::span<const uint8_t> plain, std::span<const uint8_t> aad, uint8_t *out);
    // out must hold sealed.size() - 16 bytes; false when the tag does not match.
    bool open(uint64_t counter, std::span<const uint8_t> sealed, std::span<const uint8_t> aad, uint8_t *out);

private:
    EVP_CIPHER_CTX *encrypt_;
    EVP_CIPHER_CTX *decrypt_;
};

}  // namespace wireguard
