/*
 * Creates, parses and prints X25519 private keys and derives their public keys; the text forms and
 * their checks are those of keytext, shared with PublicKey.
 */
#include "wireguard/StaticSecret.h"

#include "wireguard/Primitives.h"

namespace wireguard {

StaticSecret StaticSecret::generate()
{
    return StaticSecret(crypto::x25519Generate());
}

std::optional<StaticSecret> StaticSecret::parse(std::string_view text)
{
    SecretBytes<32> bytes;
    if (!keytext::decode(text, bytes.span()))
        return std::nullopt;
    return StaticSecret(bytes);
}

PublicKey StaticSecret::publicKey() const
{
    return PublicKey(crypto::x25519Public(bytes_));
}

std::string StaticSecret::toBase64() const
{
    return keytext::encodeBase64(bytes_.span());
}

}  // namespace wireguard
