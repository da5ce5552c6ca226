// The engine's primitives: ciphers, digests, HMAC, EC keys and HKDF.
#include "support.h"

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstdio>

using namespace zt;

namespace {

// Checks the engine's operations against published vectors, against OpenSSL called directly and
// against their own inverses. The fixtures make new random keys for each test, so no test depends
// on what another did to a key. Results go straight into owning handles, and a null handle is how
// a refused call shows. Ciphers come first, then digests and HMAC, then EC keys, which are passed
// through import, signing and key agreement, and last HKDF with its vectors and length limits.
const cipher kGcm = *cipher_find(CIPHER_ID_AES_256_GCM);
const cipher kCtr = *cipher_find(CIPHER_ID_AES_256_CTR);
const digest kSha256 = *digest_find(DIGEST_ID_SHA256);
const digest kSha512 = *digest_find(DIGEST_ID_SHA512);

// The engine reference has to stay declared before the keys: members are initialised in
// declaration order, and both key initialisers call through it.
class Engine : public testing::Test {
protected:
    const crypto_engine &e = engine();
    CipherKey gcmKey{e.cipher_key_random(kGcm)};
    CipherKey ctrKey{e.cipher_key_random(kCtr)};
};

TEST_F(Engine, DefaultsAndRandom)
{
    EXPECT_EQ(EC_CURVE_P521, e.default_curve.identifier);
    EXPECT_EQ(CIPHER_ID_AES_256_GCM, e.default_cipher.cipher_id);
    // A request for zero bytes gives null, not an empty buffer, so a caller can't tell it from a
    // failure by the result alone.
    EXPECT_EQ(nullptr, Buffer(e.crypto_random(0)));
    // 2^31 is 2147483648, one more than a 32-bit int can hold, and OpenSSL's RAND_bytes takes its
    // count as an int. The uint64_t operand keeps the shift itself from overflowing.
    EXPECT_EQ(nullptr, Buffer(e.crypto_random(uint64_t{1} << 31)));
    Buffer a(e.crypto_random(32));
    Buffer b(e.crypto_random(32));
    ASSERT_NE(nullptr, a);
    // Two honest 32-byte draws are equal with a chance of 2^-256, so equality here would mean that
    // the output is constant or repeated.
    EXPECT_FALSE(buffer_is_equal(a.get(), b.get(), nullptr));
}

TEST_F(Engine, GcmResultShape)
{
    Buffer plain = buf(std::string("abc"));
    // A null IV asks the engine to choose one. The same text and key are used twice so that the
    // two chosen IVs can be compared below.
    CipherResult first(e.cipher_encrypt(plain.get(), nullptr, gcmKey.get(), nullptr));
    CipherResult second(e.cipher_encrypt(plain.get(), nullptr, gcmKey.get(), nullptr));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(12u, first->iv->length);
    // GCM adds no padding: three bytes in give three bytes out, with the 16-byte tag kept in a
    // field of its own.
    EXPECT_EQ(3u, first->cipher_text->length);
    EXPECT_EQ(16u, first->auth_tag->length);
    // GCM loses both secrecy and integrity when an IV repeats under one key, so each encryption
    // needs a new one.
    EXPECT_FALSE(buffer_is_equal(first->iv, second->iv, nullptr));
    // The last argument demands an authenticated cipher. GCM meets that demand; the CTR case in
    // CipherSelectionRules shows the refusal.
    Buffer back(e.cipher_decrypt(first.get(), nullptr, gcmKey.get(), true));
    EXPECT_EQ(bytes(plain.get()), bytes(back.get()));
}

TEST_F(Engine, GcmRefusesAnyChangedByte)
{
    Buffer plain = buf(std::string("a message of some length"));
    Buffer aad = buf(std::string("context"));
    CipherResult sealed(e.cipher_encrypt(plain.get(), aad.get(), gcmKey.get(), nullptr));
    Buffer form(cipher_result_serialize(sealed.get()));
    ASSERT_NE(nullptr, form);
    // Starts at 1, so byte 0 is left as it is. Each later byte has its lowest bit flipped in a
    // fresh copy, which must still parse; the refusal therefore has to come from decryption and
    // not from the parser.
    for (uint64_t i = 1; i < form->length; i++) {
        Bytes changed = bytes(form.get());
        changed[i] ^= 0x01;
        Buffer in = buf(changed);
        CipherResult tampered(cipher_result_from_buffer(in.get()));
        ASSERT_NE(nullptr, tampered);
        EXPECT_EQ(nullptr, Buffer(e.cipher_decrypt(tampered.get(), aad.get(), gcmKey.get(), true))) << i;
    }
    // Differs from the sealed context in the case of one letter. Leaving the context out, as the
    // next check does, must fail in the same way as changing it.
    Buffer otherAad = buf(std::string("Context"));
    EXPECT_EQ(nullptr, Buffer(e.cipher_decrypt(sealed.get(), otherAad.get(), gcmKey.get(), true)));
    EXPECT_EQ(nullptr, Buffer(e.cipher_decrypt(sealed.get(), nullptr, gcmKey.get(), true)));
    // Same cipher, different random bytes: the tag check is what notices a wrong key.
    CipherKey otherKey(e.cipher_key_random(kGcm));
    EXPECT_EQ(nullptr, Buffer(e.cipher_decrypt(sealed.get(), aad.get(), otherKey.get(), true)));
}

TEST_F(Engine, CipherSelectionRules)
{
    Buffer plain = buf(std::string("abc"));
    Buffer aad = buf(std::string("x"));
    CipherResult ctr(e.cipher_encrypt(plain.get(), nullptr, ctrKey.get(), nullptr));
    ASSERT_NE(nullptr, ctr);
    // CTR takes a 16-byte IV where GCM takes 12, and it has no tag, so the tag field stays null.
    EXPECT_EQ(16u, ctr->iv->length);
    EXPECT_EQ(nullptr, ctr->auth_tag);
    // The same result is refused when authentication is demanded and decrypted when it is not; the
    // flag makes the whole difference between these two calls.
    EXPECT_EQ(nullptr, Buffer(e.cipher_decrypt(ctr.get(), nullptr, ctrKey.get(), true)));
    EXPECT_EQ(bytes(plain.get()), bytes(Buffer(e.cipher_decrypt(ctr.get(), nullptr, ctrKey.get(), false)).get()));
    // CTR has nowhere to bind additional data. Both directions refuse it, so a caller can't
    // believe that the context was protected.
    EXPECT_EQ(nullptr, CipherResult(e.cipher_encrypt(plain.get(), aad.get(), ctrKey.get(), nullptr)));
    EXPECT_EQ(nullptr, Buffer(e.cipher_decrypt(ctr.get(), aad.get(), ctrKey.get(), false)));

    CipherResult gcm(e.cipher_encrypt(plain.get(), nullptr, gcmKey.get(), nullptr));
    // The key bytes are those of the GCM key and just the cipher differs, so the refusal below
    // rests on the key's cipher and not on its content. The bytes are copied so that the two keys
    // do not share one buffer.
    CipherKey ctrWithGcmBytes(cipher_key_create(kCtr, buffer_copy(gcmKey->key_data)));
    EXPECT_EQ(nullptr, Buffer(e.cipher_decrypt(gcm.get(), nullptr, ctrWithGcmBytes.get(), false)));

    Buffer iv12 = buf(Bytes(12, 7));
    Buffer iv16 = buf(Bytes(16, 7));
    // A caller's IV is used unchanged and returned in the result. Its length must fit the cipher:
    // 12 bytes pass for GCM, while 16, right for CTR, are refused.
    CipherResult fixed(e.cipher_encrypt(plain.get(), nullptr, gcmKey.get(), iv12.get()));
    ASSERT_NE(nullptr, fixed);
    EXPECT_EQ(bytes(iv12.get()), bytes(fixed->iv));
    EXPECT_EQ(nullptr, CipherResult(e.cipher_encrypt(plain.get(), nullptr, gcmKey.get(), iv16.get())));
    EXPECT_EQ(nullptr, CipherResult(e.cipher_encrypt(nullptr, nullptr, gcmKey.get(), nullptr)));
    EXPECT_EQ(nullptr, CipherResult(e.cipher_encrypt(plain.get(), nullptr, nullptr, nullptr)));
}

// One digest with its expected results in lowercase hex: the hash of "abc", and the HMAC under the
// key "Jefe" of the message in KnownAnswers.
struct DigestCase {
    int32_t id;
    const char *abc;
    const char *hmacJefe;
};

class Digests : public testing::TestWithParam<DigestCase> {};

// FIPS 180-4 "abc" and RFC 4231 test case 2.
INSTANTIATE_TEST_SUITE_P(
    Sha2, Digests,
    testing::Values(
        DigestCase{1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                   "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        DigestCase{2,
                   "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
                   "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649"},
        DigestCase{3,
                   "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
                   "454d4423643ce80e2a9ac94fa54ca49f",
                   "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fd"
                   "caeab1a34d4a6b4b636e070a38bce737"}));

TEST_P(Digests, KnownAnswers)
{
    const crypto_engine &e = engine();
    const digest d = *digest_find(GetParam().id);
    Buffer ab = buf(std::string("ab"));
    Buffer c = buf(std::string("c"));
    Buffer abc = buf(std::string("abc"));
    EXPECT_EQ(GetParam().abc, hex(Buffer(e.digest_data(abc.get(), nullptr, d)).get()));
    // The two inputs are hashed as one run of bytes, so "ab" followed by "c" must give the digest
    // of "abc". The second may be null, as in the line above.
    EXPECT_EQ(GetParam().abc, hex(Buffer(e.digest_data(ab.get(), c.get(), d)).get()));

    Buffer key = buf(std::string("Jefe"));
    Buffer data = buf(std::string("what do ya want for nothing?"));
    Buffer mac(e.hmac_create(data.get(), key.get(), d));
    EXPECT_EQ(GetParam().hmacJefe, hex(mac.get()));
    EXPECT_TRUE(e.hmac_verify(data.get(), key.get(), d, mac.get()));
    // A correct prefix of the MAC, 31 of 32 bytes for SHA-256. Verification must compare the
    // lengths too, or a shortened MAC would pass.
    Buffer shorter(buffer_copy_section(mac.get(), 0, mac->length - 1));
    EXPECT_FALSE(e.hmac_verify(data.get(), key.get(), d, shorter.get()));
    // Changes the MAC in place, so this has to stay after the checks that need the correct value.
    mac->bytes[0] ^= 1;
    EXPECT_FALSE(e.hmac_verify(data.get(), key.get(), d, mac.get()));
}

TEST(DigestFile, ReadsFromTheCurrentPositionInBlocks)
{
    const crypto_engine &e = engine();
    // The sizes sit on both sides of 4096 and at twice that, where a block loop could drop the
    // last partial block or handle an exact multiple wrongly.
    for (size_t size : {size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{8192}}) {
        Bytes content(size + 3);
        for (size_t i = 0; i < content.size(); i++)
            content[i] = static_cast<uint8_t>(i * 7);
        FILE *f = tmpfile();
        ASSERT_NE(nullptr, f);
        fwrite(content.data(), 1, content.size(), f);
        // Skips three bytes: for size 4097 the file holds 4100 bytes and the last 4097 are hashed.
        // The seek is also what C requires between writing to a stream and reading from it.
        fseek(f, 3, SEEK_SET);
        Buffer fromFile(e.digest_file(f, kSha512));
        fclose(f);
        Buffer tail = buf(Bytes(content.begin() + 3, content.end()));
        EXPECT_EQ(hex(Buffer(e.digest_data(tail.get(), nullptr, kSha512)).get()), hex(fromFile.get())) << size;
    }
    digest unknown = kSha256;
    // The size and the other fields remain those of SHA-256, so the null result below shows that
    // the identifier decides.
    unknown.digest_id = 9;
    Buffer data = buf(std::string("x"));
    EXPECT_EQ(nullptr, Buffer(e.digest_data(data.get(), nullptr, unknown)));
}

// Two independent key pairs on the default curve, made anew for each test. The engine reference
// must stay declared first because both initialisers use it.
class EcKeys : public testing::Test {
protected:
    const crypto_engine &e = engine();
    EcKey a{e.ec_rand_keypair(e.default_curve)};
    EcKey b{e.ec_rand_keypair(e.default_curve)};
};

TEST_F(EcKeys, GeneratedKeyForms)
{
    ASSERT_NE(nullptr, a);
    // One curve byte, one point-form byte and two coordinates of 66 bytes: 1 + 1 + 132 = 134. A
    // 521-bit coordinate needs 66 bytes, and leading zeros are kept so that the length is fixed.
    EXPECT_EQ(134u, a->pub_data->length);
    EXPECT_EQ(0x00, a->pub_data->bytes[0]);
    // 0x04 marks an uncompressed point, with x and then y after it.
    EXPECT_EQ(0x04, a->pub_data->bytes[1]);
    ASSERT_NE(nullptr, a->pri_data);
    // 0x30 is the DER tag of a SEQUENCE, which opens the private form; unlike the public form, it
    // has no curve byte in front.
    EXPECT_EQ(0x30, a->pri_data->bytes[0]);

    EcKey pub(e.ec_key_import(a->pub_data, false));
    ASSERT_NE(nullptr, pub);
    EXPECT_EQ(nullptr, pub->pri_data);
    EXPECT_EQ(bytes(a->pub_data), bytes(pub->pub_data));
    EcKey pri(e.ec_key_import(a->pri_data, true));
    ASSERT_NE(nullptr, pri);
    // Importing the private form also fills in the public half, and both halves come back with the
    // same bytes.
    EXPECT_EQ(bytes(a->pub_data), bytes(pri->pub_data));
    EXPECT_EQ(bytes(a->pri_data), bytes(pri->pri_data));
    ec_curve other = e.default_curve;
    other.identifier = 1;
    EXPECT_EQ(nullptr, EcKey(e.ec_rand_keypair(other)));
}

// The private form is written without OpenSSL's encoder: it must be the
// very bytes the encoder writes for the same key, scalars with a leading
// zero byte included (about half of all P-521 keys).
TEST_F(EcKeys, GeneratedPrivateFormIsTheEncodersForm)
{
    // With about half of the keys having a leading zero byte, 32 rounds miss that case with a
    // chance near 2^-32.
    for (int i = 0; i < 32; ++i) {
        EcKey key(e.ec_rand_keypair(e.default_curve));
        ASSERT_NE(nullptr, key);
        // d2i_PrivateKey moves the pointer it is given past what it read, so it gets a local one
        // and the key's own buffer pointer stays put.
        const unsigned char *p = key->pri_data->bytes;
        EVP_PKEY *pkey = d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, static_cast<long>(key->pri_data->length));
        ASSERT_NE(nullptr, pkey);
        unsigned char *der = nullptr;
        // With der null, i2d_PrivateKey allocates the output itself, which is why OPENSSL_free has
        // to release it.
        const int len = i2d_PrivateKey(pkey, &der);
        ASSERT_GT(len, 0);
        EXPECT_EQ(Bytes(der, der + len), bytes(key->pri_data)) << "key " << i;
        OPENSSL_free(der);
        EVP_PKEY_free(pkey);
    }
}

