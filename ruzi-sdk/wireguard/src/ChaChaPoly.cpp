/*
 * Seals and opens messages with ChaCha20-Poly1305 through OpenSSL. The constructor loads the key
 * into one context for each direction; seal and open then set just the nonce built from the
 * caller's counter, which avoids repeating the key set-up per message. Both calls change their
 * context, so two threads must not seal, or open, on one object at once.
 */
#include "wireguard/ChaChaPoly.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace wireguard {

namespace {

// Four zero bytes followed by the counter in little-endian order: counter 0x0102 gives nonce[4] =
// 0x02 and nonce[5] = 0x01.
void nonceOf(uint64_t counter, uint8_t nonce[12])
{
    for (int i = 0; i < 4; ++i)
        nonce[i] = 0;
    for (int i = 0; i < 8; ++i)
        nonce[4 + i] = static_cast<uint8_t>(counter >> (8 * i));
}

EVP_CIPHER_CTX *makeContext(const SecretBytes<32> &key, bool encrypt)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx || EVP_CipherInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1) {
        fprintf(stderr, "wireguard: ChaCha20-Poly1305 set-up failed\n");
        std::abort();
    }
    return ctx;
}

}  // namespace

ChaChaPoly::ChaChaPoly(const SecretBytes<32> &key) : encrypt_(makeContext(key, true)), decrypt_(makeContext(key, false))
{
}

ChaChaPoly::~ChaChaPoly()
{
    EVP_CIPHER_CTX_free(encrypt_);  // frees wipe the expanded key
    EVP_CIPHER_CTX_free(decrypt_);
}

// A counter must not be used twice under one key. The tag goes right after the ciphertext, so out
// needs plain.size() + TagSize bytes.
void ChaChaPoly::seal(uint64_t counter, std::span<const uint8_t> plain, std::span<const uint8_t> aad, uint8_t *out)
{
    uint8_t nonce[12];
    nonceOf(counter, nonce);
    int len = 0;
    EVP_EncryptInit_ex(encrypt_, nullptr, nullptr, nullptr, nonce);
    if (!aad.empty())
        EVP_EncryptUpdate(encrypt_, nullptr, &len, aad.data(), static_cast<int>(aad.size()));
    EVP_EncryptUpdate(encrypt_, out, &len, plain.data(), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(encrypt_, out + len, &len);
    EVP_CIPHER_CTX_ctrl(encrypt_, EVP_CTRL_AEAD_GET_TAG, TagSize, out + plain.size());
}

bool ChaChaPoly::open(uint64_t counter, std::span<const uint8_t> sealed, std::span<const uint8_t> aad, uint8_t *out)
{
    if (sealed.size() < TagSize)
        return false;
    const std::size_t n = sealed.size() - TagSize;
    uint8_t nonce[12];
    nonceOf(counter, nonce);
    int len = 0;
    EVP_DecryptInit_ex(decrypt_, nullptr, nullptr, nullptr, nonce);
    EVP_CIPHER_CTX_ctrl(decrypt_, EVP_CTRL_AEAD_SET_TAG, TagSize, const_cast<uint8_t *>(sealed.data() + n));
    if (!aad.empty())
        EVP_DecryptUpdate(decrypt_, nullptr, &len, aad.data(), static_cast<int>(aad.size()));
    // Plaintext reaches out before the Final call verifies the tag, so callers may use it just
    // when open returns true.
    EVP_DecryptUpdate(decrypt_, out, &len, sealed.data(), static_cast<int>(n));
    if (EVP_DecryptFinal_ex(decrypt_, out + len, &len) == 1)
        return true;
    OPENSSL_cleanse(out, n);  // never leave unauthenticated plaintext behind
    return false;
}

}  // namespace wireguard
