/*
 * Turns 32-byte keys into text and back, for public and secret keys alike. decode picks the form
 * by length alone, 64 characters for hex and 43 or 44 for base64, and a false return may leave the
 * output partly written. PublicKey::parse maps that failure to nullopt, and toBase64 gives the
 * padded 44-character form.
 */
#include "wireguard/PublicKey.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

namespace wireguard {

namespace keytext {

namespace {

// Two digits make one byte, high nibble first: "c8" gives 12 << 4 | 8 = 200. A character that is
// no hex digit comes back negative and ends the decoding.
bool decodeHex(std::string_view text, std::span<uint8_t, 32> out)
{
    for (std::size_t i = 0; i < 32; ++i) {
        int hi = OPENSSL_hexchar2int(static_cast<unsigned char>(text[2 * i]));
        int lo = OPENSSL_hexchar2int(static_cast<unsigned char>(text[2 * i + 1]));
        if (hi < 0 || lo < 0)
            return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

bool decodeBase64(std::string_view text, std::span<uint8_t, 32> out)
{
    char padded[45] = {};
    std::memcpy(padded, text.data(), text.size());
    if (text.size() == 43)
        padded[43] = '=';
    else if (text[43] != '=')
        return false;
    // EVP_DecodeBlock reads '=' as zero bits, so padding inside the key text has to be refused
    // before it runs.
    for (int i = 0; i < 43; ++i)
        if (padded[i] == '=')
            return false;
    uint8_t decoded[33] = {};
    // 44 characters decode to 33 bytes, the last being padding.
    if (EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char *>(padded), 44) != 33)
        return false;
    // The last character may carry only the bits that belong to byte 31.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char *pos = std::strchr(alphabet, padded[42]);
    // 43 characters carry 258 bits for a 256-bit key, so the two low bits must be zero: 'k' (36)
    // passes, 'j' (35) does not.
    if (!pos || ((pos - alphabet) & 3) != 0) {
        OPENSSL_cleanse(decoded, sizeof decoded);
        return false;
    }
    std::memcpy(out.data(), decoded, 32);
    OPENSSL_cleanse(decoded, sizeof decoded);
    OPENSSL_cleanse(padded, sizeof padded);
    return true;
}

}  // namespace

bool decode(std::string_view text, std::span<uint8_t, 32> out)
{
    if (text.size() == 64)
        return decodeHex(text, out);
    if (text.size() == 43 || text.size() == 44)
        return decodeBase64(text, out);
    return false;
}

std::string encodeBase64(std::span<const uint8_t, 32> bytes)
{
    unsigned char text[45] = {};
    EVP_EncodeBlock(text, bytes.data(), 32);
    std::string out(reinterpret_cast<char *>(text), 44);
    OPENSSL_cleanse(text, sizeof text);
    return out;
}

}  // namespace keytext

std::optional<PublicKey> PublicKey::parse(std::string_view text)
{
    std::array<uint8_t, 32> bytes{};
    if (!keytext::decode(text, bytes))
        return std::nullopt;
    return PublicKey(bytes);
}

std::string PublicKey::toBase64() const
{
    return keytext::encodeBase64(bytes_);
}

}  // namespace wireguard
