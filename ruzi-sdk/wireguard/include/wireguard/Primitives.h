#pragma once
// The hash, MAC, key-derivation, Diffie-Hellman and extended-nonce AEAD
// primitives of the protocol: BLAKE2s-256, keyed BLAKE2s-128, HMAC-BLAKE2s,
// the HKDF chain, X25519 (OpenSSL 3) and XChaCha20-Poly1305 (libsodium).
#include "wireguard/SecretBytes.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace wireguard::crypto {

using Hash = std::array<uint8_t, 32>;
using Mac = std::array<uint8_t, 16>;
using Bytes = std::span<const uint8_t>;
using Key = SecretBytes<32>;

// BLAKE2s-256 over the concatenation of the parts.
Hash hash(std::initializer_list<Bytes> parts);
// Keyed BLAKE2s with a 16-byte output (the protocol's MAC).
Mac mac(Bytes key, Bytes input);
// HMAC over BLAKE2s-256 of the concatenation of the parts.
Hash hmac(Bytes key, std::initializer_list<Bytes> parts);
// The key derivation chain: n outputs (1 to 3) from a chaining key and input.
void kdf(Bytes chainingKey, Bytes input, std::span<Key> outputs);

// X25519: the shared secret, or false for an all-zero result (a low-order
// point) or a failure.
bool x25519(const Key &privateKey, Bytes publicKey, Key &shared);
// The public key of a private key.
std::array<uint8_t, 32> x25519Public(const Key &privateKey);
// A fresh private key from the system's secure random source.
Key x25519Generate();

// XChaCha20-Poly1305 with a 24-byte nonce; out holds plain + 16 bytes.
void xchachaSeal(const Key &key, Bytes nonce, Bytes plain, Bytes aad, std::span<uint8_t> out);
bool xchachaOpen(const Key &key, Bytes nonce, Bytes sealed, Bytes aad, std::span<uint8_t> out);

// Random bytes from the system's secure source.
void randomBytes(std::span<uint8_t> out);

}  // namespace wireguard::crypto
