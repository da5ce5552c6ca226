// Buffers, arrays, descriptions and the byte forms of key values.
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zt;

namespace {

const cipher kGcm = *cipher_find(CIPHER_ID_AES_256_GCM);
const cipher kCtr = *cipher_find(CIPHER_ID_AES_256_CTR);

Bytes filled(size_t n, uint8_t start = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>(start + i);
    return b;
}

TEST(Buffer, CreateRefusesEmptyAndOversized)
{
    EXPECT_EQ(nullptr, Buffer(buffer_create(0)));
    EXPECT_EQ(nullptr, Buffer(buffer_create_empty(0)));
    EXPECT_EQ(nullptr, Buffer(buffer_create(uint64_t{ZEMVO_BUFFER_MAX_LENGTH} + 1)));
    EXPECT_EQ(nullptr, Buffer(buffer_create_with_bytes(nullptr, 4)));
    Buffer zero(buffer_create_empty(3));
    ASSERT_NE(nullptr, zero);
    EXPECT_EQ((Bytes{0, 0, 0}), bytes(zero.get()));
}

TEST(Buffer, DestroyClearsTheOwnersPointer)
{
    buffer *b = buffer_create(8);
    buffer_destroy_zero(&b);
    EXPECT_EQ(nullptr, b);
    buffer_destroy(&b);
    buffer_destroy(nullptr);
    EXPECT_EQ(nullptr, buffer_copy(nullptr));
}

struct SectionCase {
    uint64_t start;
    uint64_t length;
    bool ok;
};

class BufferSection : public testing::TestWithParam<SectionCase> {};

TEST_P(BufferSection, StaysInsideTheBuffer)
{
    const SectionCase &c = GetParam();
    const Bytes original = filled(10);
    Buffer b = buf(original);
    Buffer section(buffer_copy_section(b.get(), c.start, c.length));
    EXPECT_EQ(c.ok, section != nullptr);
    Bytes patch(c.length < 64 ? c.length : 0, 0xee);
    EXPECT_EQ(c.ok, buffer_modify_section(b.get(), patch.data(), c.start, c.length) == 1);
    if (c.ok) {
        EXPECT_EQ(Bytes(original.begin() + c.start, original.begin() + c.start + c.length), bytes(section.get()));
        EXPECT_EQ(0xee, b->bytes[c.start]);
    } else {
        EXPECT_EQ(original, bytes(b.get()));
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, BufferSection,
                         testing::Values(SectionCase{0, 10, true}, SectionCase{9, 1, true}, SectionCase{3, 4, true},
                                         SectionCase{0, 0, false}, SectionCase{9, 2, false},
                                         SectionCase{10, 1, false},
                                         SectionCase{ZEMVO_BUFFER_MAX_LENGTH, 1, false},
                                         SectionCase{UINT64_MAX - 1, 4, false}));

TEST(Buffer, ConcatMultiSkipsNullEntries)
{
    Buffer a = buf(Bytes{1, 2});
    Buffer b = buf(Bytes{3});
    const buffer *parts[] = {nullptr, a.get(), nullptr, b.get()};
    Buffer joined(buffer_concat_multi(parts, 4));
    EXPECT_EQ((Bytes{1, 2, 3}), bytes(joined.get()));
    const buffer *nulls[] = {nullptr, nullptr};
    EXPECT_EQ(nullptr, Buffer(buffer_concat_multi(nulls, 2)));
    EXPECT_EQ(nullptr, Buffer(buffer_concat_multi(parts, 0)));
    Buffer pair(buffer_concat(a.get(), b.get()));
    EXPECT_EQ((Bytes{1, 2, 3}), bytes(pair.get()));
    EXPECT_EQ(nullptr, Buffer(buffer_concat(a.get(), nullptr)));
}

TEST(Buffer, EqualityNeedsSameLengthAndBytes)
{
    Buffer a = buf(Bytes{1, 2, 3});
    Buffer same = buf(Bytes{1, 2, 3});
    Buffer shorter = buf(Bytes{1, 2});
    Buffer other = buf(Bytes{1, 2, 4});
    EXPECT_TRUE(buffer_is_equal(a.get(), same.get(), nullptr));
    EXPECT_TRUE(buffer_is_equal(a.get(), same.get(), memcmp));
    EXPECT_FALSE(buffer_is_equal(a.get(), shorter.get(), nullptr));
    EXPECT_FALSE(buffer_is_equal(a.get(), other.get(), nullptr));
    EXPECT_FALSE(buffer_is_equal(a.get(), nullptr, nullptr));
}

TEST(Buffer, HexRoundTrip)
{
    Buffer b = buf(Bytes{0x00, 0xab});
    Buffer text(buffer_to_hex(b.get()));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(4u, text->length);
    EXPECT_STREQ("00ab", reinterpret_cast<const char *>(text->bytes));

    struct {
        const char *text;
        Bytes expected;
        bool ok;
    } cases[] = {
        {"00ab", {0x00, 0xab}, true}, {"00AB7", {0x00, 0xab}, true}, {"f", {}, false},
        {"", {}, false},              {"0g", {}, false},             {"zz11", {}, false},
    };
    for (const auto &c : cases) {
        Buffer parsed(buffer_from_hex(c.text));
        EXPECT_EQ(c.ok, parsed != nullptr) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.expected, bytes(parsed.get())) << c.text;
        }
    }
    EXPECT_EQ(nullptr, Buffer(buffer_from_hex(nullptr)));
}

