/*
 * Wraps OpenSSL and libsodium into the hash, MAC, key-derivation, X25519 and XChaCha20-Poly1305
 * calls the handshake is built from. Two kinds of failure are kept apart: a library that cannot be
 * set up ends the process through broken, while bad input from the peer, such as an unusable
 * public key or a forged tag, comes back as false. Algorithm objects are fetched on first use and
 * kept for the life of the process; each operation gets its own context, so none reuses another's
 * state.
 */
#include "wireguard/Primitives.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace wireguard::crypto {

namespace {

[[noreturn]] void broken(const char *what)
{
    // The primitives come with OpenSSL 3 and libsodium; a failure here means
    // the crypto library itself is unusable.
    fprintf(stderr, "wireguard: %s failed\n", what);
    std::abort();
}

const EVP_MD *blake2s()
{
    static const EVP_MD *md = EVP_MD_fetch(nullptr, "BLAKE2S-256", nullptr);
    if (!md)
        broken("BLAKE2S-256 fetch");
    return md;
}

EVP_MAC *fetchMac(const char *name)
{
    EVP_MAC *m = EVP_MAC_fetch(nullptr, name, nullptr);
    if (!m)
        broken(name);
    return m;
}

// One deleter for four OpenSSL types, so an early return releases the object too.
struct CtxFree {
    void operator()(EVP_MAC_CTX *c) const { EVP_MAC_CTX_free(c); }
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};

}  // namespace

// Hashes the parts as one run of bytes with no lengths between them: {ab, c} and {a, bc} give the
// same result, so callers need a fixed layout.
Hash hash(std::initializer_list<Bytes> parts)
{
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), blake2s(), nullptr) != 1)
        broken("BLAKE2s init");
    for (Bytes p : parts)
        EVP_DigestUpdate(ctx.get(), p.data(), p.size());
    Hash out;
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), out.data(), &len);
    return out;
}

Mac mac(Bytes key, Bytes input)
{
    static EVP_MAC *algorithm = fetchMac("BLAKE2SMAC");
    std::unique_ptr<EVP_MAC_CTX, CtxFree> ctx(EVP_MAC_CTX_new(algorithm));
    // The output size is a parameter of BLAKE2s itself, so a 16-byte MAC is not the first half of
    // a 32-byte one.
    size_t size = 16;
    OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size), OSSL_PARAM_construct_end()};
    if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1)
        broken("BLAKE2s MAC init");
    EVP_MAC_update(ctx.get(), input.data(), input.size());
    Mac out;
    size_t len = 0;
    if (EVP_MAC_final(ctx.get(), out.data(), &len, out.size()) != 1 || len != out.size())
        broken("BLAKE2s MAC");
    return out;
}

Hash hmac(Bytes key, std::initializer_list<Bytes> parts)
{
    static EVP_MAC *algorithm = fetchMac("HMAC");
    std::unique_ptr<EVP_MAC_CTX, CtxFree> ctx(EVP_MAC_CTX_new(algorithm));
    // A writable array because the OSSL_PARAM constructor takes a non-const pointer; length 0
    // makes it use strlen.
    char digest[] = "BLAKE2S-256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1)
        broken("HMAC-BLAKE2s init");
    for (Bytes p : parts)
        EVP_MAC_update(ctx.get(), p.data(), p.size());
    Hash out;
    size_t len = 0;
    if (EVP_MAC_final(ctx.get(), out.data(), &len, out.size()) != 1)
        broken("HMAC-BLAKE2s");
    return out;
}

// HKDF with HMAC-BLAKE2s: the input is condensed into prk, then each output is the HMAC of the
// previous output and a counter byte. Three outputs are T1 = HMAC(prk, 01), T2 = HMAC(prk, T1 02)
// and T3 = HMAC(prk, T2 03). The one-byte counter limits a call to 255 outputs.
void kdf(Bytes chainingKey, Bytes input, std::span<Key> outputs)
{
    Key prk;
    Hash t0 = hmac(chainingKey, {input});
    std::memcpy(prk.data(), t0.data(), 32);
    OPENSSL_cleanse(t0.data(), t0.size());
    Hash previous{};
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const uint8_t counter = static_cast<uint8_t>(i + 1);
        Bytes prev = i == 0 ? Bytes() : Bytes(previous);
        previous = hmac(prk.span(), {prev, Bytes(&counter, 1)});
        std::memcpy(outputs[i].data(), previous.data(), 32);
    }
    OPENSSL_cleanse(previous.data(), previous.size());
}

// A public key of the wrong length also gives false; shared holds a secret just when the result is
// true.
bool x25519(const Key &privateKey, Bytes publicKey, Key &shared)
{
    std::unique_ptr<EVP_PKEY, CtxFree> mine(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), 32));
    std::unique_ptr<EVP_PKEY, CtxFree> theirs(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, publicKey.data(), publicKey.size()));
    if (!mine || !theirs)
        return false;
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new(mine.get(), nullptr));
    size_t len = 32;
    // OpenSSL refuses an all-zero shared secret (a low-order peer point).
    return ctx && EVP_PKEY_derive_init(ctx.get()) == 1 && EVP_PKEY_derive_set_peer(ctx.get(), theirs.get()) == 1 &&
           EVP_PKEY_derive(ctx.get(), shared.data(), &len) == 1 && len == 32;
}

std::array<uint8_t, 32> x25519Public(const Key &privateKey)
{
    std::unique_ptr<EVP_PKEY, CtxFree> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), 32));
    std::array<uint8_t, 32> out{};
    size_t len = out.size();
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), out.data(), &len) != 1)
        broken("X25519 public key");
    return out;
}

Key x25519Generate()
{
    Key k;
    randomBytes(k.span());
    // Clamping is applied by X25519 itself; store the clamped form as the
    // usual key tools do.
    k.data()[0] &= 248;
    // Clears the top bit and sets the one below it: 0xff becomes 0x7f and 0x00 becomes 0x40.
    k.data()[31] = static_cast<uint8_t>((k.data()[31] & 127) | 64);
    return k;
}

// out needs plain.size() + 16 bytes to hold the tag, and the 24-byte nonce must not repeat under
// one key.
void xchachaSeal(const Key &key, Bytes nonce, Bytes plain, Bytes aad, std::span<uint8_t> out)
{
    unsigned long long len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &len, plain.data(), plain.size(), aad.data(), aad.size(),
                                               nullptr, nonce.data(), key.data());
}

// A sealed input shorter than the 16-byte tag also gives false. A 32-byte sealed cookie yields 16
// bytes in out.
bool xchachaOpen(const Key &key, Bytes nonce, Bytes sealed, Bytes aad, std::span<uint8_t> out)
{
    unsigned long long len = 0;
    return crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), &len, nullptr, sealed.data(), sealed.size(),
                                                      aad.data(), aad.size(), nonce.data(), key.data()) == 0;
}

void randomBytes(std::span<uint8_t> out)
{
    // Draws from OpenSSL's generator for private values; a failure aborts, since carrying on would
    // mean keys that are not random.
    if (RAND_priv_bytes(out.data(), static_cast<int>(out.size())) != 1)
        broken("random source");
}

}  // namespace wireguard::crypto
