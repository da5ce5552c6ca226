#pragma once
// An X25519 public key and its text forms: standard base64 of the 32 bytes
// (44 characters with padding, 43 without) or 64 hexadecimal digits.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wireguard {

class PublicKey {
public:
    explicit PublicKey(const std::array<uint8_t, 32> &bytes) : bytes_(bytes) {}

    static std::optional<PublicKey> parse(std::string_view text);
    std::string toBase64() const;
    std::span<const uint8_t, 32> bytes() const { return bytes_; }
    friend bool operator==(const PublicKey &, const PublicKey &) = default;

private:
    std::array<uint8_t, 32> bytes_;
};

namespace keytext {
// 32 bytes from either text form; false for anything else.
bool decode(std::string_view text, std::span<uint8_t, 32> out);
std::string encodeBase64(std::span<const uint8_t, 32> bytes);
}  // namespace keytext

}  // namespace wireguard
