// Signed-in devices for the message tests and benchmarks: each with its own
// core session, its published values and a few ephemeral keys, and the
// sender records it keeps for others.
#pragma once

#include "CoreAccountFixture.h"
#include "CoreTestSupport.h"

#include <zemvocrypto/zemvocrypto.h>

#include <string>
#include <vector>

namespace coretest {

inline const std::string kPassword = "correct horse battery";

// An ephemeral key pair as a device stores it (private key sealed) and
// publishes it (public key, the node key's signature).
struct Ephemeral {
    int64_t identifier = 0;
    ByteVector sealedPrivate, publicKey, signature;
};

inline ByteVector vectorOf(const buffer *b)
{
    return b ? ByteVector(b->bytes, b->bytes + b->length) : ByteVector();
}

// One signed-in device with a few published ephemeral keys.
struct Device {
    TestAccount account;
    ZemvoSessionRef session = nullptr;
    ZemvoDeviceKeys *keys = nullptr;
    std::vector<Ephemeral> ephemeral;

    explicit Device(TestAccount a) : account(std::move(a))
    {
        int32_t status = 0;
        session = openWithStorageKeys(account, &status);
        EXPECT_EQ(1, status);
        keys = activeSessionGetDeviceKeys(session, &status);
        EXPECT_EQ(1, status);
        for (int64_t id = 11; id <= 13; ++id)
            ephemeral.push_back(makeEphemeral(id));
    }
    ~Device()
    {
        freeZemvoDeviceKeys(&keys);
        logoutActiveSession(session);
    }

    Ephemeral makeEphemeral(int64_t id) const
    {
        const crypto_engine e = crypto_engine_get_default();
        Releaser r;
        int32_t status = 0;
        const ZemvoSealPlace nodePlace{"Zemvo_Account", "ePrivateKey", ZEMVO_SEAL_ACCOUNT_ROW};
        ByteVector nodeDer =
            bytes(r(activeSessionDecryptBytes(session, &nodePlace, r(cfData(account.sealedNodeKey)), &status)));
        buffer *der = buffer_create_with_bytes(nodeDer.data(), nodeDer.size());
        ec_key *nodeKey = e.ec_key_import(der, true);
        buffer_destroy_zero(&der);
        ec_key *key = e.ec_rand_keypair(e.default_curve);
        ecdsa_result *sig = e.ec_sign(nodeKey, key->pub_data, *digest_find(DIGEST_ID_SHA512));
        buffer *sigBytes = ecdsa_result_serialize(sig);
        Ephemeral out;
        out.identifier = id;
        out.publicKey = vectorOf(key->pub_data);
        out.signature = vectorOf(sigBytes);
        const std::string row = std::to_string(id);
        const ZemvoSealPlace keyPlace{"Zemvo_KeyPair", "privateKey", row.c_str()};
        out.sealedPrivate =
            bytes(r(activeSessionEncryptBytes(session, &keyPlace, r(cfData(vectorOf(key->pri_data))), &status)));
        buffer_destroy(&sigBytes);
        ecdsa_result_destroy(&sig);
        ec_key_destroy(&key);
        ec_key_destroy(&nodeKey);
        return out;
    }

    // The node others encrypt to, with this device's i-th ephemeral key.
    node *published(int i = 0, const Device *other = nullptr, int signatureOf = -1) const
    {
        const Ephemeral &entry = ephemeral[i];
        Releaser r;
        int32_t status = 0;
        const ZemvoDeviceKeys *k = other ? other->keys : keys;
        return zemvoRecipientNodeCreate(k->serverIDHash, k->rootPublicKey, keys->appID, keys->nodePublicKey,
                                        keys->nodeSignature, keys->devID, entry.identifier, r(cfData(entry.publicKey)),
                                        r(cfData(ephemeral[signatureOf < 0 ? i : signatureOf].signature)), &status);
    }