void *copyBuffer(const void *item)
{
    return buffer_copy(static_cast<const buffer *>(item));
}

void destroyBuffer(void **item)
{
    buffer *b = static_cast<buffer *>(*item);
    buffer_destroy(&b);
    *item = nullptr;
}

TEST(CryptoArray, OwnsWhatItIsGiven)
{
    EXPECT_EQ(nullptr, crypto_array_create(2, 1, nullptr, destroyBuffer));
    crypto_array *array = crypto_array_create(2, 1, copyBuffer, destroyBuffer);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(2u, crypto_array_get_item_count(array));
    EXPECT_EQ(0u, crypto_array_get_item_count(nullptr));
    EXPECT_EQ(nullptr, crypto_array_fetch_item(array, 0, false));

    Buffer kept = buf(Bytes{7});
    EXPECT_TRUE(crypto_array_set_item(array, 0, kept.get(), true));
    EXPECT_NE(kept.get(), crypto_array_fetch_item(array, 0, false));
    EXPECT_TRUE(crypto_array_set_item(array, 1, buffer_create_with_bytes("x", 1), false));
    EXPECT_TRUE(crypto_array_set_item(array, 1, crypto_array_fetch_item(array, 1, false), false));
    EXPECT_FALSE(crypto_array_set_item(array, 2, kept.get(), true));
    EXPECT_EQ(nullptr, crypto_array_fetch_item(array, 2, false));

    Buffer copy(static_cast<buffer *>(crypto_array_fetch_item(array, 0, true)));
    EXPECT_EQ((Bytes{7}), bytes(copy.get()));
    crypto_array_destroy(&array, true);
    EXPECT_EQ(nullptr, array);

    crypto_array *empty = crypto_array_create(0, 2, copyBuffer, destroyBuffer);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(nullptr, crypto_array_fetch_item(empty, 0, false));
    crypto_array_destroy(&empty, true);
}

TEST(Descriptions, TablesOfTheLibrary)
{
    EXPECT_EQ(32, cipher_find(0)->key_len);
    EXPECT_EQ(12, cipher_find(0)->iv_len);
    EXPECT_EQ(16, cipher_find(0)->auth_tag_len);
    EXPECT_EQ(16, cipher_find(1)->iv_len);
    EXPECT_EQ(0, cipher_find(1)->is_authenticated);
    EXPECT_EQ(nullptr, cipher_find(2));
    EXPECT_EQ(8u, sizeof(cipher));
    EXPECT_EQ(8u, sizeof(ec_curve));
    const uint8_t sizes[] = {32, 48, 64};
    for (int id = 1; id <= 3; id++)
        EXPECT_EQ(sizes[id - 1], digest_find(id)->size);
    EXPECT_EQ(nullptr, digest_find(0));
    EXPECT_EQ(nullptr, digest_find(4));
    EXPECT_EQ(143, ec_curve_find(0)->signature_size);
    EXPECT_EQ(134, ec_curve_find(0)->public_key_size);
    EXPECT_EQ(nullptr, ec_curve_find(1));
    EXPECT_EQ(nullptr, kdf_algo_find(0));
    EXPECT_EQ(nullptr, kdf_algo_find(9));
}

