/*
 * Prepares the receiving side of the message tests: it stores a sender as user and device, and
 * creates the receiver's own key pair with a recipient node for its public half. Stored secrets
 * are sealed for a place made of table, column and row, so the place used here must match the one
 * used when the value is read. storeSender continues into storeSenderDevice, and importNodeKey
 * supplies the key that publishKeyPair signs with.
 */
#include "SessionTestReceiver.h"

#include "SessionTestSender.h"

#include "ZemvoApp.h"
#include "ZemvoKeyPair.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <zemvocrypto/zemvocrypto.h>

using namespace ZemvoCore;

namespace SessionTest {

// Makes a deep copy, so the result stays valid after the buffer is destroyed; null gives an empty
// array.
QByteArray bytesOf(const buffer *b)
{
    return b ? QByteArray(reinterpret_cast<const char *>(b->bytes), int(b->length)) : QByteArray();
}

QByteArray sealWith(ZemvoSessionRef session, const char *table, const char *column, const QString &row,
                    const QByteArray &plain)
{
    // Kept in a named variable because the place holds just a pointer to these bytes; a temporary
    // would be gone before the core call reads them.
    const QByteArray rowText = row.toUtf8();
    const ZemvoSealPlace place{table, column, rowText.constData()};
    int32_t status = 0;
    CFDataRef in = cfDataFromByteArray(plain);
    QByteArray out = byteArrayFromCFData(activeSessionEncryptBytes(session, &place, in, &status), true);
    CFRelease(in);
    return out;
}

QByteArray openAccountValue(ZemvoSessionRef session, const char *column, const QByteArray &sealed)
{
    // Table and row are fixed, so only account columns can be opened here. The status is not
    // passed on to the caller.
    const ZemvoSealPlace place{"Zemvo_Account", column, ZEMVO_SEAL_ACCOUNT_ROW};
    int32_t status = 0;
    CFDataRef in = cfDataFromByteArray(sealed);
    QByteArray out = byteArrayFromCFData(activeSessionDecryptBytes(session, &place, in, &status), true);
    CFRelease(in);
    return out;
}

// Saves the sender as the receiver would know them, then adds their device. Null means that the
// record or the user could not be made, and nothing is saved in that case.
ZemvoUser *storeSender(ZemvoSessionRef self, const Sender &sender)
{
    int32_t status = 0;
    ZemvoContextRef ctx = activeSessionGetActiveContext(self, &status);
    const QByteArray rootPub = byteArrayFromCFData(sender.keys->rootPublicKey, false);
    CFStringRef name = cfStringFromQString(sender.account.userName);
    ZemvoUserStorage *record = nullptr;
    initZemvoUserStorageUserAlias(&record, name, nullptr, nullptr, nullptr, nullptr, ctx);
    if (record)
        record->signingKey = cfDataFromByteArray(
            sealWith(self, "Zemvo_User", "userSigningKey", qStringFromCFString(record->userIDHash, false), rootPub));
    ZemvoUser *user = record ? createUserFromStorage(record, false, false) : nullptr;
    ZemvoUserStorageFree(&record);
    CFRelease(name);
    if (!user)
        return nullptr;
    // Saved before the device is attached to it.
    user->Save();
    storeSenderDevice(self, user, sender);
    return user;
}

void storeSenderDevice(ZemvoSessionRef self, ZemvoUser *user, const Sender &sender)
{
    int32_t status = 0;
    ZemvoContextRef ctx = activeSessionGetActiveContext(self, &status);
    const QString appID = qStringFromCFString(sender.keys->appID, false);
    // The hash comes from the receiver's context, not the sender's. It is both the device's
    // identifier and the row for its three sealed values, so all of them must use this same text.
    const QString appHash = qStringFromCFString(zemvoContextLocalAppHash(ctx, sender.keys->appID), true);
    ZemvoApp *device = getZemvoApp(
        appHash, ZemvoSessionSeal::sealString(ZemvoApp::sealSite(appHash, QStringLiteral("appIDSec")), appID),
        sealWith(self, "Zemvo_App", "pubKey", appHash, byteArrayFromCFData(sender.keys->nodePublicKey, false)),
        QByteArray(), QByteArray(), QByteArray(), QByteArray(), QByteArray(),
        sealWith(self, "Zemvo_App", "ecSigningKeySig", appHash, byteArrayFromCFData(sender.keys->nodeSignature, false)),
        1, user, ZemvoApp::Active, appID, true);
    user->addApp(device, true);
}

// Opens the receiver's sealed node key and imports it from its DER form. The caller owns the
// result and has to destroy it.
ec_key *importNodeKey(ZemvoSessionRef self, const QByteArray &sealedNodeKey)
{
    const crypto_engine e = crypto_engine_get_default();
    const QByteArray nodeDer = openAccountValue(self, "ePrivateKey", sealedNodeKey);
    buffer *der = buffer_create_with_bytes(nodeDer.constData(), uint64_t(nodeDer.size()));
    ec_key *nodeKey = e.ec_key_import(der, true);
    // The buffer held a private key, hence the zeroing variant; publishKeyPair uses the plain one
    // for its signature bytes.
    buffer_destroy_zero(&der);
    return nodeKey;
}

// Creates a key pair, saves it with the private half sealed, and returns a node that offers the
// public half signed by the node key. The caller owns the node. If saved is given it tells whether
// the pair was stored; the node is built either way.
node *publishKeyPair(ZemvoSessionRef self, ec_key *nodeKey, const ZemvoDeviceKeys &keys, int keyId,
                     qint64 namedKeyId, bool *saved)
{
    const crypto_engine e = crypto_engine_get_default();
    ec_key *key = e.ec_rand_keypair(e.default_curve);
    // The signature covers the public half, tying the new key to the device's node key.
    ecdsa_result *sig = e.ec_sign(nodeKey, key->pub_data, *digest_find(DIGEST_ID_SHA512));
    buffer *sigBytes = ecdsa_result_serialize(sig);
    const QByteArray publicKey = bytesOf(key->pub_data);
    ZemvoKeyPair pair(false, 0, keyId,
                      sealWith(self, "Zemvo_KeyPair", "privateKey", QString::number(keyId), bytesOf(key->pri_data)),
                      publicKey, 1000);
    const bool stored = pair.Save();
    if (saved)
        *saved = stored;
    CFDataRef pub = cfDataFromByteArray(publicKey);
    CFDataRef signature = cfDataFromByteArray(bytesOf(sigBytes));
    int32_t status = 0;
    node *n = zemvoRecipientNodeCreate(keys.serverIDHash, keys.rootPublicKey, keys.appID, keys.nodePublicKey,
                                       keys.nodeSignature, keys.devID, namedKeyId ? namedKeyId : keyId, pub, signature,
                                       &status);
    CFRelease(pub);
    CFRelease(signature);
    buffer_destroy(&sigBytes);
    ecdsa_result_destroy(&sig);
    // The generated key can go now, because both halves were copied out above.
    ec_key_destroy(&key);
    return n;
}

} // namespace SessionTest