// Gives a well-formed private key on another curve, so that its refusal must come from the curve
// and not from broken DER.
Bytes p256PrivateDer()
{
    EVP_PKEY *pkey = EVP_EC_gen("P-256");
    unsigned char *der = nullptr;
    int len = i2d_PrivateKey(pkey, &der);
    Bytes out(der, der + len);
    OPENSSL_free(der);
    EVP_PKEY_free(pkey);
    return out;
}

TEST_F(EcKeys, ImportRefusesMalformedKeys)
{
    Bytes good = bytes(a->pub_data);
    Bytes wrongId = good;
    wrongId[0] = 1;
    Bytes offCurve = good;
    // For a given x the curve has at most two y values, y and p - y. Flipping the lowest bit of y
    // gives a neighbour that is practically certain to be neither.
    offCurve.back() ^= 1;
    Bytes truncated(good.begin(), good.end() - 1);
    Bytes p256Point = fromHex("006b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c2964fe342e2fe1a7f9b8ee7eb4a7c"
                              "0f9e162bce33576b315ececbb6406837bf51f5");
    // Puts the uncompressed marker after the curve byte. The point is valid on P-256 but is
    // labelled as the default curve, so the label must not be believed without checking the point.
    p256Point.insert(p256Point.begin() + 1, 0x04);
    for (const Bytes &bad : {wrongId, offCurve, truncated, p256Point, Bytes{0x00}, Bytes{0x00, 0x00}}) {
        Buffer in = buf(bad);
        EXPECT_EQ(nullptr, EcKey(e.ec_key_import(in.get(), false))) << hex(bad).substr(0, 16);
    }
    // A complete key followed by one spare byte. Accepting it would give the same key a second
    // byte form.
    Bytes trailing = concat({bytes(a->pri_data), {0x00}});
    Bytes garbage = bytes(a->pri_data);
    garbage[garbage.size() / 2] ^= 0xff;
    for (const Bytes &bad : {trailing, p256PrivateDer(), Bytes(garbage.begin(), garbage.begin() + 20)}) {
        Buffer in = buf(bad);
        EXPECT_EQ(nullptr, EcKey(e.ec_key_import(in.get(), true)));
    }
}

