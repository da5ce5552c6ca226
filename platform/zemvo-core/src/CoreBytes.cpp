/*
 * Converts between wiping byte strings, CoreFoundation objects, crypto-library buffers and hex or
 * Base64 text, and runs hashing, HKDF and AES-256-GCM on those byte strings. The hash, HMAC and
 * GCM functions copy their inputs into owned buffers with newBuffer, call the shared engine and
 * copy the result back with bytesOf, so the temporary buffers are destroyed on error paths too.
 * Empty is the usual failure value: newBuffer turns empty bytes into null, the functions that need
 * the input test for that, and callers have to test for an empty result.
 */
#include "CoreBytes.h"

#include <zemvocrypto/buffer.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace zcore {

void wipe(void *data, std::size_t length)
{
    // A plain memset just before memory is freed may be dropped by the compiler as a dead store;
    // OPENSSL_cleanse is not.
    if (data && length)
        OPENSSL_cleanse(data, length);
}

const crypto_engine &engine()
{
    // Built on the first call and shared afterwards; C++ makes the initialisation of a local
    // static happen once even when threads race for it.
    static const crypto_engine instance = crypto_engine_get_default();
    return instance;
}

Bytes bytesOf(CFDataRef data)
{
    if (!data || CFDataGetLength(data) <= 0)
        return {};
    const UInt8 *p = CFDataGetBytePtr(data);
    return Bytes(p, p + CFDataGetLength(data));
}

Bytes bytesOf(const buffer *buf)
{
    if (!buf || !buf->bytes)
        return {};
    return Bytes(buf->bytes, buf->bytes + buf->length);
}

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

SecretString utf8Of(CFStringRef text)
{
    if (!text)
        return {};
    // With a loss byte of 0 the conversion fails instead of putting in substitute characters, and
    // the result is then empty, just as for a null or empty string.
    CFDataRef utf8 = CFStringCreateExternalRepresentation(nullptr, text, kCFStringEncodingUTF8, 0);
    if (!utf8)
        return {};
    SecretString out(reinterpret_cast<const char *>(CFDataGetBytePtr(utf8)),
                     static_cast<std::size_t>(CFDataGetLength(utf8)));
    // The object may hold a password: clear it before it goes.
    if (CFGetRetainCount(utf8) == 1)
        wipe(const_cast<UInt8 *>(CFDataGetBytePtr(utf8)), static_cast<std::size_t>(CFDataGetLength(utf8)));
    CFRelease(utf8);
    return out;
}

buffer *newBuffer(const uint8_t *data, std::size_t length)
{
    if (!data || length == 0)
        return nullptr;
    return buffer_create_with_bytes(data, length);
}

buffer *newBuffer(const Bytes &bytes)
{
    return newBuffer(bytes.data(), bytes.size());
}

CFDataRef newData(const Bytes &bytes)
{
    if (bytes.empty())
        return nullptr;
    return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
}

CFDataRef newData(const buffer *buf)
{
    if (!buf || !buf->bytes || buf->length == 0)
        return nullptr;
    return CFDataCreate(nullptr, buf->bytes, static_cast<CFIndex>(buf->length));
}

CFStringRef newString(std::string_view utf8)
{
    // Empty text becomes null, not an empty string object, so callers can test one value for
    // "nothing to return".
    if (utf8.empty())
        return nullptr;
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(utf8.data()),
                                   static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false);
}

namespace {

// A template so that secret digits go straight into a wiping string and never pass through an
// ordinary std::string.
template <class Text>
Text hexOf(const uint8_t *data, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    Text out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // High nibble first: 0x3f becomes '3' and then 'f'.
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0x0f]);
    }
    return out;
}

}

std::string toHex(const uint8_t *data, std::size_t length)
{
    return hexOf<std::string>(data, length);
}

SecretString toHexSecret(const Bytes &bytes)
{
    return hexOf<SecretString>(bytes.data(), bytes.size());
}

std::string toHex(const Bytes &bytes)
{
    return toHex(bytes.data(), bytes.size());
}

Bytes fromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return {};
    Bytes out(hex.size() / 2);
    // The length passed is the number of output bytes, not of digits: "3fa0" asks for 2. Bad
    // digits give the same empty result as empty text.
    if (!out.empty() && !hex_decode(hex.data(), out.size(), out.data()))
        return {};
    return out;
}

std::string toBase64(const Bytes &bytes)
{
    if (bytes.empty())
        return {};
    // Four characters for each started group of three bytes: 5 bytes give 4 * ((5 + 2) / 3) = 8.
    // The NUL that EVP_EncodeBlock adds falls on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), bytes.data(),
                            static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

bool fromBase64(std::string_view text, Bytes &out)
{
    out.clear();
    if (text.empty() || text.size() % 4 != 0)
        return false;
    // EVP_DecodeBlock skips some whitespace around the text, so the alphabet is checked here first
    // to refuse it.
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                  || c == '/' || c == '=';
        if (!ok)
            return false;
    }
    std::size_t pad = text.back() == '=' ? (text[text.size() - 2] == '=' ? 2 : 1) : 0;
    // '=' may stand only in the counted padding. "QQ==" has pad 2 and its first '=' at 2, which
    // passes; "Q=Q=" has pad 1 and its first '=' at 1, before 3, and is refused. Without any '='
    // find returns npos, which is never smaller.
    if (text.find('=') < text.size() - pad)
        return false;
    out.resize(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) {
        out.clear();
        return false;
    }
    // EVP_DecodeBlock counts padding as zero bytes: "QQ==" decodes to n = 3, and taking off pad 2
    // leaves the one real byte, 0x41.
    out.resize(static_cast<std::size_t>(n) - pad);
    return true;
}

