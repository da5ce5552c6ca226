// Key derivation: the table, parameter blocks and passphrase-protected values.
#include "support.h"

#include <gtest/gtest.h>

using namespace zt;

namespace {

TEST(KdfTable, RowsOfTheLibrary)
{
    // A scrypt cost is packed into one word with the exponent of N from bit 16 up: 17 << 16 \| 8
    // << 8 \| 1 is 0x110801, so N is 2 to the 17th. For bcrypt the cost is the plain work factor
    // 15, and the last three rows have none.
    struct {
        int32_t id, type;
        uint8_t salt, output;
        uint32_t cost;
    } rows[] = {
        {1, 1, 16, 32, 17u << 16 | 8u << 8 | 1u}, {2, 1, 16, 32, 18u << 16 | 8u << 8 | 1u},
        {3, 1, 16, 32, 19u << 16 | 8u << 8 | 1u}, {4, 1, 16, 32, 20u << 16 | 8u << 8 | 1u},
        {5, 0, 22, 64, 15},                        {6, 2, 32, 32, 0},
        {7, 2, 48, 48, 0},                         {8, 2, 64, 64, 0},
    };
    for (const auto &r : rows) {
        const kdf_algo *a = kdf_algo_find(r.id);
        ASSERT_NE(nullptr, a) << r.id;
        EXPECT_EQ(r.type, a->kdf_type);
        EXPECT_EQ(r.salt, a->salt_size);
        EXPECT_EQ(r.output, a->output_size);
        EXPECT_EQ(r.cost, a->cost);
    }
}

TEST(KdfMeta, ParameterBlocks)
{
    // The size is one id byte plus the salt size of the row: 1 + 16 = 17 for id 3 and 1 + 22 = 23
    // for id 5. Zero means no block can be read, as for id 6, the unknown id 0, and a buffer that
    // holds nothing after its id.
    struct {
        Bytes head;
        uint64_t size;
    } sizes[] = {{{0x03, 0}, 17}, {{0x05, 0}, 23}, {{0x06, 0}, 0}, {{0x00, 0}, 0}, {{0x01}, 0}};
    for (const auto &s : sizes) {
        Buffer b = buf(s.head);
        EXPECT_EQ(s.size, kdf_meta_size_of_buffer(b.get())) << int(s.head[0]);
    }
    // One id byte and 15 salt bytes make 16, one short of the 17 this row needs.
    Buffer short15 = buf(concat({{0x02}, Bytes(15, 9)}));
    EXPECT_EQ(nullptr, KdfMeta(kdf_meta_from_buffer(short15.get())));
    // The two bytes after the block are ignored, so a block can be read from the front of a longer
    // value that continues with a cipher result.
    Buffer exact = buf(concat({{0x02}, Bytes(16, 9), {0xaa, 0xbb}}));
    KdfMeta meta(kdf_meta_from_buffer(exact.get()));
    ASSERT_NE(nullptr, meta);
    EXPECT_EQ(KDF_ID_SCRYPT_N18, meta->algo.kdf_id);
    EXPECT_EQ(18u, meta->algo.cost >> 16);
    EXPECT_EQ(Bytes(16, 9), bytes(meta->salt));
    EXPECT_EQ(nullptr, meta->info);
}

TEST(KdfMeta, InvariantsOfCreate)
{
    const kdf_algo scrypt = *kdf_algo_find(1);
    const kdf_algo hkdf = *kdf_algo_find(8);
    EXPECT_EQ(nullptr, KdfMeta(kdf_meta_create(scrypt, nullptr, nullptr)));
    Buffer salt15 = buf(Bytes(15, 1));
    EXPECT_EQ(nullptr, KdfMeta(kdf_meta_create(scrypt, salt15.get(), nullptr)));
    EXPECT_EQ(nullptr, KdfMeta(kdf_meta_create(hkdf, nullptr, nullptr)));
    // HKDF accepts four bytes in the salt position although its row says 64, whereas scrypt above
    // refuses a salt that is one byte short. With both arguments null HKDF is refused too.
    KdfMeta infoOnly(kdf_meta_create(hkdf, buf(std::string("info")).release(), nullptr));
    EXPECT_NE(nullptr, infoOnly);
    // The forged row keeps a valid id and sizes and lowers only the cost, to N = 2, so comparing
    // the id alone would let a nearly free derivation through.
    kdf_algo forged = scrypt;
    forged.cost = 1u << 16 | 1u << 8 | 1u;
    Buffer salt16 = buf(Bytes(16, 1));
    EXPECT_EQ(nullptr, KdfMeta(kdf_meta_create(forged, salt16.get(), nullptr))) << "only the table's work factors";
}

TEST(KdfRun, BcryptKeepsSettingAndSalt)
{
    // A bcrypt salt is 22 characters of 6 bits, 132 bits for 16 bytes, so the last four bits are
    // spare. The final u has value 48 in that alphabet and leaves them zero.
    const std::string salt = "abcdefghijklmnopqrstuu";
    KdfMeta meta(kdf_meta_create(*kdf_algo_find(5), buf(salt).release(), nullptr));
    Buffer pass = buf(std::string("secret"));
    Buffer hash(kdf_run(meta.get(), pass.get()));
    ASSERT_NE(nullptr, hash);
    ASSERT_EQ(60u, hash->length);
    // The setting $2y$15$ is 7 characters and the salt 22, which gives the 29 compared here; the
    // other 31 of the 60 are the hash.
    EXPECT_EQ("$2y$15$" + salt, std::string(reinterpret_cast<const char *>(hash->bytes), 29));

    struct {
        std::string salt;
        bool ok;
    } salts[] = {{"abcdefghijklmnopqrstuv", true}, {"abcdefghijklmnopqrst!u", false}};
    // The v has value 49 and sets one of the spare bits, which is tolerated; the exclamation mark
    // is outside the alphabet and is refused.
    for (const auto &c : salts) {
        KdfMeta m(kdf_meta_create(*kdf_algo_find(5), buf(c.salt).release(), nullptr));
        Buffer h(kdf_run(m.get(), pass.get()));
        EXPECT_EQ(c.ok, h != nullptr) << c.salt;
    }
}

// kdf_meta is a plain struct, so a caller can hand over any salt: one that
// does not fit the setting area must be refused, not copied.
TEST(KdfRun, BcryptRefusesHandBuiltSalts)
{
    Buffer pass = buf(std::string("secret"));
    struct {
        size_t saltLength;
        // In the first three cases the claimed size disagrees with the real length. In the last
        // two they agree, so comparing them with each other is not enough and a fixed limit has to
        // refuse them.
        uint8_t claimedSize;
    } cases[] = {{21, 22}, {23, 22}, {200, 22}, {200, 200}, {57, 57}};
    for (const auto &c : cases) {
        KdfMeta meta(kdf_meta_create(*kdf_algo_find(5), buf(std::string("abcdefghijklmnopqrstuu")).release(), nullptr));
        ASSERT_NE(nullptr, meta);
        // The struct is created with a good salt and altered afterwards. The old salt is destroyed
        // first because the struct owns it.
        buffer_destroy(&meta->salt);
        meta->salt = buf(std::string(c.saltLength, 'a')).release();
        meta->algo.salt_size = c.claimedSize;
        EXPECT_EQ(nullptr, Buffer(kdf_run(meta.get(), pass.get()))) << c.saltLength << "/" << int(c.claimedSize);
    }
}

TEST(KdfRun, HkdfOutputSizeIsTheCallers)
{
    kdf_algo algo = *kdf_algo_find(KDF_ID_HKDF_SHA512);
    Buffer secret = buf(std::string("ikm"));
    KdfMeta full(kdf_meta_create(algo, buf(Bytes(64, 3)).release(), nullptr));
    Buffer out64(kdf_run(full.get(), secret.get()));
    // Create accepts a changed output size for HKDF, although it refuses a changed cost. Both
    // lengths lie within one SHA-512 block of 64 bytes, so the shorter output is a prefix of the
    // longer.
    algo.output_size = 32;
    KdfMeta half(kdf_meta_create(algo, buf(Bytes(64, 3)).release(), nullptr));
    Buffer out32(kdf_run(half.get(), secret.get()));
    ASSERT_NE(nullptr, out64);
    ASSERT_EQ(32u, out32->length);
    EXPECT_EQ(Bytes(out64->bytes, out64->bytes + 32), bytes(out32.get()));

    KdfResult again(engine().kdf_with_meta(full.get(), secret.get()));
    EXPECT_EQ(hex(out64.get()), hex(again->hash));
    // The result has its own parameter struct, so it and the caller's can be destroyed
    // independently.
    EXPECT_NE(full.get(), again->meta);
}

// A passphrase-protected value as the library reads it: a parameter block
// and a serialised cipher result under the derived key.
Bytes protect(const Bytes &plain, const std::string &passphrase, int kdfId, int cipherId)
{
    const crypto_engine &e = engine();
    Buffer pass = buf(passphrase);
    KdfResult derived(e.kdf_random(*kdf_algo_find(kdfId), pass.get()));
    Bytes keyBytes = bytes(derived->hash);
    // Scrypt already yields 32 bytes. The cut matters for bcrypt, whose 60 characters would not
    // fit a 256-bit key, so that a sealed value can be built for that case as well.
    keyBytes.resize(32);
    CipherKey key(cipher_key_create(*cipher_find(cipherId), buf(keyBytes).release()));
    Buffer in = buf(plain);
    CipherResult sealed(e.cipher_encrypt(in.get(), nullptr, key.get(), nullptr));
    Buffer form(cipher_result_serialize(sealed.get()));
    // The salt was drawn at random inside kdf_random, so it has to be written out for a reader to
    // derive the same key again.
    return concat({{static_cast<uint8_t>(kdfId)}, bytes(derived->meta->salt), bytes(form.get())});
}

TEST(KdfDecrypt, OpensOnlyWithTheRightPassphraseAndAuthenticatedCipher)
{
    const crypto_engine &e = engine();
    Bytes plain = fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff00");
    Buffer right = buf(std::string("right passphrase"));
    Buffer wrong = buf(std::string("wrong passphrase"));

    Buffer value = buf(protect(plain, "right passphrase", 1, CIPHER_ID_AES_256_GCM));
    EXPECT_EQ(hex(plain), hex(Buffer(kdf_decrypt(&e, value.get(), right.get())).get()));
    EXPECT_EQ(nullptr, Buffer(kdf_decrypt(&e, value.get(), wrong.get())));

    // The passphrase is right, so the cipher alone causes the refusal: CTR has no tag, and a wrong
    // passphrase would go unnoticed.
    Buffer ctr = buf(protect(plain, "right passphrase", 1, CIPHER_ID_AES_256_CTR));
    EXPECT_EQ(nullptr, Buffer(kdf_decrypt(&e, ctr.get(), right.get())));

    Buffer bcrypt = buf(protect(plain, "right passphrase", 5, CIPHER_ID_AES_256_GCM));
    EXPECT_EQ(nullptr, Buffer(kdf_decrypt(&e, bcrypt.get(), right.get()))) << "a 60-byte hash is no key";

    // The first 17 bytes are the whole scrypt block, leaving an empty cipher result behind it.
    Buffer headerOnly(buffer_copy_section(value.get(), 0, 17));
    EXPECT_EQ(nullptr, Buffer(kdf_decrypt(&e, headerOnly.get(), right.get())));
}

}  // namespace