// A public key in the uncompressed form keeps its bytes; any other form
// OpenSSL reads gives the same key in that form, and a coordinate written
// as itself plus the field's prime (the same point mod p) is refused, so
// one key never has two byte forms.
TEST_F(EcKeys, PublicFormsGiveTheSameKey)
{
    Buffer data = buf(std::string("signed data"));
    EcdsaResult sig(e.ec_sign(a.get(), data.get(), kSha512));
    ASSERT_NE(nullptr, sig);
    EcKey kept(e.ec_key_import(a->pub_data, false));
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(bytes(a->pub_data), bytes(kept->pub_data));
    EXPECT_TRUE(e.ec_verify(sig.get(), kept.get(), data.get()));
    EXPECT_EQ(hex(Buffer(e.gen_shared_secret(b.get(), a.get())).get()),
              hex(Buffer(e.gen_shared_secret(b.get(), kept.get())).get()));

    // The compressed form of the same point.
    const Bytes point = bytes(a->pub_data);
    // Curve byte, then 0x02 for an even y or 0x03 for an odd one, then x alone: 1 + 1 + 66 = 68
    // bytes. Import has to work out y from these.
    Bytes compressed{0x00, static_cast<uint8_t>(0x02 | (point.back() & 1))};
    compressed.insert(compressed.end(), point.begin() + 2, point.begin() + 2 + 66);
    EcKey fromCompressed(e.ec_key_import(buf(compressed).get(), false));
    ASSERT_NE(nullptr, fromCompressed);
    EXPECT_EQ(bytes(a->pub_data), bytes(fromCompressed->pub_data));
    EXPECT_TRUE(e.ec_verify(sig.get(), fromCompressed.get(), data.get()));

    // x + p in place of x: 66 bytes hold it, the curve equation mod p holds.
    Bytes unreduced = point;
    // The P-521 prime 2^521 - 1 as 66 big-endian bytes: 0x01 and then 65 bytes of 0xff.
    const Bytes prime = concat({{0x01}, Bytes(65, 0xff)});
    unsigned carry = 0;
    // Adds the prime to x from the last byte to the first. Index 2 skips the curve byte and the
    // 0x04. For example, 0x10 + 0xff = 0x10f stores 0x0f and carries 1.
    for (int i = 65; i >= 0; --i) {
        const unsigned sum = unreduced[2 + i] + prime[i] + carry;
        unreduced[2 + i] = static_cast<uint8_t>(sum);
        carry = sum >> 8;
    }
    // x + p is below 2^522 and the field holds 528 bits, so nothing may be carried out. A carry
    // would mean that the bytes are not x + p and the refusal below would prove nothing.
    ASSERT_EQ(0u, carry);
    EXPECT_EQ(nullptr, EcKey(e.ec_key_import(buf(unreduced).get(), false)));
}