struct KeyParseCase {
    Bytes input;
    bool ok;
};

class CipherKeyParse : public testing::TestWithParam<KeyParseCase> {};

TEST_P(CipherKeyParse, ReadsIdThenKeyBytes)
{
    Buffer in = buf(GetParam().input);
    CipherKey key(cipher_key_from_buffer(in.get()));
    ASSERT_EQ(GetParam().ok, key != nullptr);
    if (key) {
        EXPECT_EQ(Bytes(GetParam().input.begin() + 1, GetParam().input.begin() + 33), bytes(key->key_data));
        Buffer out(cipher_key_serialize(key.get()));
        EXPECT_EQ(Bytes(GetParam().input.begin(), GetParam().input.begin() + 33), bytes(out.get()));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, CipherKeyParse,
                         testing::Values(KeyParseCase{concat({{0x00}, filled(40)}), true},
                                         KeyParseCase{concat({{0x00}, filled(32)}), true},
                                         KeyParseCase{concat({{0x01}, filled(32)}), true},
                                         KeyParseCase{concat({{0x00}, filled(31)}), false},
                                         KeyParseCase{concat({{0x02}, filled(32)}), false},
                                         KeyParseCase{{0x00}, false}));

TEST(CipherKey, CreateNeedsTheCiphersKeyLength)
{
    EXPECT_EQ(nullptr, CipherKey(cipher_key_create(kGcm, nullptr)));
    Buffer shortKey = buf(filled(31));
    EXPECT_EQ(nullptr, CipherKey(cipher_key_create(kGcm, shortKey.get())));
    cipher unknown = kGcm;
    unknown.cipher_id = 7;
    Buffer rightLength = buf(filled(32));
    EXPECT_EQ(nullptr, CipherKey(cipher_key_create(unknown, rightLength.get())));
    CipherKey key(cipher_key_create(kGcm, rightLength.release()));
    ASSERT_NE(nullptr, key);
    CipherKey copy(cipher_key_copy(key.get()));
    EXPECT_NE(key->key_data, copy->key_data);
    EXPECT_TRUE(buffer_is_equal(key->key_data, copy->key_data, nullptr));
}

struct ResultParseCase {
    Bytes input;
    bool ok;
    bool hasText;
};

class CipherResultParse : public testing::TestWithParam<ResultParseCase> {};

TEST_P(CipherResultParse, HeaderThenText)
{
    const ResultParseCase &c = GetParam();
    Buffer in = buf(c.input);
    CipherResult result(cipher_result_from_buffer(in.get()));
    ASSERT_EQ(c.ok, result != nullptr);
    if (!result)
        return;
    EXPECT_EQ(c.hasText, result->cipher_text != nullptr);
    EXPECT_EQ(result->cipher.is_authenticated != 0, result->auth_tag != nullptr);
    Buffer out(cipher_result_serialize(result.get()));
    EXPECT_EQ(c.input, bytes(out.get()));
}

INSTANTIATE_TEST_SUITE_P(Forms, CipherResultParse,
                         testing::Values(ResultParseCase{concat({{0x00}, filled(28)}), true, false},
                                         ResultParseCase{concat({{0x00}, filled(27)}), false, false},
                                         ResultParseCase{concat({{0x00}, filled(31)}), true, true},
                                         ResultParseCase{concat({{0x01}, filled(16)}), true, false},
                                         ResultParseCase{concat({{0x01}, filled(15)}), false, false},
                                         ResultParseCase{concat({{0x01}, filled(50)}), true, true},
                                         ResultParseCase{concat({{0x03}, filled(40)}), false, false}));

TEST(CipherResult, CreateChecksIvAndTag)
{
    struct {
        cipher c;
        size_t iv;
        size_t tag;  // 0 = none
        bool ok;
    } cases[] = {
        {kGcm, 12, 16, true}, {kGcm, 12, 0, false}, {kGcm, 16, 16, false}, {kGcm, 12, 15, false},
        {kCtr, 16, 0, true},  {kCtr, 16, 16, false}, {kCtr, 12, 0, false},
    };
    for (const auto &c : cases) {
        Buffer iv = buf(filled(c.iv));
        Buffer tag = c.tag ? buf(filled(c.tag)) : Buffer();
        CipherResult r(cipher_result_create(c.c, iv.get(), nullptr, tag.get()));
        EXPECT_EQ(c.ok, r != nullptr) << c.c.cipher_id << " iv " << c.iv << " tag " << c.tag;
        if (r) {
            iv.release();
            tag.release();
        }
    }
}

TEST(EcdsaResult, FixedLengthFormWithZeroPadding)
{
    Bytes der = concat({{0x30, 0x81, 0x88}, filled(136)});
    ASSERT_EQ(139u, der.size());
    EcdsaResult sig(ecdsa_result_create(*ec_curve_find(0), *digest_find(DIGEST_ID_SHA512), buf(der).release()));
    ASSERT_NE(nullptr, sig);
    Buffer out(ecdsa_result_serialize(sig.get()));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(concat({{0x03, 0x02, 0x00, 0x00}, der}), bytes(out.get()));

    EcdsaResult back(ecdsa_result_from_buffer(out.get()));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(der, bytes(back->signature));
    EXPECT_EQ(DIGEST_ID_SHA512, back->digest.digest_id);

    struct {
        size_t at;
        uint8_t value;
    } broken[] = {{0, 0x13}, {0, 0x04}, {0, 0x00}, {2, 0x01}, {3, 0x80}, {1, 142}, {1, 141}};
    for (const auto &b : broken) {
        Bytes bad = bytes(out.get());
        bad[b.at] = b.value;
        Buffer in = buf(bad);
        EXPECT_EQ(nullptr, EcdsaResult(ecdsa_result_from_buffer(in.get()))) << b.at << "=" << int(b.value);
    }

    EcdsaResult tooLong(ecdsa_result_create(*ec_curve_find(0), *digest_find(1), buf(filled(142)).release()));
    EXPECT_EQ(nullptr, Buffer(ecdsa_result_serialize(tooLong.get())));
}

TEST(EcKey, PaddedPublicKey)
{
    struct {
        size_t length;
        bool ok;
    } cases[] = {{134, true}, {133, true}, {1, true}, {135, false}};
    for (const auto &c : cases) {
        EcKey key(ec_key_create(*ec_curve_find(0), buf(filled(c.length)).release(), nullptr));
        ASSERT_NE(nullptr, key);
        Buffer padded(ec_key_get_padded_public(key.get()));
        ASSERT_EQ(c.ok, padded != nullptr) << c.length;
        if (padded) {
            Bytes expected = filled(c.length);
            expected.resize(134, 0);
            EXPECT_EQ(expected, bytes(padded.get()));
        }
    }
    EXPECT_EQ(nullptr, EcKey(ec_key_create(*ec_curve_find(0), nullptr, nullptr)));
}

TEST(MisuseDeathTest, BrokenBufferAborts)
{
    uint8_t byte = 0;
    buffer broken{0, &byte};
    EXPECT_DEATH(Buffer(buffer_copy(&broken)), "misuse");
    buffer oversized{uint64_t{ZEMVO_BUFFER_MAX_LENGTH} + 1, &byte};
    EXPECT_DEATH(Buffer(buffer_to_hex(&oversized)), "misuse");
}

TEST(MisuseDeathTest, EngineWithoutTableAborts)
{
    crypto_engine empty{};
    Buffer value = buf(Bytes{1, 2, 3});
    EXPECT_DEATH(Buffer(kdf_decrypt(&empty, value.get(), value.get())), "misuse");
}

}  // namespace
