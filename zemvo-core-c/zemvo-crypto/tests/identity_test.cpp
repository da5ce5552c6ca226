// Identities, chains, nodes, fingerprints and key exchanges.
#include "support.h"

#include <gtest/gtest.h>

using namespace zt;

namespace {

// The digest row is copied by value, so a test can take its own copy and change the size field, as
// the HKDF comparison further down does, while the library's table stays as it is.
const digest kSha512 = *digest_find(DIGEST_ID_SHA512);

class Identities : public testing::Test {
protected:
    const crypto_engine &e = engine();

    // Each call draws a fresh random key pair, so two roots with the same name still have
    // different keys. The name buffer is released because a successful create takes it over.
    Identity root(const std::string &name)
    {
        return Identity(identity_create(IDENTITY_TYPE_ROOT, buf(name).release(), e.ec_rand_keypair(e.default_curve),
                                        nullptr));
    }

    // The root placed in the chain and the root that signs the node are separate arguments.
    // Passing the same one twice gives a chain that verifies; passing two different ones gives a
    // well-formed chain whose node signature does not match its root. The root is copied because
    // the chain owns both of its parts.
    Chain chainOf(const Identity &rootId, const Identity &signer)
    {
        Identity node(identity_make_node(&e, signer.get(), nullptr));
        return Chain(identity_chain_create(identity_copy(rootId.get()), node.release()));
    }
};

TEST_F(Identities, CreateChecksIdentifierLength)
{
    // 127 bytes is the longest identifier accepted here and 128 the first refused. The refused
    // calls get plain pointers, since a failed create leaves ownership with the caller; the last
    // call succeeds, so it releases both buffers.
    Buffer id127 = buf(Bytes(127, 1));
    Buffer id128 = buf(Bytes(128, 1));
    EcKey key(e.ec_rand_keypair(e.default_curve));
    EXPECT_EQ(nullptr, Identity(identity_create(IDENTITY_TYPE_ROOT, id128.get(), key.get(), nullptr)));
    EXPECT_EQ(nullptr, Identity(identity_create(IDENTITY_TYPE_ROOT, nullptr, key.get(), nullptr)));
    EXPECT_EQ(nullptr, Identity(identity_create(5, id127.get(), key.get(), nullptr)));
    Identity ok(identity_create(IDENTITY_TYPE_ROOT, id127.release(), key.release(), nullptr));
    EXPECT_NE(nullptr, ok);
}

TEST_F(Identities, MakeNodeNeedsARootWithPrivateKey)
{
    Identity r = root("user");
    Identity node(identity_make_node(&e, r.get(), nullptr));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(IDENTITY_TYPE_NODE, node->type);
    // Without a name the node gets an identifier of 32 bytes; with one, as below, it keeps exactly
    // the bytes given.
    EXPECT_EQ(32u, node->identifier->length);
    EXPECT_EQ(DIGEST_ID_SHA512, node->signature->digest.digest_id);
    // The node's signature covers its public key bytes and is checked with the root's key, which
    // is what ties the node to the root.
    EXPECT_TRUE(e.ec_verify(node->signature, r->sig_key, node->sig_key->pub_data));

    Buffer named = buf(std::string("device-1"));
    Identity namedNode(identity_make_node(&e, r.get(), named.get()));
    EXPECT_EQ(bytes(named.get()), bytes(namedNode->identifier));

    // The private key is wiped from a copy, so the failure comes from the missing key alone and
    // the original root stays able to sign.
    Identity publicRoot(identity_copy(r.get()));
    buffer_destroy_zero(&publicRoot->sig_key->pri_data);
    EXPECT_EQ(nullptr, Identity(identity_make_node(&e, publicRoot.get(), nullptr)));
    EXPECT_EQ(nullptr, Identity(identity_make_node(&e, node.get(), nullptr))) << "a node is no root";
}

TEST_F(Identities, ChainValidationIsCachedByDigest)
{
    Identity r = root("user");
    Chain good = chainOf(r, r);
    EXPECT_EQ(IDENTITY_STATUS_UNKNOWN, good->status);
    EXPECT_TRUE(identity_chain_validate(good.get(), &e));
    EXPECT_EQ(IDENTITY_STATUS_VALID, good->status);
    ASSERT_NE(nullptr, good->validation_digest);
    EXPECT_EQ(64u, good->validation_digest->length);

    // With the signature broken behind the digest's back, the cache still
    // answers: proof that no second verification ran.
    Chain cached(identity_chain_copy(good.get()));
    EXPECT_EQ(IDENTITY_STATUS_VALID, cached->status);
    // The engine is a struct of function pointers copied by value, so replacing one entry here
    // does not reach the shared engine that other tests use.
    crypto_engine noVerify = e;
    noVerify.ec_verify = [](const ecdsa_result *, const ec_key *, const buffer *) { return 0; };
    EXPECT_TRUE(identity_chain_validate(cached.get(), &noVerify));

    // A changed node key changes the digest: verified again, and refused.
    good->node->sig_key->pub_data->bytes[40] ^= 1;
    // The chain still carries the VALID status of the first call, so a false result shows that the
    // stored status counts only as long as the digest matches the current keys.
    EXPECT_FALSE(identity_chain_validate(good.get(), &e));
    EXPECT_EQ(IDENTITY_STATUS_INVALID, good->status);
}

TEST_F(Identities, ChainSignedByAnotherRootStaysInvalid)
{
    Identity r = root("user");
    Identity other = root("other");
    Chain bad = chainOf(r, other);
    EXPECT_FALSE(identity_chain_validate(bad.get(), &e));
    EXPECT_EQ(IDENTITY_STATUS_INVALID, bad->status);
    // A refusal is cached as well as a success. This engine accepts every signature, so a second
    // real check would turn the answer to true.
    crypto_engine mustNotVerify = e;
    mustNotVerify.ec_verify = [](const ecdsa_result *, const ec_key *, const buffer *) { return 1; };
    EXPECT_FALSE(identity_chain_validate(bad.get(), &mustNotVerify)) << "answered from the cached digest";
}

TEST_F(Identities, NodeVerifyNeedsASignedEphemeralKey)
{
    Device device = makeDevice("alice", "machine-a", 7);
    Node withKey = device.asNode();
    EXPECT_TRUE(node_verify(withKey.get(), &e));
    EXPECT_EQ(IDENTITY_STATUS_VALID, withKey->status);
    // The second call meets a node already marked valid and has to give the same answer.
    EXPECT_TRUE(node_verify(withKey.get(), &e));

    Node noKey = device.asNode();
    ephemeral_keypair_destroy(&noKey->ephemeral_keypair);
    EXPECT_FALSE(node_verify(noKey.get(), &e));
    EXPECT_EQ(IDENTITY_STATUS_INVALID, noKey->status);

    Node unsignedKey = device.asNode();
    ecdsa_result_destroy(&unsignedKey->ephemeral_keypair->key_signature);
    EXPECT_FALSE(node_verify(unsignedKey.get(), &e));

    // The stranger's key has the same id, 7, and is properly signed by its own node. Only the
    // signature check against this node's key can tell the two apart.
    Device stranger = makeDevice("mallory", "machine-m", 7);
    Node foreignKey = device.asNode();
    ephemeral_keypair_destroy(&foreignKey->ephemeral_keypair);
    foreignKey->ephemeral_keypair = ephemeral_keypair_copy(stranger.keypair.get());
    EXPECT_FALSE(node_verify(foreignKey.get(), &e)) << "signed by another node identity";

    // A cached valid node whose ephemeral key changes is checked again.
    withKey->ephemeral_keypair->ec_key->pub_data->bytes[50] ^= 1;
    EXPECT_FALSE(node_verify(withKey.get(), &e));
}

TEST_F(Identities, FingerprintsAreSymmetric)
{
    Identity a = root("alice");
    Identity b = root("bob");
    Fingerprint ab(identity_pair_fingerprint(a.get(), b.get(), &e));
    Fingerprint ba(identity_pair_fingerprint(b.get(), a.get(), &e));
    ASSERT_NE(nullptr, ab);
    EXPECT_EQ(64u, ab->data->length);
    EXPECT_EQ(hex(ab->data), hex(ba->data));
    EXPECT_EQ(nullptr, Fingerprint(identity_pair_fingerprint(a.get(), a.get(), &e)));

    // The fingerprint is recomputed by hand: SHA-512 over the identifier followed by the padded
    // public key, in that order. Swapping the two or using the unpadded key would change the
    // 64-byte result.
    Fingerprint fa(fingerprint_gen(&e, a->sig_key, a->identifier, FINGERPRINT_TYPE_SHA512));
    Buffer padded(ec_key_get_padded_public(a->sig_key));
    Buffer joined(buffer_concat(a->identifier, padded.get()));
    EXPECT_EQ(hex(Buffer(e.digest_data(joined.get(), nullptr, kSha512)).get()), hex(fa->data));
    EXPECT_EQ(nullptr, Fingerprint(fingerprint_gen(&e, a->sig_key, a->identifier, 1)));
}

class KeyExchange : public testing::Test {
protected:
    const crypto_engine &e = engine();
    const cipher kCtr = *cipher_find(CIPHER_ID_AES_256_CTR);

