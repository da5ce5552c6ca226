/*
 * Derives one sender's AES-256-GCM key from the call key, and seals and opens frames with it. The
 * constructor builds the HKDF info text from label, call id, sender id and epoch, and leaves m_key
 * empty if anything fails, which both seal and open test first. The two directions share the
 * header layout, the associated data and the nonce, so a change to one of these helpers changes
 * what both sides must agree on. Results are built in local buffers and moved out only at the end,
 * so a failure leaves the caller's output as it was.
 */
#include "ZemvoMediaKey.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/sha.h>

#include <memory>

namespace ZemvoCore {

namespace {

// The key length of AES-256. deriveKey writes this many bytes, so the buffer passed as its out
// must hold them.
constexpr size_t kKeySize = 32;
// The salt and the label below feed the derivation, so members whose builds differ in either get
// different keys and cannot open each other's frames.
constexpr char kSalt[] = "zemvo call media";
constexpr char kLabel[] = "zemvo-media-frame-v1";

void putBigEndian(uint8_t *out, uint64_t value, int bytes)
{
    // Fills from the last byte backwards while value shifts down: 0x0102 in 2 bytes becomes 01 02.
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[i] = uint8_t(value & 0xff);
}

uint64_t getBigEndian(const uint8_t *in, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | in[i];
    return value;
}

// Length-prefixed, so no two (call, sender) pairs give the same text.
void appendField(std::string *info, const std::string &field)
{
    uint8_t length[2];
    putBigEndian(length, field.size(), 2);
    info->append(reinterpret_cast<const char *>(length), 2);
    info->append(field);
}

bool deriveKey(const MediaKeyBytes &callKey, const std::string &info, uint8_t *out)
{
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
    if (!kdf)
        return false;
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(EVP_KDF_CTX_new(kdf.get()),
                                                                      EVP_KDF_CTX_free);
    if (!context)
        return false;
    // A writable array because the OSSL_PARAM constructor takes a non-const char pointer; the
    // length 0 passed with it tells OpenSSL to measure the string itself.
    char digest[] = "SHA256";
    // The array holds pointers and no copies, so callKey, info and digest must live until the
    // derive call returns. The salt length leaves out the terminating zero, and the end entry is
    // what stops OpenSSL reading on.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<uint8_t *>(callKey.data()), callKey.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char *>(kSalt), sizeof(kSalt) - 1),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char *>(info.data()), info.size()),
        OSSL_PARAM_construct_end()};
    return EVP_KDF_derive(context.get(), out, kKeySize, params) == 1;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
}

// The associated data: the header as written and the packet id.
std::array<uint8_t, ZemvoMediaFrameHeader::kSize + 2> associatedData(const ZemvoMediaFrameHeader &header,
                                                                     uint16_t packetId)
{
    // 13 header bytes and 2 for the packet id, 15 in all. The packet id is not carried in the
    // frame, so the opener has to supply the same one or the tag check fails.
    std::array<uint8_t, ZemvoMediaFrameHeader::kSize + 2> aad{};
    header.write(aad.data());
    putBigEndian(aad.data() + ZemvoMediaFrameHeader::kSize, packetId, 2);
    return aad;
}

} // namespace

void ZemvoMediaFrameHeader::write(uint8_t *out) const
{
    out[0] = version;
    putBigEndian(out + 1, epoch, 4);
    putBigEndian(out + 5, counter, 8);
}

bool ZemvoMediaFrameHeader::read(const uint8_t *frame, size_t size, ZemvoMediaFrameHeader *header)
{
    // The shortest sealed frame is 13 + 16 = 29 bytes, that of an empty plain frame. The version
    // is only read here; ZemvoMediaKey::open is what compares it.
    if (size < kSize + kTagSize)
        return false;
    header->version = frame[0];
    header->epoch = uint32_t(getBigEndian(frame + 1, 4));
    header->counter = getBigEndian(frame + 5, 8);
    return true;
}

ZemvoMediaKey::ZemvoMediaKey(const MediaKeyBytes &callKey, const std::string &callId, const std::string &senderId,
                             uint32_t epoch)
    : m_epoch(epoch)
{
    // Leaving early keeps m_key empty, and that is how isValid reports the failure.
    if (callKey.size() < kMinCallKeySize)
        return;
    std::string info(kLabel);
    appendField(&info, callId);
    appendField(&info, senderId);
    // The epoch has a fixed width and comes last, so it needs no length prefix.
    uint8_t epochBytes[4];
    putBigEndian(epochBytes, epoch, 4);
    info.append(reinterpret_cast<const char *>(epochBytes), 4);
    MediaKeyBytes key(kKeySize);
    if (!deriveKey(callKey, info, key.data()))
        return;
    // Set only after the derivation succeeded, so a half-made key never counts as valid.
    m_key = std::move(key);
    // The tag is the first 4 bytes of the SHA-256 of the sender id; sealer and opener compute it
    // alike, so it need not travel in the frame.
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const uint8_t *>(senderId.data()), senderId.size(), digest);
    std::copy(digest, digest + m_senderTag.size(), m_senderTag.begin());
}

