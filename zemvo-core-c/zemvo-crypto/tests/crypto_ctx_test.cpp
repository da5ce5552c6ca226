// Device information, root and storage keys, contexts and their generation
// and restore on other installations.
#include "support.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <set>

using namespace zt;

namespace {

// The buffer starts at the largest digest size and is cut to what was written, so SHA-256 returns
// 32 bytes and SHA-512 returns 64.
Bytes sha(const EVP_MD *md, const Bytes &data)
{
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr);
    out.resize(len);
    return out;
}

// A protobuf field written by hand: key byte, length, bytes.
Bytes field(uint8_t key, const Bytes &value)
{
    Bytes out{key};
    size_t n = value.size();
    // Protobuf lengths are varints: seven bits a byte, lowest first, with the top bit set while
    // more follow. A length of 33 is the single byte 0x21, while 200 becomes 0xc8 0x01.
    while (n >= 0x80) {
        out.push_back(static_cast<uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<uint8_t>(n));
    return concat({out, value});
}

Bytes versionField(uint8_t version)
{
    // 0x08 is field 1 with a varint value. The version is written as one raw byte, which is a
    // complete varint only below 128.
    return {0x08, version};
}

// Shares one engine and one user identifier among the tests, so contexts made in a test differ by
// installation and generated keys, not by user.
class Contexts : public testing::Test {
protected:
    const crypto_engine &e = engine();
    Buffer user = buf(std::string("user-id-hash"));

    // The string stands for the machine. The system salt is derived from it alone, so two
    // different names are two installations with different local storage keys.
    DevInfo installation(const std::string &system)
    {
        Buffer id = buf(system);
        return DevInfo(dev_info_generate(&e, id.get()));
    }
};

TEST_F(Contexts, DevInfoDerivation)
{
    Buffer system = buf(std::string("S-1-5-21 machine"));
    DevInfo fresh(dev_info_generate(&e, system.get()));
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(64u, fresh->dev_salt->length);
    // Deriving again from the stored salt and the same system identifier must give the same ids,
    // or an installation would change its identity when its device information is rebuilt.
    DevInfo again(dev_info_derive(&e, fresh->dev_salt, system.get()));
    EXPECT_EQ(hex(fresh->msg_proto_id), hex(again->msg_proto_id));
    EXPECT_EQ(hex(fresh->srv_comm_id), hex(again->srv_comm_id));
    // Both ids are cut from a single SHA-512 over the system identifier followed by the device
    // salt. Joined, they must give all 64 bytes in order, so neither the input order nor the order
    // of the two parts can change unnoticed.
    Bytes h = sha(EVP_sha512(), concat({bytes(system.get()), bytes(fresh->dev_salt)}));
    EXPECT_EQ(hex(h), hex(concat({bytes(again->msg_proto_id), bytes(again->srv_comm_id)})));
    // The system salt does not depend on the device salt: it is plain SHA-256 of the system
    // identifier, so the local storage key can be derived again on the same machine.
    EXPECT_EQ(hex(sha(EVP_sha256(), bytes(system.get()))), hex(again->system_salt));
}

TEST_F(Contexts, StorageKeysPerInstallation)
{
    RootKeys root(root_keys_generate(&e));
    DevInfo a = installation("machine-a");
    DevInfo b = installation("machine-b");
    // The same root keys are used on two machines: the local keys must differ, as each mixes in
    // its own system salt, and the remote keys must agree, as they are copied from the root.
    StorageKeys onA(storage_keys_from_root(root.get(), &e, a.get()));
    StorageKeys onB(storage_keys_from_root(root.get(), &e, b.get()));
    EXPECT_NE(hex(onA->local->key_data), hex(onB->local->key_data));
    EXPECT_EQ(hex(onA->remote->key_data), hex(onB->remote->key_data));
    // Recomputes the local key outside the engine, with the root key's bytes first and the salt
    // second. A change of order or digest would lock out data already stored under the old key.
    EXPECT_EQ(hex(sha(EVP_sha256(), concat({bytes(root->node_storage_root->key_data), bytes(a->system_salt)}))),
              hex(onA->local->key_data));

    Buffer form(storage_keys_serialize(onA.get()));
    StorageKeys back(storage_keys_from_buffer(form.get()));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(hex(onA->local->key_data), hex(back->local->key_data));
}

TEST_F(Contexts, StoredKeyFormsAndVersions)
{
    // A serialised key is a type byte and 32 key bytes, 33 in all. The fields carrying it are 0x12
    // (field 2) and 0x1a (field 3), both length-delimited.
    Bytes key33 = concat({{0x00}, Bytes(32, 7)});
    // Only version 1 with both keys is accepted. The other rows, in order: version 0, version 2,
    // the second key missing, the version missing, a first key one byte short, and a message that
    // ends after the key byte of its version field.
    struct {
        Bytes message;
        bool ok;
    } storage[] = {
        {concat({versionField(1), field(0x12, key33), field(0x1a, key33)}), true},
        {concat({versionField(0), field(0x12, key33), field(0x1a, key33)}), false},
        {concat({versionField(2), field(0x12, key33), field(0x1a, key33)}), false},
        {concat({versionField(1), field(0x12, key33)}), false},
        {concat({field(0x12, key33), field(0x1a, key33)}), false},
        {concat({versionField(1), field(0x12, Bytes(key33.begin(), key33.end() - 1)), field(0x1a, key33)}), false},
        {{0x08}, false},
    };
    for (const auto &s : storage) {
        Buffer in = buf(s.message);
        EXPECT_EQ(s.ok, StorageKeys(storage_keys_from_buffer(in.get())) != nullptr) << hex(s.message);
    }

    // The root message has a private signing key as field 4 (0x22), and it must parse, so a real
    // one is generated instead of filler bytes.
    EcKey signing(e.ec_rand_keypair(e.default_curve));
    Bytes der = bytes(signing->pri_data);
    // Unlike storage keys, root keys are accepted with version 0 as well as 1. Refused are version
    // 2, a missing field 2, a missing signing key, and a signing key that has lost its last three
    // bytes.
    struct {
        Bytes message;
        bool ok;
    } roots[] = {
        {concat({versionField(1), field(0x12, key33), field(0x1a, key33), field(0x22, der)}), true},
        {concat({versionField(0), field(0x12, key33), field(0x1a, key33), field(0x22, der)}), true},
        {concat({versionField(2), field(0x12, key33), field(0x1a, key33), field(0x22, der)}), false},
        {concat({versionField(1), field(0x1a, key33), field(0x22, der)}), false},
        {concat({versionField(1), field(0x12, key33), field(0x1a, key33)}), false},
        {concat({versionField(1), field(0x12, key33), field(0x1a, key33), field(0x22, Bytes(der.begin(), der.end() - 3))}),
         false},
    };
    for (const auto &r : roots) {
        Buffer in = buf(r.message);
        // Four bytes of the message are enough to tell most rows apart on failure: the version
        // field, then the key byte and length of the next one. The full message would print a
        // private key.
        EXPECT_EQ(r.ok, RootKeys(root_keys_from_buffer(&e, in.get())) != nullptr) << hex(r.message).substr(0, 8);
    }
}

TEST_F(Contexts, HeaderKeyFollowsTheChain)
{
    DevInfo a = installation("machine-a");
    GenResult gen(crypto_ctx_gen(&e, a.get(), user.get()));
    ASSERT_NE(nullptr, gen);
    const crypto_ctx *ctx = gen->ctx;
    EXPECT_EQ(4, ctx->pkt_enc_version);
    EXPECT_EQ(IDENTITY_STATUS_VALID, ctx->id_chain->status);
    EXPECT_EQ(hex(user.get()), hex(ctx->id_chain->root->identifier));
    // The header key is SHA-256 over the root's identifier and then the node's, with no other
    // input, so contexts that have the same chain have the same header key.
    EXPECT_EQ(hex(sha(EVP_sha256(), concat({bytes(ctx->id_chain->root->identifier), bytes(ctx->id_chain->node->identifier)}))),
              hex(ctx->packet_header_key->key_data));

    Ctx copy(crypto_ctx_copy(ctx));
    EXPECT_EQ(hex(ctx->packet_header_key->key_data), hex(copy->packet_header_key->key_data));
    // Different pointers show that the copy has device information of its own, so each context can
    // be destroyed without harming the other.
    EXPECT_NE(ctx->dev_info, copy->dev_info);
    // This context is given no header key and has to work it out from the chain. It is handed
    // copies because the originals still belong to the generated context and to the test.
    Ctx other(crypto_ctx_create(&e, dev_info_copy(a.get()), identity_chain_copy(ctx->id_chain),
                                storage_keys_copy(ctx->storage_keys)));
    EXPECT_EQ(hex(ctx->packet_header_key->key_data), hex(other->packet_header_key->key_data));
}

TEST_F(Contexts, StorageEncryption)
{
    DevInfo a = installation("machine-a");
    GenResult gen(crypto_ctx_gen(&e, a.get(), user.get()));
    Buffer plain = buf(std::string("kept on this device"));
    // The place names the table, column and row of the value. Local sealing needs it and opening
    // must repeat it, while remote sealing takes no place.
    const seal_place place{"Zemvo_User", "userNameSec", "row-1"};
    CipherResult local(crypto_ctx_cipher_local(gen->ctx, plain.get(), &place));
    CipherResult remote(crypto_ctx_cipher_remote(gen->ctx, plain.get()));
    EXPECT_EQ(hex(plain.get()), hex(Buffer(crypto_ctx_decipher_local(gen->ctx, local.get(), &place)).get()));
    EXPECT_EQ(hex(plain.get()), hex(Buffer(crypto_ctx_decipher_remote(gen->ctx, remote.get())).get()));
    // A value sealed for one storage must not open through the other, in either direction.
    EXPECT_EQ(nullptr, Buffer(crypto_ctx_decipher_remote(gen->ctx, local.get())));
    EXPECT_EQ(nullptr, Buffer(crypto_ctx_decipher_local(gen->ctx, remote.get(), &place)));

    Keypair pair(crypto_ctx_ephemeral_keypair_gen(gen->ctx, 99));
    ASSERT_NE(nullptr, pair);
    EXPECT_EQ(99u, pair->identifier);
    // The pair is signed by the node's key, not the root's, so checking it against the root
    // identity has to fail.
    EXPECT_TRUE(ephemeral_keypair_verify(pair.get(), &e, gen->ctx->id_chain->node));
    EXPECT_FALSE(ephemeral_keypair_verify(pair.get(), &e, gen->ctx->id_chain->root));
}

// Each job of the local key has its own subkey, as python3-cryptography's
// HKDF computes it; local seals are made under the seal subkey, so the local
// key itself (or another job's subkey) opens none of them.
TEST_F(Contexts, LocalKeyJobsHaveSubkeysOfTheirOwn)
{
    DevInfo a = installation("machine-a");
    GenResult gen(crypto_ctx_gen(&e, a.get(), user.get()));
    const storage_keys *keys = gen->ctx->storage_keys;
    // The set starts with the local key itself, so the insert below also fails if a subkey equals
    // the key it came from, not just if two subkeys are the same.
    std::set<std::string> seen{hex(keys->local->key_data)};
    for (const char *purpose : {STORAGE_KEYS_LOCAL_DATABASE, STORAGE_KEYS_LOCAL_SEAL, STORAGE_KEYS_LOCAL_HASH}) {
        Buffer subkey(storage_keys_local_subkey(keys, purpose));
        ASSERT_NE(nullptr, subkey) << purpose;
        auto text = [](const std::string &t) { return hex(Bytes(t.begin(), t.end())); };
        // No salt is sent, which matches the empty salt used by storage_keys_local_subkey. The
        // info text is spelled out again here, so a change to it on our side makes the results
        // differ.
        Fields theirs = runPeer("crypto_peer.py", {{"op", "hkdf"},
                                                   {"hash", text("sha256")},
                                                   {"length", text("32")},
                                                   {"ikm", hex(keys->local->key_data)},
                                                   {"info", text(std::string("zemvo local ") + purpose + " v1")}});
        EXPECT_EQ(theirs["out"], hex(subkey.get())) << purpose << theirs["error"];
        EXPECT_TRUE(seen.insert(hex(subkey.get())).second) << purpose;
    }
    EXPECT_EQ(nullptr, Buffer(storage_keys_local_subkey(keys, "remote")));
    EXPECT_EQ(nullptr, Buffer(storage_keys_local_subkey(keys, nullptr)));

    Buffer plain = buf(std::string("a sealed column"));
    const seal_place place{"Zemvo_Account", "appID", "account"};
    // The right additional data is used in every attempt below, so a refusal can only be due to
    // the key.
    Buffer aad(seal_place_data(&place));
    CipherResult sealed(crypto_ctx_cipher_local(gen->ctx, plain.get(), &place));
    ASSERT_NE(nullptr, sealed);
    EXPECT_EQ(nullptr, Buffer(e.cipher_decrypt(sealed.get(), aad.get(), keys->local, true)));
    // Among the three subkeys, the seal one has to succeed. That case also shows that the place
    // data and the set-up are right, without which the refusals would prove little.
    for (const char *purpose : {STORAGE_KEYS_LOCAL_DATABASE, STORAGE_KEYS_LOCAL_HASH, STORAGE_KEYS_LOCAL_SEAL}) {
        CipherKey key(cipher_key_create(*cipher_find(CIPHER_ID_AES_256_GCM), storage_keys_local_subkey(keys, purpose)));
        Buffer opened(e.cipher_decrypt(sealed.get(), aad.get(), key.get(), true));
        EXPECT_EQ(std::string(purpose) == STORAGE_KEYS_LOCAL_SEAL, opened != nullptr) << purpose;
    }
}

// A local seal is bound to its table, column and row: python3-cryptography
// opens it under the seal subkey with the documented additional data, and
// the value opens nowhere else, nor without a complete place.
TEST_F(Contexts, LocalSealsOpenOnlyWhereTheyWereSealed)
{
    DevInfo a = installation("machine-a");
    GenResult gen(crypto_ctx_gen(&e, a.get(), user.get()));
    Buffer plain = buf(std::string("bound to one cell"));
    const seal_place place{"Zemvo_App", "pubKey", "3f9a"};
    CipherResult sealed(crypto_ctx_cipher_local(gen->ctx, plain.get(), &place));
    ASSERT_NE(nullptr, sealed);

    // A label, table, column and row are joined by single zero bytes, with none at the end. Each
    // zero is added as a character, since inside a literal it would end the string early. C
    // strings cannot contain a zero byte, so "ab" with "c" and "a" with "bc" give different data.
    const std::string ad = std::string("zemvo seal v2") + '\0' + "Zemvo_App" + '\0' + "pubKey" + '\0' + "3f9a";
    EXPECT_EQ(hex(Bytes(ad.begin(), ad.end())), hex(Buffer(seal_place_data(&place)).get()));
    // The peer gets the derived subkey, not the local key, and the data built by hand above, so it
    // checks the sealed form independently of seal_place_data.
    Buffer subkey(storage_keys_local_subkey(gen->ctx->storage_keys, STORAGE_KEYS_LOCAL_SEAL));
    Fields theirs = runPeer("crypto_peer.py", {{"op", "gcm_decrypt"},
                                               {"key", hex(subkey.get())},
                                               {"iv", hex(sealed->iv)},
                                               {"ct", hex(sealed->cipher_text)},
                                               {"tag", hex(sealed->auth_tag)},
                                               {"aad", hex(Bytes(ad.begin(), ad.end()))}});
    EXPECT_EQ("01", theirs["ok"]) << theirs["error"];
    EXPECT_EQ(hex(plain.get()), theirs["plain"]);

    struct Elsewhere {
        const char *what;
        seal_place place;
    };
    // Each entry changes just one part of the place. The last row name begins with the sealed one,
    // so a comparison by prefix would wrongly let it open.
    const Elsewhere elsewhere[] = {
        {"another table", {"Zemvo_User", "pubKey", "3f9a"}},
        {"another column", {"Zemvo_App", "pubKey2", "3f9a"}},
        {"another row", {"Zemvo_App", "pubKey", "3f9b"}},
        {"a row that extends this one", {"Zemvo_App", "pubKey", "3f9a0"}},
    };
    for (const Elsewhere &other : elsewhere)
        EXPECT_EQ(nullptr, Buffer(crypto_ctx_decipher_local(gen->ctx, sealed.get(), &other.place))) << other.what;

    // Both empty and null parts have to be refused, by the data builder as well as by sealing and
    // opening. If an empty part were let through, a value could be stored without being bound to a
    // full place.
    const seal_place incomplete[] = {{"", "pubKey", "3f9a"}, {"Zemvo_App", "", "3f9a"}, {"Zemvo_App", "pubKey", ""},
                                     {nullptr, "pubKey", "3f9a"}, {"Zemvo_App", "pubKey", nullptr}};
    for (const seal_place &p : incomplete) {
        EXPECT_EQ(nullptr, Buffer(seal_place_data(&p)));
        EXPECT_EQ(nullptr, CipherResult(crypto_ctx_cipher_local(gen->ctx, plain.get(), &p)));
        EXPECT_EQ(nullptr, Buffer(crypto_ctx_decipher_local(gen->ctx, sealed.get(), &p)));
    }
    EXPECT_EQ(nullptr, CipherResult(crypto_ctx_cipher_local(gen->ctx, plain.get(), nullptr)));
}

TEST_F(Contexts, RootKeysMoveToAnotherInstallation)
{
    DevInfo a = installation("machine-a");
    DevInfo b = installation("machine-b");
    GenResult original(crypto_ctx_gen(&e, a.get(), user.get()));
    // The exported root keys are opened with the recovery key of the same generation, so moving an
    // account takes both.
    Buffer exported(crypto_ctx_gen_result_export_root_keys(original.get()));
    ASSERT_NE(nullptr, exported);

    GenResult restored(crypto_ctx_gen_with_recovery(&e, b.get(), exported.get(), original->recovery_key, user.get()));
    ASSERT_NE(nullptr, restored);
    const crypto_ctx *was = original->ctx;
    const crypto_ctx *now = restored->ctx;
    // What belongs to the account moves along: the root signing key, the remote storage key and
    // the recovery key. What belongs to the installation does not: the local key follows the new
    // system salt, and the node gets a new signing key.
    EXPECT_EQ(hex(was->id_chain->root->sig_key->pub_data), hex(now->id_chain->root->sig_key->pub_data));
    EXPECT_EQ(hex(was->storage_keys->remote->key_data), hex(now->storage_keys->remote->key_data));
    EXPECT_NE(hex(was->storage_keys->local->key_data), hex(now->storage_keys->local->key_data));
    EXPECT_NE(hex(was->id_chain->node->sig_key->pub_data), hex(now->id_chain->node->sig_key->pub_data));
    EXPECT_EQ(hex(original->recovery_key->key_data), hex(restored->recovery_key->key_data));

    // What one device stored remotely, the other reads.
    Buffer plain = buf(std::string("contact backup"));
    CipherResult sealed(crypto_ctx_cipher_remote(was, plain.get()));
    EXPECT_EQ(hex(plain.get()), hex(Buffer(crypto_ctx_decipher_remote(now, sealed.get())).get()));

    // Same user and same machine, but a new generation, so its recovery key is a different one and
    // must not open the first export.
    GenResult another(crypto_ctx_gen(&e, b.get(), user.get()));
    EXPECT_NE(hex(another->recovery_key->key_data), hex(original->recovery_key->key_data));
    EXPECT_EQ(nullptr, GenResult(crypto_ctx_gen_with_recovery(&e, b.get(), exported.get(), another->recovery_key,
                                                              user.get())))
        << "the recovery key of another account";
    Bytes tampered = bytes(exported.get());
    // One changed bit in the last byte must make the whole restore fail instead of giving damaged
    // root keys.
    tampered.back() ^= 1;
    Buffer bad = buf(tampered);
    EXPECT_EQ(nullptr,
              GenResult(crypto_ctx_gen_with_recovery(&e, b.get(), bad.get(), original->recovery_key, user.get())));
}

TEST_F(Contexts, PassphraseOpensTheRecoveryKey)
{
    DevInfo a = installation("machine-a");
    GenResult original(crypto_ctx_gen(&e, a.get(), user.get()));
    Buffer exportedRoot(crypto_ctx_gen_result_export_root_keys(original.get()));

    // The recovery key protected by a passphrase: scrypt parameters, then
    // the serialised key sealed under the derived key.
    Buffer pass = buf(std::string("long recovery passphrase"));
    KdfResult derived(e.kdf_random(*kdf_algo_find(KDF_ID_SCRYPT_N17), pass.get()));
    // The derived hash is used directly as the key. It is copied because the key takes over its
    // buffer while derived still owns the original.
    CipherKey wrapKey(cipher_key_create(e.default_cipher, buffer_copy(derived->hash)));
    Buffer serialisedRecovery(cipher_key_serialize(original->recovery_key));
    CipherResult sealed(e.cipher_encrypt(serialisedRecovery.get(), nullptr, wrapKey.get(), nullptr));
    Buffer sealedForm(cipher_result_serialize(sealed.get()));
    // The layout is one byte for the derivation id, then the salt, then the serialised seal. The
    // id and salt have to be readable before the passphrase can be turned into a key.
    Buffer protectedKey = buf(concat({{KDF_ID_SCRYPT_N17}, bytes(derived->meta->salt), bytes(sealedForm.get())}));

    DevInfo b = installation("machine-b");
    // The recovery key itself is not passed: it has to come out of the protected form with the
    // passphrase, and then open the exported root keys.
    GenResult restored(crypto_ctx_gen_with_passphrase(&e, b.get(), protectedKey.get(), pass.get(), exportedRoot.get(),
                                                      user.get()));
    ASSERT_NE(nullptr, restored);
    EXPECT_EQ(hex(original->ctx->storage_keys->remote->key_data), hex(restored->ctx->storage_keys->remote->key_data));
    // Only the case of the last letter differs, which gives an entirely different derived key, so
    // the seal does not open and no context is returned.
    Buffer wrong = buf(std::string("long recovery passphrasE"));
    EXPECT_EQ(nullptr, GenResult(crypto_ctx_gen_with_passphrase(&e, b.get(), protectedKey.get(), wrong.get(),
                                                                exportedRoot.get(), user.get())));
}

TEST_F(Contexts, GenerationWithOwnSigningKey)
{
    DevInfo a = installation("machine-a");
    EcKey mine(e.ec_rand_keypair(e.default_curve));
    GenResult gen(crypto_ctx_gen_with_sig_key(&e, a.get(), mine.get(), user.get()));
    ASSERT_NE(nullptr, gen);
    // The given key has to be used as it is: its public half in the chain's root identity and its
    // private half in the root keys, so that a later export carries it.
    EXPECT_EQ(hex(mine->pub_data), hex(gen->ctx->id_chain->root->sig_key->pub_data));
    EXPECT_EQ(hex(mine->pri_data), hex(gen->root_keys->node_signature_root->pri_data));
    // A key without its private half cannot sign for the root, so generation has to refuse it. The
    // last check does the same for a missing user identifier.
    EcKey publicOnly(e.ec_key_import(mine->pub_data, false));
    EXPECT_EQ(nullptr, GenResult(crypto_ctx_gen_with_sig_key(&e, a.get(), publicOnly.get(), user.get())));
    EXPECT_EQ(nullptr, GenResult(crypto_ctx_gen(&e, a.get(), nullptr)));
}

}  // namespace