TEST_F(EcKeys, SignaturesCarryTheirDigest)
{
    Buffer data = buf(std::string("signed data"));
    for (const digest &d : {kSha256, kSha512}) {
        EcdsaResult sig(e.ec_sign(a.get(), data.get(), d));
        ASSERT_NE(nullptr, sig);
        // The result records the digest used for signing, which is why ec_verify takes no digest
        // argument.
        EXPECT_EQ(d.digest_id, sig->digest.digest_id);
        EcKey pub(e.ec_key_import(a->pub_data, false));
        EXPECT_TRUE(e.ec_verify(sig.get(), pub.get(), data.get()));
        EXPECT_FALSE(e.ec_verify(sig.get(), b.get(), data.get()));
        // One letter changed to upper case, which is a single bit of the message.
        Buffer other = buf(std::string("signed datA"));
        EXPECT_FALSE(e.ec_verify(sig.get(), a.get(), other.get()));
        Buffer form(ecdsa_result_serialize(sig.get()));
        // The serialized length is the same for both digests and does not vary with the random
        // signature values.
        EXPECT_EQ(143u, form->length);
        EcdsaResult back(ecdsa_result_from_buffer(form.get()));
        EXPECT_TRUE(e.ec_verify(back.get(), a.get(), data.get()));
    }
    EcKey pub(e.ec_key_import(a->pub_data, false));
    // A key imported from its public form has no private half, so signing must fail with null.
    EXPECT_EQ(nullptr, EcdsaResult(e.ec_sign(pub.get(), data.get(), kSha512)));
}