std::array<uint8_t, 12> ZemvoMediaKey::nonce(uint64_t counter) const
{
    // 4 tag bytes and 8 counter bytes fill the 12 byte GCM nonce exactly. Under one key only the
    // counter varies, so a repeated counter would repeat the nonce.
    std::array<uint8_t, 12> nonce{};
    std::copy(m_senderTag.begin(), m_senderTag.end(), nonce.begin());
    putBigEndian(nonce.data() + m_senderTag.size(), counter, 8);
    return nonce;
}

bool ZemvoMediaKey::seal(uint64_t counter, uint16_t packetId, const uint8_t *plain, size_t size,
                         std::string *frame) const
{
    // EVP takes lengths as int. The margin of 64 covers the 29 bytes of header and tag, so the
    // finished frame also stays within the limit that open accepts.
    if (!isValid() || size > size_t(INT32_MAX) - 64)
        return false;
    ZemvoMediaFrameHeader header;
    header.epoch = m_epoch;
    header.counter = counter;
    const auto aad = associatedData(header, packetId);
    const auto iv = nonce(counter);
    std::string out(ZemvoMediaFrameHeader::kSize + size + ZemvoMediaFrameHeader::kTagSize, '\0');
    auto *bytes = reinterpret_cast<uint8_t *>(out.data());
    header.write(bytes);
    CipherContext context = newContext();
    int length = 0;
    // GCM needs this order: key and nonce, associated data (null output), plain bytes, final, and
    // only then the tag. Each update overwrites length, so at the final call it holds the
    // ciphertext length and not that of the associated data.
    const bool sealed =
        context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, m_key.data(), iv.data()) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length, aad.data(), int(aad.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), bytes + ZemvoMediaFrameHeader::kSize, &length, plain, int(size)) == 1 &&
        EVP_EncryptFinal_ex(context.get(), bytes + ZemvoMediaFrameHeader::kSize + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(ZemvoMediaFrameHeader::kTagSize),
                            bytes + ZemvoMediaFrameHeader::kSize + size) == 1;
    if (!sealed)
        return false;
    *frame = std::move(out);
    return true;
}

bool ZemvoMediaKey::open(const ZemvoMediaFrameHeader &header, uint16_t packetId, const uint8_t *frame, size_t size,
                         std::vector<uint8_t> *plain) const
{
    // The size test must come before the subtraction below, which would otherwise wrap around for
    // a frame under 29 bytes.
    if (!isValid() || header.version != ZemvoMediaFrameHeader::kVersion || header.epoch != m_epoch ||
        size < ZemvoMediaFrameHeader::kSize + ZemvoMediaFrameHeader::kTagSize || size > size_t(INT32_MAX))
        return false;
    // What is left between header and tag: a frame of 329 bytes gives 329 - 13 - 16 = 300.
    const size_t sealedSize = size - ZemvoMediaFrameHeader::kSize - ZemvoMediaFrameHeader::kTagSize;
    const uint8_t *sealed = frame + ZemvoMediaFrameHeader::kSize;
    // Rebuilt from the header argument and not from the frame's own first bytes, so the caller
    // must pass the header that was read from this very frame.
    const auto aad = associatedData(header, packetId);
    const auto iv = nonce(header.counter);
    std::vector<uint8_t> out(sealedSize);
    CipherContext context = newContext();
    int length = 0;
    // Copied because the control call takes a non-const pointer, while the frame is const.
    uint8_t tag[ZemvoMediaFrameHeader::kTagSize];
    std::copy(sealed + sealedSize, sealed + sealedSize + sizeof(tag), tag);
    // The tag must be set before the final call, since that is where GCM checks it. Until then out
    // holds decrypted bytes that are not yet authenticated, which is why they stay local.
    const bool opened =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, m_key.data(), iv.data()) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, aad.data(), int(aad.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), out.data(), &length, sealed, int(sealedSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(sizeof(tag)), tag) == 1 &&
        EVP_DecryptFinal_ex(context.get(), out.data() + length, &length) == 1;
    if (!opened)
        return false;
    *plain = std::move(out);
    return true;
}

} // namespace ZemvoCore
