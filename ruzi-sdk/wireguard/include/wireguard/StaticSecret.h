#pragma once
// An X25519 private key: generated from the system's secure random source or
// parsed from a key text (see PublicKey.h); wiped when destroyed.
#include "wireguard/PublicKey.h"
#include "wireguard/SecretBytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace wireguard {

class StaticSecret {
public:
    static StaticSecret generate();
    static std::optional<StaticSecret> parse(std::string_view text);

    PublicKey publicKey() const;
    // The base64 text of the private key (for the key-pair JSON only).
    std::string toBase64() const;
    const SecretBytes<32> &bytes() const { return bytes_; }

private:
    explicit StaticSecret(const SecretBytes<32> &bytes) : bytes_(bytes) {}
    SecretBytes<32> bytes_;
};

}  // namespace wireguard