// Empty data gives an empty result here, not the digest of the empty string, because newBuffer
// returns null for it.
static Bytes digestOf(const Bytes &data, int32_t digestId)
{
    OwnedBuffer in(newBuffer(data));
    const digest *d = digest_find(digestId);
    if (!in || !d)
        return {};
    OwnedBuffer out(engine().digest_data(in.get(), nullptr, *d));
    return bytesOf(out.get());
}

Bytes sha256(const Bytes &data)
{
    return digestOf(data, DIGEST_ID_SHA256);
}

Bytes sha256OfParts(std::initializer_list<const Bytes *> parts)
{
    Bytes joined;
    for (const Bytes *part : parts) {
        const uint32_t n = static_cast<uint32_t>(part->size());
        // Writes the length from its highest byte down: a part of 258 bytes is preceded by 00 00
        // 01 02. An empty part still adds four zero bytes, so its place in the list counts.
        for (int shift = 24; shift >= 0; shift -= 8)
            joined.push_back(static_cast<uint8_t>(n >> shift));
        joined.insert(joined.end(), part->begin(), part->end());
    }
    return sha256(joined);
}

Bytes hmacSha256(const Bytes &key, const Bytes &data)
{
    OwnedBuffer k(newBuffer(key));
    OwnedBuffer in(newBuffer(data));
    // An empty key or empty data yields an empty result, not a MAC.
    if (!k || !in)
        return {};
    OwnedBuffer out(engine().hmac_create(in.get(), k.get(), *digest_find(DIGEST_ID_SHA256)));
    return bytesOf(out.get());
}

static Bytes hkdfWith(int32_t digestId, const Bytes &ikm, const Bytes &salt, const Bytes &info,
                      std::size_t length)
{
    if (ikm.empty() || length == 0)
        return {};
    Bytes out(length);
    uint8_t *r = hkdf(*digest_find(digestId), salt.empty() ? nullptr : salt.data(), salt.size(), ikm.data(),
                      ikm.size(), info.empty() ? nullptr : info.data(), info.size(), out.data(), out.size());
    if (!r)
        return {};
    return out;
}

Bytes hkdfSha256(const Bytes &ikm, const Bytes &salt, const Bytes &info, std::size_t length)
{
    return hkdfWith(DIGEST_ID_SHA256, ikm, salt, info, length);
}

Bytes hkdfSha512(const Bytes &ikm, const Bytes &salt, const Bytes &info, std::size_t length)
{
    return hkdfWith(DIGEST_ID_SHA512, ikm, salt, info, length);
}

bool equalSecret(const Bytes &a, const Bytes &b)
{
    // The sizes must match first, since CRYPTO_memcmp reads a.size() bytes from both sides; its
    // running time does not depend on where they differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

static cipher_key *gcmKey(const Bytes &key)
{
    const cipher *gcm = cipher_find(CIPHER_ID_AES_256_GCM);
    if (key.size() != gcm->key_len)
        return nullptr;
    buffer *data = newBuffer(key);
    cipher_key *k = data ? cipher_key_create(*gcm, data) : nullptr;
    // The buffer is destroyed here only when no key was made. On success it stays with the key, so
    // it must not be freed separately.
    if (!k)
        buffer_destroy_zero(&data);
    return k;
}

Bytes gcmSeal(const Bytes &key, const Bytes &plain, const Bytes &aad, const Bytes &iv)
{
    OwnedCipherKey k(gcmKey(key));
    OwnedBuffer in(newBuffer(plain));
    OwnedBuffer ad(newBuffer(aad));
    OwnedBuffer nonce(newBuffer(iv));
    // Only the key and the text are required. Empty aad or iv reach the engine as null, while
    // empty plain text cannot be sealed and gives an empty result.
    if (!k || !in)
        return {};
    OwnedCipherResult result(engine().cipher_encrypt(in.get(), ad.get(), k.get(), nonce.get()));
    if (!result)
        return {};
    OwnedBuffer out(cipher_result_serialize(result.get()));
    return bytesOf(out.get());
}

bool gcmOpen(const Bytes &key, const Bytes &sealed, const Bytes &aad, Bytes &plain)
{
    // Cleared first, so a failed open never leaves an earlier value in plain.
    plain.clear();
    OwnedCipherKey k(gcmKey(key));
    OwnedBuffer in(newBuffer(sealed));
    OwnedBuffer ad(newBuffer(aad));
    if (!k || !in)
        return false;
    OwnedCipherResult result(cipher_result_from_buffer(in.get()));
    // The cipher id is read from the sealed bytes themselves, so a result that names another
    // cipher is turned away before decryption.
    if (!result || result->cipher.cipher_id != CIPHER_ID_AES_256_GCM)
        return false;
    OwnedBuffer out(engine().cipher_decrypt(result.get(), ad.get(), k.get(), true));
    if (!out)
        return false;
    plain = bytesOf(out.get());
    return true;
}

}