TEST_F(EcKeys, SharedSecretAgrees)
{
    Buffer ab(e.gen_shared_secret(a.get(), b.get()));
    Buffer ba(e.gen_shared_secret(b.get(), a.get()));
    ASSERT_NE(nullptr, ab);
    // The secret is as wide as a field element. A leading zero byte is kept, otherwise the two
    // sides could disagree on the length now and then.
    EXPECT_EQ(66u, ab->length);
    EXPECT_EQ(hex(ab.get()), hex(ba.get()));
    EcKey pub(e.ec_key_import(b->pub_data, false));
    // The first key must hold a private half; for the second, the peer, the public half is enough.
    EXPECT_EQ(nullptr, Buffer(e.gen_shared_secret(pub.get(), a.get())));
}

// The private form this library writes is read on a path of its own; the
// other forms OpenSSL reads give the same key.
TEST_F(EcKeys, PrivateFormsGiveTheSameKey)
{
    Buffer data = buf(std::string("signed data"));
    // The same key written without its public point.
    EVP_PKEY *pkey = nullptr;
    {
        const unsigned char *p = a->pri_data->bytes;
        pkey = d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, static_cast<long>(a->pri_data->length));
    }
    ASSERT_NE(nullptr, pkey);
    // Tells OpenSSL's encoder to leave out the optional public point, so import has to compute it
    // from the scalar.
    ASSERT_EQ(1, EVP_PKEY_set_int_param(pkey, OSSL_PKEY_PARAM_EC_INCLUDE_PUBLIC, 0));
    unsigned char *der = nullptr;
    const int len = i2d_PrivateKey(pkey, &der);
    Bytes noPublic(der, der + len);
    OPENSSL_free(der);
    EVP_PKEY_free(pkey);
    // Proves that the point really is missing. The loop also relies on the two forms differing in
    // size to tell which one it has.
    ASSERT_LT(noPublic.size(), a->pri_data->length);
    for (const Bytes &form : {bytes(a->pri_data), noPublic}) {
        Buffer in = buf(form);
        EcKey key(e.ec_key_import(in.get(), true));
        ASSERT_NE(nullptr, key) << form.size();
        EXPECT_EQ(bytes(a->pub_data), bytes(key->pub_data));
        if (form.size() == a->pri_data->length) {
            EXPECT_EQ(bytes(a->pri_data), bytes(key->pri_data)) << "the written form keeps its bytes";
        }
        EcdsaResult sig(e.ec_sign(key.get(), data.get(), kSha512));
        EXPECT_TRUE(e.ec_verify(sig.get(), a.get(), data.get()));
        // Signing and key agreement are both tried with the imported key, since a key could be
        // read well enough for one and not for the other.
        EXPECT_EQ(hex(Buffer(e.gen_shared_secret(a.get(), b.get())).get()),
                  hex(Buffer(e.gen_shared_secret(key.get(), b.get())).get()));
    }
    // The canonical layout with a scalar of zero or a point off the curve.
    Bytes zero = bytes(a->pri_data);
    // The scalar fills bytes 8 to 73: three bytes of SEQUENCE header, three of version and two of
    // OCTET STRING header come before its 66 bytes.
    std::fill(zero.begin() + 8, zero.begin() + 74, 0);
    Bytes offCurve = bytes(a->pri_data);
    // The public point ends this form, so the last byte belongs to y; the scalar stays valid and
    // no longer matches the point.
    offCurve.back() ^= 1;
    for (const Bytes &bad : {zero, offCurve}) {
        Buffer in = buf(bad);
        EXPECT_EQ(nullptr, EcKey(e.ec_key_import(in.get(), true)));
    }
}