    KdfMeta hkdfMeta(int32_t id)
    {
        return KdfMeta(kdf_meta_create(*kdf_algo_find(id), nullptr, buf(std::string("context")).release()));
    }
};

TEST_F(KeyExchange, BothSidesDeriveTheSameKey)
{
    key_exchange_ctx *alice = key_exchange_ctx_create_random(&e, e.default_curve, kCtr);
    key_exchange_ctx *bob = key_exchange_ctx_create_random(&e, e.default_curve, kCtr);
    KdfMeta meta = hkdfMeta(KDF_ID_HKDF_SHA512);
    // The derived key takes its cipher and length from the context, not from the KDF row, so
    // HKDF-SHA512 is asked for the 32 bytes that AES-256 needs.
    CipherKey key(key_exchange_derive_key(alice, bob->local_key, meta.get()));
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(CIPHER_ID_AES_256_CTR, key->cipher.cipher_id);
    EXPECT_EQ(32u, key->key_data->length);

    // The expected key is built from the steps below the exchange: the raw shared secret, then
    // HKDF with no salt, the same info and an output size cut to 32.
    Buffer secret(e.gen_shared_secret(alice->local_key, bob->local_key));
    digest d = kSha512;
    d.size = 32;
    Buffer expected(hkdf_digest(secret.get(), nullptr, meta->info, d));
    EXPECT_EQ(hex(expected.get()), hex(key->key_data));

    Buffer plain = buf(Bytes(33, 0x42));
    CipherResult wrapped(key_exchange_encrypt(alice, plain.get(), bob->local_key, meta.get()));
    ASSERT_NE(nullptr, wrapped);
    Buffer form(cipher_result_serialize(wrapped.get()));
    // CTR adds neither padding nor a tag, so 33 plaintext bytes give 33 bytes of ciphertext and
    // the remaining 17 are the IV and framing.
    EXPECT_EQ(50u, form->length);
    EXPECT_EQ(hex(plain.get()), hex(Buffer(key_exchange_decrypt(bob, wrapped.get(), alice->local_key, meta.get())).get()));

    KdfMeta scrypt(kdf_meta_create(*kdf_algo_find(1), buf(Bytes(16, 1)).release(), nullptr));
    EXPECT_EQ(nullptr, CipherKey(key_exchange_derive_key(alice, bob->local_key, scrypt.get())));

    // This value was sealed with an unrelated key and the engine's default cipher instead of the
    // context's CTR. Opening it must give null, because CTR alone would turn a wrong key into
    // garbage without noticing.
    CipherKey gcmKey(e.cipher_key_random(e.default_cipher));
    CipherResult gcm(e.cipher_encrypt(plain.get(), nullptr, gcmKey.get(), nullptr));
    EXPECT_EQ(nullptr, Buffer(key_exchange_decrypt(bob, gcm.get(), alice->local_key, meta.get())));
    key_exchange_ctx_destroy(&alice);
    key_exchange_ctx_destroy(&bob);
    EXPECT_EQ(nullptr, alice);
}

}  // namespace
