// Our primitives against independent implementations: python3-cryptography,
// Python's hashlib.scrypt and python3-bcrypt.
#include "support.h"

#include <gtest/gtest.h>

using namespace zt;

namespace {

// The peer takes names and numbers as hex of their characters, like its byte fields: "32" is sent
// as 3332.
std::string text(const std::string &s)
{
    return hex(Bytes(s.begin(), s.end()));
}

class CrossCheck : public testing::Test {
protected:
    const crypto_engine &e = engine();
};

TEST_F(CrossCheck, AesGcmBothWays)
{
    CipherKey key(e.cipher_key_random(e.default_cipher));
    Buffer plain = buf(std::string("GCM plain text across implementations"));
    Buffer aad = buf(std::string("header"));
    CipherResult ours(e.cipher_encrypt(plain.get(), aad.get(), key.get(), nullptr));
    Fields got = runPeer("crypto_peer.py", {{"op", "gcm_decrypt"},
                                            {"key", hex(key->key_data)},
                                            {"iv", hex(ours->iv)},
                                            {"ct", hex(ours->cipher_text)},
                                            {"tag", hex(ours->auth_tag)},
                                            {"aad", hex(aad.get())}});
    EXPECT_EQ("01", got["ok"]) << got["error"];
    EXPECT_EQ(hex(plain.get()), got["plain"]);

    // A peer that answered 01 to everything would pass the check above, so one flipped bit in the
    // tag has to turn its answer to 00.
    Bytes tag = bytes(ours->auth_tag);
    tag[3] ^= 0x40;
    got = runPeer("crypto_peer.py", {{"op", "gcm_decrypt"},   {"key", hex(key->key_data)},
                                     {"iv", hex(ours->iv)},   {"ct", hex(ours->cipher_text)},
                                     {"tag", hex(tag)},       {"aad", hex(aad.get())}});
    EXPECT_EQ("00", got["ok"]) << "the peer must refuse a changed tag too";

    // The other direction: the peer encrypts under our key and a 12-byte IV, the usual GCM length,
    // and its separate parts are put together into a result that our engine can open.
    Buffer iv(e.crypto_random(12));
    Fields theirs = runPeer("crypto_peer.py", {{"op", "gcm_encrypt"},
                                               {"key", hex(key->key_data)},
                                               {"iv", hex(iv.get())},
                                               {"plain", hex(plain.get())},
                                               {"aad", hex(aad.get())}});
    CipherResult result(cipher_result_create(e.default_cipher, buffer_copy(iv.get()),
                                             bufHex(theirs["ct"]).release(), bufHex(theirs["tag"]).release()));
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(hex(plain.get()), hex(Buffer(e.cipher_decrypt(result.get(), aad.get(), key.get(), true)).get()));
}

TEST_F(CrossCheck, AesCtrBothWays)
{
    CipherKey key(e.cipher_key_random(*cipher_find(CIPHER_ID_AES_256_CTR)));
    // 5000 bytes are 312 full AES blocks and 8 bytes more, so the partial last block is covered
    // too. The values wrap at 256: index 9 gives 279, stored as 23.
    Bytes data(5000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>(i * 31);
    Buffer plain = buf(data);
    CipherResult ours(e.cipher_encrypt(plain.get(), nullptr, key.get(), nullptr));
    Fields got = runPeer("crypto_peer.py",
                         {{"op", "ctr"}, {"key", hex(key->key_data)}, {"iv", hex(ours->iv)}, {"data", hex(ours->cipher_text)}});
    EXPECT_EQ(hex(data), got["out"]) << got["error"];

    // CTR applies the same key stream in both directions, so one peer operation serves for both;
    // with our IV it must give exactly our cipher text.
    Fields theirs =
        runPeer("crypto_peer.py", {{"op", "ctr"}, {"key", hex(key->key_data)}, {"iv", hex(ours->iv)}, {"data", hex(data)}});
    EXPECT_EQ(hex(ours->cipher_text), theirs["out"]);
}

TEST_F(CrossCheck, EcdsaP521BothWays)
{
    EcKey key(e.ec_rand_keypair(e.default_curve));
    Buffer data = buf(std::string("signed across implementations"));
    // Our public form has one type byte in front of the point. The peer works with the bare point,
    // so the byte is dropped here and 0x00 is put back before importing the peer's keys.
    Bytes point(key->pub_data->bytes + 1, key->pub_data->bytes + key->pub_data->length);
    for (const char *name : {"sha256", "sha384", "sha512"}) {
        int32_t id = std::string(name) == "sha256" ? 1 : std::string(name) == "sha384" ? 2 : 3;
        EcdsaResult sig(e.ec_sign(key.get(), data.get(), *digest_find(id)));
        Fields got = runPeer("crypto_peer.py", {{"op", "ecdsa_verify"},
                                                {"pub", hex(point)},
                                                {"sig", hex(sig->signature)},
                                                {"data", hex(data.get())},
                                                {"hash", text(name)}});
        EXPECT_EQ("01", got["ok"]) << name << got["error"];

        // No key is sent: the peer signs with a key pair of its own and returns both halves, which
        // the imports below use.
        Fields theirs =
            runPeer("crypto_peer.py", {{"op", "ecdsa_sign"}, {"data", hex(data.get())}, {"hash", text(name)}});
        Buffer pubBytes = buf(concat({{0x00}, fromHex(theirs["pub"])}));
        EcKey pub(e.ec_key_import(pubBytes.get(), false));
        ASSERT_NE(nullptr, pub);
        EcdsaResult theirSig(
            ecdsa_result_create(e.default_curve, *digest_find(id), bufHex(theirs["sig"]).release()));
        EXPECT_TRUE(e.ec_verify(theirSig.get(), pub.get(), data.get())) << name;
        // Only the last letter differs, so a verification that ignored the end of the data would
        // be caught.
        Buffer other = buf(std::string("signed across implementationz"));
        EXPECT_FALSE(e.ec_verify(theirSig.get(), pub.get(), other.get()));

        // The private import gets no public key beside it, yet its pub_data must equal the public
        // form that was imported separately.
        Buffer pri = bufHex(theirs["pri"]);
        EcKey imported(e.ec_key_import(pri.get(), true));
        ASSERT_NE(nullptr, imported) << "their SEC 1 private key";
        EXPECT_EQ(hex(pubBytes.get()), hex(imported->pub_data));
    }
}

TEST_F(CrossCheck, EcdhAgrees)
{
    EcKey mine(e.ec_rand_keypair(e.default_curve));
    Bytes point(mine->pub_data->bytes + 1, mine->pub_data->bytes + mine->pub_data->length);
    // One call gives two results: "secret" matches our key with the peer's public key, and
    // "pri_secret" is made with the private key we send, which the self-agreement below has to
    // match.
    Fields theirs = runPeer("crypto_peer.py", {{"op", "ecdh"}, {"peer", hex(point)}, {"pri", hex(mine->pri_data)}});
    Buffer theirPub = buf(concat({{0x00}, fromHex(theirs["pub"])}));
    EcKey peer(e.ec_key_import(theirPub.get(), false));
    ASSERT_NE(nullptr, peer) << theirs["error"];
    Buffer secret(e.gen_shared_secret(mine.get(), peer.get()));
    EXPECT_EQ(theirs["secret"], hex(secret.get()));
    // A P-521 coordinate takes 66 bytes, so 132 hex digits. The fixed length shows that leading
    // zero bytes are kept.
    EXPECT_EQ(132u, theirs["secret"].size());

    Buffer self(e.gen_shared_secret(mine.get(), mine.get()));
    EXPECT_EQ(theirs["pri_secret"], hex(self.get()));
}

TEST_F(CrossCheck, HkdfLongerDigests)
{
    Buffer ikm = buf(std::string("shared secret"));
    Buffer salt = buf(std::string("salt"));
    Buffer info = buf(std::string("info"));
    // The lengths cover exactly one hash block (48 and 64), a cut block (32) and several: 200
    // bytes of SHA-512 output need four blocks of 64, the last one cut.
    struct {
        int32_t id;
        const char *name;
        uint8_t length;
    } cases[] = {{2, "sha384", 48}, {3, "sha512", 64}, {3, "sha512", 32}, {3, "sha512", 200}};
    for (const auto &c : cases) {
        // hkdf_digest takes the output length from the digest's size, so the size is changed in a
        // local copy and the entry found by digest_find stays as it is.
        digest d = *digest_find(c.id);
        d.size = c.length;
        Buffer ours(hkdf_digest(ikm.get(), salt.get(), info.get(), d));
        Fields theirs = runPeer("crypto_peer.py", {{"op", "hkdf"},
                                                   {"hash", text(c.name)},
                                                   {"length", text(std::to_string(c.length))},
                                                   {"ikm", hex(ikm.get())},
                                                   {"salt", hex(salt.get())},
                                                   {"info", hex(info.get())}});
        EXPECT_EQ(theirs["out"], hex(ours.get())) << c.name << " " << int(c.length);
    }
}

class ScryptRows : public testing::TestWithParam<int> {};

TEST_P(ScryptRows, MatchHashlib)
{
    const kdf_algo algo = *kdf_algo_find(GetParam());
    Buffer pass = buf(std::string("correct horse battery staple"));
    // The salt is chosen inside this call, so the peer can only repeat the derivation with the
    // salt read back from the result.
    KdfResult ours(engine().kdf_random(algo, pass.get()));
    ASSERT_NE(nullptr, ours);
    EXPECT_EQ(32u, ours->hash->length);
    Fields theirs = runPeer("crypto_peer.py", {{"op", "scrypt"},
                                               {"pass", hex(pass.get())},
                                               {"salt", hex(ours->meta->salt)},
                                               {"log2n", text(std::to_string(16 + GetParam()))}});
    EXPECT_EQ(theirs["out"], hex(ours->hash)) << theirs["error"];
}

INSTANTIATE_TEST_SUITE_P(Kdf, ScryptRows, testing::Values(1, 2, 3, 4));

TEST_F(CrossCheck, BcryptMatchesPythonBcrypt)
{
    const kdf_algo algo = *kdf_algo_find(KDF_ID_BCRYPT_15);
    // The two escaped bytes are one UTF-8 letter; values above 0x7f must reach bcrypt unchanged.
    Buffer pass = buf(std::string("pa\xc3\x9fword"));
    KdfResult ours(e.kdf_random(algo, pass.get()));
    ASSERT_NE(nullptr, ours);
    // A bcrypt string is 7 characters of prefix and cost, 22 of salt and 31 of hash, 60 in all;
    // the 29 compared below are prefix plus salt. The stored salt is already in bcrypt's text
    // form, so it is joined on as it stands.
    ASSERT_EQ(60u, ours->hash->length);
    std::string hash(reinterpret_cast<const char *>(ours->hash->bytes), 60);
    std::string salt(reinterpret_cast<const char *>(ours->meta->salt->bytes), 22);
    EXPECT_EQ("$2y$15$" + salt, hash.substr(0, 29));
    Fields theirs = runPeer("crypto_peer.py",
                            {{"op", "bcrypt"}, {"pass", hex(pass.get())}, {"setting", text("$2y$15$" + salt)}});
    EXPECT_EQ(theirs["out"], hex(ours->hash)) << theirs["error"];
}

}  // namespace