// Keys keep their parsed form, but stay values: a key built from bytes is
// still checked before its first use, and a key whose bytes a caller
// replaces works with the new bytes.
TEST_F(EcKeys, ParsedFormFollowsTheBytes)
{
    Bytes offCurve = bytes(b->pub_data);
    offCurve.back() ^= 1;
    // Builds the key directly from bytes instead of through ec_key_import, so the off-curve point
    // is first caught when it is used. release() hands the buffer over to the key.
    EcKey forged(ec_key_create(e.default_curve, buf(offCurve).release(), nullptr));
    EXPECT_EQ(nullptr, Buffer(e.gen_shared_secret(a.get(), forged.get()))) << "the peer point is checked once, but checked";
    Buffer data = buf(std::string("data"));
    // The failed agreement must leave the caller's own key usable.
    EXPECT_NE(nullptr, EcdsaResult(e.ec_sign(a.get(), data.get(), kSha512)));

    EcKey changed(ec_key_copy(a.get()));
    // The private bytes are wiped before they are freed; the public ones need no wiping.
    buffer_destroy_zero(&changed->pri_data);
    buffer_destroy(&changed->pub_data);
    changed->pri_data = buffer_copy(b->pri_data);
    changed->pub_data = buffer_copy(b->pub_data);
    EcdsaResult sig(e.ec_sign(changed.get(), data.get(), kSha512));
    ASSERT_NE(nullptr, sig);
    // The signature must belong to b, whose bytes were put in, and not to a, from which the key
    // was copied.
    EXPECT_TRUE(e.ec_verify(sig.get(), b.get(), data.get()));
    EXPECT_FALSE(e.ec_verify(sig.get(), a.get(), data.get()));
    // Overwrites the public bytes without changing the buffer's address or length, so a parsed
    // form must be matched against the content. The key now has b's private half and a's public
    // half.
    buffer_modify_section(changed->pub_data, a->pub_data->bytes, 0, a->pub_data->length);
    EXPECT_FALSE(e.ec_verify(sig.get(), changed.get(), data.get())) << "rewritten in place";
    // Agreement uses the private half, which is still b's, so the secret equals the one between b
    // and a.
    EXPECT_EQ(hex(Buffer(e.gen_shared_secret(b.get(), a.get())).get()),
              hex(Buffer(e.gen_shared_secret(changed.get(), a.get())).get()));
}

