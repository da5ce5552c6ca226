// Byte handling shared by the core library's sources: wiping byte strings,
// owners for the crypto library's values, and conversions to and from the
// CoreFoundation-style objects of the interface.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <zemvocore/ZemvoSecretString.h>
#include <zemvocrypto/crypto_engine.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zcore {

// Overwrites the memory before it is returned to the heap (the public
// wiping types, shared with the Qt layers).
using zemvo::WipingAllocator;

// A byte string that may hold secrets.
using Bytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;
// A text that may hold secrets (passwords, key texts).
using SecretString = zemvo::SecretString;

void wipe(void *data, std::size_t length);

// The status out-parameter of the interface's calls, which callers may omit.
inline void setStatus(int32_t *out, int32_t status)
{
    if (out)
        *out = status;
}

// Releases an object of the interface that may be absent.
inline void releaseIf(CFTypeRef value)
{
    if (value)
        CFRelease(value);
}

// Sole owner of one crypto-library value; destroys (and so wipes) it.
template <class T, void (*Destroy)(T **)>
class Owned
{
public:
    Owned() = default;
    explicit Owned(T *value) : m_value(value) {}
    Owned(Owned &&other) noexcept : m_value(other.release()) {}
    Owned &operator=(Owned &&other) noexcept
    {
        reset(other.release());
        return *this;
    }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    ~Owned() { Destroy(&m_value); }

    T *get() const { return m_value; }
    T *operator->() const { return m_value; }
    explicit operator bool() const { return m_value != nullptr; }
    T *release()
    {
        T *value = m_value;
        m_value = nullptr;
        return value;
    }
    void reset(T *value = nullptr)
    {
        Destroy(&m_value);
        m_value = value;
    }

private:
    T *m_value = nullptr;
};

using OwnedBuffer = Owned<buffer, buffer_destroy_zero>;
using OwnedCipherKey = Owned<cipher_key, cipher_key_destroy>;
using OwnedCipherResult = Owned<cipher_result, cipher_result_destroy>;
using OwnedEcKey = Owned<ec_key, ec_key_destroy>;
using OwnedEcdsa = Owned<ecdsa_result, ecdsa_result_destroy>;

// Releases a CF object it holds.
class CFHolder
{
public:
    explicit CFHolder(CFTypeRef object = nullptr) : m_object(object) {}
    CFHolder(const CFHolder &) = delete;
    CFHolder &operator=(const CFHolder &) = delete;
    ~CFHolder()
    {
        if (m_object)
            CFRelease(m_object);
    }
    CFTypeRef get() const { return m_object; }

private:
    CFTypeRef m_object;
};

// The engine every call uses.
const crypto_engine &engine();

Bytes bytesOf(CFDataRef data);
Bytes bytesOf(const buffer *buf);
Bytes bytesOf(std::string_view text);
// UTF-8 of a string object; empty for NULL.
SecretString utf8Of(CFStringRef text);
// A new buffer; NULL for empty bytes.
buffer *newBuffer(const uint8_t *data, std::size_t length);
buffer *newBuffer(const Bytes &bytes);
// New CF objects; NULL for empty input.
CFDataRef newData(const Bytes &bytes);
CFDataRef newData(const buffer *buf);
CFStringRef newString(std::string_view utf8);

std::string toHex(const uint8_t *data, std::size_t length);
std::string toHex(const Bytes &bytes);
// Hex of secret bytes (keys, tokens), in a wiping text.
SecretString toHexSecret(const Bytes &bytes);
// Empty for text that is not an even number of hex digits.
Bytes fromHex(std::string_view hex);
std::string toBase64(const Bytes &bytes);
// False for text that is not padded standard Base64.
bool fromBase64(std::string_view text, Bytes &out);

// SHA-256 / SHA-512 and HMAC-SHA256 through the engine.
Bytes sha256(const Bytes &data);
// SHA-256 of the values, each prefixed with its length (4 bytes, big
// endian), so no two lists of values join to the same bytes: an index key.
Bytes sha256OfParts(std::initializer_list<const Bytes *> parts);
Bytes hmacSha256(const Bytes &key, const Bytes &data);
// HKDF (RFC 5869) over SHA-256 or SHA-512 with an output of `length` bytes.
Bytes hkdfSha256(const Bytes &ikm, const Bytes &salt, const Bytes &info, std::size_t length);
Bytes hkdfSha512(const Bytes &ikm, const Bytes &salt, const Bytes &info, std::size_t length);
// Constant-time comparison; different lengths are unequal.
bool equalSecret(const Bytes &a, const Bytes &b);

// AES-256-GCM under raw 32 key bytes, serialised as a cipher result.
// `iv` empty means random. Empty result on failure.
Bytes gcmSeal(const Bytes &key, const Bytes &plain, const Bytes &aad, const Bytes &iv = {});
// False when the result does not open (any change refused).
bool gcmOpen(const Bytes &key, const Bytes &sealed, const Bytes &aad, Bytes &plain);

}