    // The sender's user record and device value as this device stores them.
    ZemvoUserStorage *userRecord(const Device &sender) const
    {
        Releaser r;
        int32_t status = 0;
        ZemvoContextRef ctx = activeSessionGetActiveContext(session, &status);
        ZemvoUserStorage *user = nullptr;
        initZemvoUserStorageUserAlias(&user, r(cfString(sender.account.userName)), nullptr, nullptr, nullptr, nullptr,
                                      ctx);
        const std::string row = text(user->userIDHash);
        const ZemvoSealPlace keyPlace{"Zemvo_User", "userSigningKey", row.c_str()};
        user->signingKey = activeSessionEncryptBytes(session, &keyPlace, sender.keys->rootPublicKey, &status);
        return user;
    }
    ZemvoAppStorage *appRecord(const Device &sender) const
    {
        Releaser r;
        int32_t status = 0;
        ZemvoContextRef ctx = activeSessionGetActiveContext(session, &status);
        CFStringRef appHash = r(zemvoContextLocalAppHash(ctx, sender.keys->appID));
        const std::string row = text(appHash);
        const ZemvoSealPlace idPlace{"Zemvo_App", "appIDSec", row.c_str()};
        const ZemvoSealPlace keyPlace{"Zemvo_App", "pubKey", row.c_str()};
        const ZemvoSealPlace sigPlace{"Zemvo_App", "ecSigningKeySig", row.c_str()};
        CFDataRef appIdSec = r(activeSessionEncryptString(session, &idPlace, sender.keys->appID, &status));
        CFDataRef pubKey = r(activeSessionEncryptBytes(session, &keyPlace, sender.keys->nodePublicKey, &status));
        CFDataRef sig = r(activeSessionEncryptBytes(session, &sigPlace, sender.keys->nodeSignature, &status));
        return initZemvoApp(ctx, appIdSec, appHash, pubKey, nullptr, sig, nullptr, nullptr, nullptr, nullptr);
    }

    // Opens a decode context for msgId as a message from `sender`'s device,
    // with its records sealed afresh.
    int32_t open(const std::string &msgId, const Device &sender, CFDataRef packet, const Device *claimedUser = nullptr,
                 CFDataRef bodyKey = nullptr) const
    {
        ZemvoUserStorage *user = userRecord(claimedUser ? *claimedUser : sender);
        ZemvoAppStorage *app = appRecord(sender);
        const int32_t status = openWith(msgId, user, app, packet, bodyKey);
        freeZemvoAppStorage(&app);
        ZemvoUserStorageFree(&user);
        return status;
    }

    // Opens a decode context for msgId with the given sender records, as
    // the client opens every message of a device with the values it stored
    // once; a given signing key stands for the record's (a room's key).
    int32_t openWith(const std::string &msgId, ZemvoUserStorage *user, ZemvoAppStorage *app, CFDataRef packet,
                     CFDataRef bodyKey = nullptr, CFDataRef signingKey = nullptr) const
    {
        Releaser r;
        ZemvoInboxMetaStorage *meta = nullptr;
        initZemvoInboxMetaStorage(nullptr, r(cfString(msgId)), nullptr, r(numberFromLong(1)), r(numberFromLong(0)),
                                  r(cfString("1000")), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  bodyKey, nullptr, &meta);
        const int32_t status = activeSessionOpenDecodeCtx(session, meta, user, app, packet, signingKey);
        opened.push_back(msgId);
        freeInboxMetaStorage(&meta);
        return status;
    }

    int64_t keyId(const std::string &msgId) const
    {
        Releaser r;
        int32_t status = 0;
        return intFromNumber(r(activeSessionDecodeCtxGetKeyID(session, r(cfString(msgId)), &status)));
    }

    // The private key of the ephemeral key with that id, as stored.
    CFDataRef privateKey(int64_t id) const
    {
        for (const Ephemeral &e : ephemeral) {
            if (e.identifier == id)
                return held(cfData(e.sealedPrivate));
        }
        return nullptr;
    }
    CFDataRef held(CFDataRef d) const
    {
        return m_held(d);
    }
    mutable Releaser m_held;
    mutable std::vector<std::string> opened;

    void closeAll() const
    {
        Releaser r;
        for (const std::string &id : opened)
            activeSessionCloseDecodeCtx(session, r(cfString(id)));
        opened.clear();
    }
};

}