// One HKDF case: the inputs, the output length in bytes and the expected output in hex. An empty
// salt or info stands for an absent one.
struct HkdfVector {
    Bytes ikm, salt, info;
    size_t length;
    const char *okm;
};

// Both ends are included: 0x00 to 0x0c gives 13 bytes. The int counter lets a range end at 0xff,
// where a uint8_t would wrap and loop forever.
Bytes range(int from, int to)
{
    Bytes out;
    for (int i = from; i <= to; i++)
        out.push_back(static_cast<uint8_t>(i));
    return out;
}

class Rfc5869 : public testing::TestWithParam<HkdfVector> {};

TEST_P(Rfc5869, Sha256Vectors)
{
    const HkdfVector &v = GetParam();
    Bytes out(v.length);
    // On success hkdf returns the output pointer it was given, and null on failure, so comparing
    // with out.data() checks both.
    ASSERT_EQ(out.data(), hkdf(kSha256, v.salt.empty() ? nullptr : v.salt.data(), v.salt.size(), v.ikm.data(),
                               v.ikm.size(), v.info.empty() ? nullptr : v.info.data(), v.info.size(), out.data(),
                               out.size()));
    EXPECT_EQ(v.okm, hex(out));
    digest d = kSha256;
    // hkdf_digest takes its output length from the digest's size field, so a copy is changed to 42
    // or 82 while the hash stays SHA-256.
    d.size = static_cast<uint8_t>(v.length);
    Buffer ikm = buf(v.ikm);
    Buffer salt = v.salt.empty() ? Buffer() : buf(v.salt);
    Buffer info = v.info.empty() ? Buffer() : buf(v.info);
    EXPECT_EQ(v.okm, hex(Buffer(hkdf_digest(ikm.get(), salt.get(), info.get(), d)).get()));
}

