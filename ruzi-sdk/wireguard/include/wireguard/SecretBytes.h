/*
 * Holds key material in place in a std::array and cleanses it in the destructor, so each copy
 * wipes its own bytes independently of the others.
 */
#pragma once
// A fixed-size byte array that is wiped when it goes away or is overwritten.
#include <openssl/crypto.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace wireguard {

template <std::size_t N>
class SecretBytes {
public:
    SecretBytes() { bytes_.fill(0); }
    explicit SecretBytes(std::span<const uint8_t, N> from) { std::memcpy(bytes_.data(), from.data(), N); }
    // Declaring the copy operations leaves the class without implicit moves: std::move copies the
    // bytes, and the source keeps its own until it is destroyed.
    SecretBytes(const SecretBytes &other) : bytes_(other.bytes_) {}
    SecretBytes &operator=(const SecretBytes &other)
    {
        bytes_ = other.bytes_;
        return *this;
    }
    ~SecretBytes() { wipe(); }

    void wipe() { OPENSSL_cleanse(bytes_.data(), N); }
    uint8_t *data() { return bytes_.data(); }
    const uint8_t *data() const { return bytes_.data(); }
    static constexpr std::size_t size() { return N; }
    std::span<uint8_t, N> span() { return std::span<uint8_t, N>(bytes_); }
    std::span<const uint8_t, N> span() const { return std::span<const uint8_t, N>(bytes_); }

private:
    std::array<uint8_t, N> bytes_;
};

}  // namespace wireguard