// The second vector asks for 82 bytes, three blocks of 32 with the last one cut short; the third
// has neither salt nor info.
INSTANTIATE_TEST_SUITE_P(
    Rfc, Rfc5869,
    testing::Values(
        HkdfVector{Bytes(22, 0x0b), range(0x00, 0x0c), range(0xf0, 0xf9), 42,
                   "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        HkdfVector{range(0x00, 0x4f), range(0x60, 0xaf), range(0xb0, 0xff), 82,
                   "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09"
                   "da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        HkdfVector{Bytes(22, 0x0b), {}, {}, 42,
                   "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"}));

TEST(Hkdf, Limits)
{
    Bytes ikm(16, 1);
    // One block more than HKDF's limit of 255, so the refusal of 8192 bytes comes from the limit
    // and not from a small buffer. 255 * 32 = 8160 is the largest accepted.
    Bytes out(256 * 32);
    EXPECT_EQ(nullptr, hkdf(kSha256, nullptr, 0, ikm.data(), ikm.size(), nullptr, 0, out.data(), 256 * 32));
    EXPECT_EQ(out.data(), hkdf(kSha256, nullptr, 0, ikm.data(), ikm.size(), nullptr, 0, out.data(), 255 * 32));
    EXPECT_EQ(nullptr, hkdf(kSha256, nullptr, 0, ikm.data(), ikm.size(), nullptr, 0, nullptr, 32));
    // Lengths whose block count wraps must fail, not succeed without writing.
    for (size_t huge : {SIZE_MAX, SIZE_MAX - 30, SIZE_MAX / 2 + 1}) {
        // For 32-byte blocks, rounding up by adding 31 turns SIZE_MAX - 30 into 0 blocks. With a
        // 64-bit size_t, SIZE_MAX / 2 + 1 is 2^58 blocks, which becomes 0 if cut to 32 bits.
        EXPECT_EQ(nullptr, hkdf(kSha256, nullptr, 0, ikm.data(), ikm.size(), nullptr, 0, out.data(), huge)) << huge;
        EXPECT_EQ(nullptr, hkdf(kSha512, nullptr, 0, ikm.data(), ikm.size(), nullptr, 0, out.data(), huge)) << huge;
    }

    Buffer key = buf(ikm);
    Buffer info1024 = buf(Bytes(1024, 2));
    Buffer info1025 = buf(Bytes(1025, 2));
    // hkdf_digest accepts up to 1024 bytes of info and refuses 1025, whereas a missing salt is
    // allowed and a missing key is not.
    EXPECT_NE(nullptr, Buffer(hkdf_digest(key.get(), nullptr, info1024.get(), kSha512)));
    EXPECT_EQ(nullptr, Buffer(hkdf_digest(key.get(), nullptr, info1025.get(), kSha512)));
    EXPECT_EQ(nullptr, Buffer(hkdf_digest(nullptr, nullptr, info1024.get(), kSha512)));
}

}  // namespace
