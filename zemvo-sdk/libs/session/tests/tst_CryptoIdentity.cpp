// The Qt crypto layer over real generated identities: device records,
// generation and restore, storage-key encryption (and its refusals), keyed
// digests and fingerprints of fixed identities.
#include "CryptoIdentity.h"
#include "IdentityGeneration.h"
#include "StorageKeySet.h"
#include "ZemvoByteArrayCrypto.h"
#include "ZemvoIdentityCrypto.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoCoreAccount.h>

#include <QCryptographicHash>
#include <QtTest>

namespace {

// Two fixed P-521 public keys (identifier byte, uncompressed point) and the
// fingerprint of alice with the first and bob with the second, computed
// independently with Python's hashlib from the published formula.
const QByteArray kAlicePublic = QByteArray::fromHex(
    "0004004257ddfb6a9e863d221471c6533c468c97e6b0197f5cc2362c2ac49444a29bf28edd23eb2cdc3de7679d9cdddd518a8aac4d3dc"
    "e47db27117005a8aeecf1abdae30187f424165818320e6bc8cbe8c3c5d7d09b5505134f58640bf86767727875668b8b798406e753e1"
    "62962758d512c9ae2eaafc0d243e6b7b5f0bbe0a690af3ba24ac");
const QByteArray kBobPublic = QByteArray::fromHex(
    "00040071e39e1a544e86e7101af2aa3c2fa7aae80d79fd397749bd22706ae3ae7730df7098d6042073d4d4a570a34e31d5d7a03561ff70"
    "3b7fab6174bb1a73494d75c6b7019a571d01494dac2ce51ecb9d178d0ea9c021460f768d68a911fc8c326ec1b9bfb99ece8e4f491f1"
    "3d2ec8c3aee77baf4c6c67eed663be2b0d4e78179ff27de7dd2");
const QByteArray kFingerprint = QByteArray::fromHex(
    "045159b0416c420609c97f3176fed03564ffa5c9c2df7586fd34085d6f5bab76c327614095bfa25bf5ff2685f6cfbe8e2071673b6500"
    "a72c2578439dd6fb5692");

// Base 32 without padding characters: bytes enter `bits` from the right and leave five bits at a
// time, highest first. A 33-byte recovery key is 264 bits, so it becomes 52 full characters and a
// 53rd made from the last 4 bits.
QByteArray crockfordEncode(const QByteArray &bytes)
{
    static const char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    QByteArray out;
    quint32 bits = 0;
    int count = 0;
    for (char c : bytes) {
        // `bits` is not masked: at most 4 bits are left over from the byte before, so 12 at most
        // are in use, and the older ones fall off the top or are cut by `& 31`.
        bits = bits << 8 | static_cast<quint8>(c);
        count += 8;
        while (count >= 5) {
            count -= 5;
            out.append(alphabet[(bits >> count) & 31]);
        }
    }
    // The 1 to 4 remaining bits are filled up with zeros on the right. The single byte 0xFF gives
    // 11111 and then 111, which becomes 11100: "ZW".
    if (count > 0)
        out.append(alphabet[(bits << (5 - count)) & 31]);
    return out;
}

// A salt of one repeated character, as long as the salt a device record makes for itself, so that
// records can be rebuilt with equal results.
QByteArray fixedSalt(char fill)
{
    return QByteArray(64, fill);
}

} // namespace

// Qt runs the slots in the order declared. The first case sets the device secret and leaves it set
// for the process, so it belongs ahead of the cases that use a record's `deviceKey`.
class tst_CryptoIdentity : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each case, when its locals are gone, so a CF object left unreleased fails that
    // case. A failed check returns early and skips the releases below it; a leak reported beside
    // another failure may be no more than its consequence.
    void cleanup() { QCOMPARE(ZCFGetLiveObjectCount(), 0L); }
    void deviceRecordIsDerivedFromSaltAndIdentifier();
    void generatedIdentityHasTheUsersRoot();
    void storageKeysSealAndRefuseChanges();
    void restoreOnAnotherInstallationSharesOnlyRemoteKey();
    void restoreWithPassphrase();
    void exportedStorageKeysOpenWithKeyAndDevice();
    void keyedDigestsAreKeyedPerIdentity();
    void fingerprintsOfFixedIdentities();
    void ephemeralKeyPairsAreSigned();
    void withoutIdentityOrSessionNothingIsSealed();
    void activeSessionSealsLikeTheIdentity();
};

void tst_CryptoIdentity::deviceRecordIsDerivedFromSaltAndIdentifier()
{
    // Without the device secret no cache key is derived at all.
    zemvoClearDeviceSecret();
    QVERIFY(DeviceRecord(QStringLiteral("1000:machine"), fixedSalt('s')).deviceKey.isEmpty());
    const QByteArray secretBytes(32, '\x42');
    CFDataRef secret = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(secretBytes.constData()), 32);
    QCOMPARE(zemvoSetDeviceSecret(secret), 1);
    CFRelease(secret);
    // Built separately from equal input: the derived ids must come out the same each time, or a
    // restart would give the device another identity.
    DeviceRecord a(QStringLiteral("1000:machine"), fixedSalt('s'));
    DeviceRecord b(QStringLiteral("1000:machine"), fixedSalt('s'));
    QVERIFY(a.isValid());
    QCOMPARE(a.msgProtoId, b.msgProtoId);
    // One 64-byte digest is cut in two: msgProtoId is its front part and srvCommId the rest, so
    // both change with the salt. systemSalt hashes the identifier alone and does not.
    QByteArray h = QCryptographicHash::hash(QByteArray("1000:machine") + fixedSalt('s'), QCryptographicHash::Sha512);
    QCOMPARE(a.msgProtoId + a.srvCommId, h);
    QCOMPARE(a.systemSalt, QCryptographicHash::hash("1000:machine", QCryptographicHash::Sha256));
    CFStringRef id = CFStringCreateWithCString(nullptr, "1000:machine", kCFStringEncodingUTF8);
    int32_t status = 0;
    // Compares the record's key with a direct derivation for the same identifier. The device
    // secret must stay the same between building `a` and this call.
    CFDataRef cacheKey = zemvoDeviceCacheKey(id, &status);
    QCOMPARE(a.deviceKey, QByteArray(reinterpret_cast<const char *>(CFDataGetBytePtr(cacheKey)), int(CFDataGetLength(cacheKey))));
    CFRelease(cacheKey);
    CFRelease(id);
    // An empty salt makes the record generate its own.
    DeviceRecord fresh(QStringLiteral("1000:machine"), QByteArray());
    QCOMPARE(fresh.devSalt.size(), 64);
    QVERIFY(fresh.devSalt != a.devSalt);
}

void tst_CryptoIdentity::generatedIdentityHasTheUsersRoot()
{
    DeviceRecord device(QStringLiteral("1000:machine"), fixedSalt('s'));
    auto generation = IdentityGeneration::generate(device, userIdHash(QStringLiteral("ann")));
    QVERIFY(generation->hasResult());
    QVERIFY(generation->identity && generation->identity->isValid());
    QCOMPARE(generation->identity->randomBytes.size(), 32);
    QCOMPARE(generation->identity->keys->rootIdentifier, userIdHash(QStringLiteral("ann")));
    QCOMPARE(generation->identity->keys->nodeIdentifier.size(), 64);
    QCOMPARE(generation->identity->keys->nodeKey->signatureData.size(), 143);
    QVERIFY(!generation->identity->keys->rootKey->privateKey.isEmpty());
    // restoreWithPassphrase copies exactly 33 bytes from this key, so it depends on this length.
    QCOMPARE(generation->exportRecoveryKey().size(), 33);
    QVERIFY(!generation->rootKeysData().isEmpty());
    // A null user hash still returns an object, one without result or identity. Callers therefore
    // have to ask hasResult() and cannot go by the pointer.
    auto none = IdentityGeneration::generate(device, QString());
    QVERIFY(!none->hasResult());
    QVERIFY(!none->identity);
}

void tst_CryptoIdentity::storageKeysSealAndRefuseChanges()
{
    DeviceRecord device(QStringLiteral("1000:machine"), fixedSalt('s'));
    auto generation = IdentityGeneration::generate(device, userIdHash(QStringLiteral("ann")));
    // Borrowed: `generation` owns the identity and has to outlive this pointer.
    const CryptoIdentity *id = generation->identity.get();
    const ZemvoSealSite site = ZemvoSealSite::account(QStringLiteral("appID"));
    // Empty input seals to empty output, so an empty result from sealing means either nothing to
    // seal or no keys to seal with.
    QVERIFY(encryptWithStorageKey(id, site, QByteArray()).isEmpty());
    QByteArray sealed = encryptStringWithStorageKey(id, site, QStringLiteral("node identifier"));
    QCOMPARE(decryptWithStorageKey(sealed, site, id), QByteArray("node identifier"));
    // Flips the lowest bit of one byte at a time over the whole value, so no position may go
    // unchecked when it is opened. The message of a failure is the offset of the byte that was
    // accepted.
    for (int i = 0; i < sealed.size(); ++i) {
        QByteArray altered = sealed;
        altered[i] = static_cast<char>(altered.at(i) ^ 1);
        QVERIFY2(decryptWithStorageKey(altered, site, id).isEmpty(), qPrintable(QString::number(i)));
    }
    // Another column of the row, or the same column of another row, does not open it.
    QVERIFY(decryptWithStorageKey(sealed, ZemvoSealSite::account(QStringLiteral("userName")), id).isEmpty());
    // Table and column stay the same here, so the row alone has to cause the refusal.
    QVERIFY(decryptWithStorageKey(sealed, ZemvoSealSite{site.table, site.column, QStringLiteral("2")}, id).isEmpty());
    // The remote key takes no site. What it sealed must not open with the storage key, so the two
    // kinds of value cannot stand in for each other.
    QByteArray remote = encryptWithRemoteKey(*id, "backup");
    QCOMPARE(decryptWithRemoteKey(*id, remote), QByteArray("backup"));
    QVERIFY(decryptWithStorageKey(remote, site, id).isEmpty());
}

// Restores ann's identity on a second device from the exported root keys and the recovery key as
// text. The root key and the remote key carry over; the node identifier and the storage key belong
// to the installation and differ.
void tst_CryptoIdentity::restoreOnAnotherInstallationSharesOnlyRemoteKey()
{
    DeviceRecord first(QStringLiteral("1000:machine-a"), fixedSalt('a'));
    auto original = IdentityGeneration::generate(first, userIdHash(QStringLiteral("ann")));
    QByteArray roots = original->exportRootKeys();
    // crockfordEncode writes capitals; lowering them checks that the restore also accepts small
    // letters.
    QByteArray recoveryText = crockfordEncode(original->exportRecoveryKey()).toLower();
    DeviceRecord second(QStringLiteral("1001:machine-b"), fixedSalt('b'));
    auto restored = IdentityGeneration::fromRecoveryKey(second, roots, QString::fromLatin1(recoveryText),
                                                        QStringLiteral("ann"));
    QVERIFY(restored->hasResult());
    const CryptoIdentity &a = *original->identity;
    const CryptoIdentity &b = *restored->identity;
    QCOMPARE(b.keys->rootKey->publicKey, a.keys->rootKey->publicKey);
    QVERIFY(b.keys->nodeIdentifier != a.keys->nodeIdentifier);
    QCOMPARE(decryptWithRemoteKey(b, encryptWithRemoteKey(a, "shared")), QByteArray("shared"));
    const ZemvoSealSite site = ZemvoSealSite::account(QStringLiteral("rootKeys"));
    // The site is the same on both sides, so the refusal comes from the differing storage keys.
    QVERIFY(decryptWithStorageKey(encryptWithStorageKey(&a, site, "local"), site, &b).isEmpty());
    QCOMPARE(restored->exportRecoveryKey(), original->exportRecoveryKey());

    // A well-formed recovery key of another identity: the refusal has to come from its not fitting
    // `roots`, not from text that cannot be read.
    auto other = IdentityGeneration::generate(first, userIdHash(QStringLiteral("bob")));
    QByteArray wrongText = crockfordEncode(other->exportRecoveryKey());
    auto refused = IdentityGeneration::fromRecoveryKey(second, roots, QString::fromLatin1(wrongText),
                                                       QStringLiteral("ann"));
    QVERIFY(!refused->hasResult());
}

void tst_CryptoIdentity::restoreWithPassphrase()
{
    DeviceRecord first(QStringLiteral("1000:machine-a"), fixedSalt('a'));
    auto original = IdentityGeneration::generate(first, userIdHash(QStringLiteral("ann")));
    // The exported key is a temporary that ends with this statement; CFDataCreate copies its bytes
    // before that.
    CFDataRef recovery = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(original->exportRecoveryKey().constData()), 33);
    CFStringRef pass = CFStringCreateWithCString(nullptr, "pass phrase", kCFStringEncodingUTF8);
    int32_t status = 0;
    CFDataRef protectedKey = zemvoProtectWithPassphrase(recovery, pass, 1, &status);
    QCOMPARE(status, 1);
    // A deep copy, needed because the CF object that holds the bytes is released next.
    QByteArray protectedBytes(reinterpret_cast<const char *>(CFDataGetBytePtr(protectedKey)),
                              static_cast<int>(CFDataGetLength(protectedKey)));
    for (CFTypeRef v : {CFTypeRef(recovery), CFTypeRef(pass), CFTypeRef(protectedKey)})
        CFRelease(v);
    DeviceRecord second(QStringLiteral("1001:machine-b"), fixedSalt('b'));
    auto restored = IdentityGeneration::fromPassphrase(second, original->exportRootKeys(), protectedBytes,
                                                       QStringLiteral("ann"), QStringLiteral("pass phrase"));
    QVERIFY(restored->hasResult());
    QCOMPARE(restored->identity->keys->rootKey->publicKey, original->identity->keys->rootKey->publicKey);
    // Roots and protected bytes are those that were just accepted. One changed letter in the
    // passphrase is the only difference, so it alone can cause the refusal.
    auto refused = IdentityGeneration::fromPassphrase(second, original->exportRootKeys(), protectedBytes,
                                                      QStringLiteral("ann"), QStringLiteral("pass phrasf"));
    QVERIFY(!refused->hasResult());
}

void tst_CryptoIdentity::exportedStorageKeysOpenWithKeyAndDevice()
{
    DeviceRecord device(QStringLiteral("1000:machine"), fixedSalt('s'));
    auto generation = IdentityGeneration::generate(device, userIdHash(QStringLiteral("ann")));
    auto exported = generation->identity->exportStorageKeys();
    QVERIFY(exported.has_value());
    // The export is sealed twice: the device key opens the outer layer, and the key handed out as
    // `second` opens the inner one. Both are needed, in this order.
    QByteArray inner = decryptWithCipherKey(exported->first, device.deviceKey);
    StorageKeySet keys(decryptWithCipherKey(inner, exported->second));
    QVERIFY(keys.isValid());
    // The stored local key has one byte in front of the key proper, which localKeyBytes() leaves
    // out; mid(1) skips it.
    QCOMPARE(keys.localKey.mid(1), generation->identity->localKeyBytes());
    // The salt is the same and the identifier differs: the device key follows the identifier, so
    // an equal salt does not help to open the export.
    DeviceRecord elsewhere(QStringLiteral("1001:other"), fixedSalt('s'));
    QVERIFY(decryptWithCipherKey(exported->first, elsewhere.deviceKey).isEmpty());
    QVERIFY(!StorageKeySet(QByteArray("not keys")).isValid());
}

void tst_CryptoIdentity::keyedDigestsAreKeyedPerIdentity()
{
    DeviceRecord device(QStringLiteral("1000:machine"), fixedSalt('s'));
    auto a = IdentityGeneration::generate(device, userIdHash(QStringLiteral("ann")));
    auto b = IdentityGeneration::generate(device, userIdHash(QStringLiteral("bob")));
    // 64 hex characters stand for a 32-byte digest. It repeats for the same identity and name, so
    // it can serve for lookups, but another identity gets a different one for the same name.
    QString first = keyedDigestHex(*a->identity, QStringLiteral("carol"));
    QCOMPARE(first.size(), 64);
    QCOMPARE(keyedDigestHex(*a->identity, QStringLiteral("carol")), first);
    QVERIFY(keyedDigestHex(*b->identity, QStringLiteral("carol")) != first);
    // A null text gives no digest at all, so missing names do not all share one value.
    QVERIFY(keyedDigestHex(*a->identity, QString()).isEmpty());
}

void tst_CryptoIdentity::fingerprintsOfFixedIdentities()
{
    QByteArray ab = identityPairFingerprint(QStringLiteral("alice"), kAlicePublic, QStringLiteral("bob"), kBobPublic);
    QByteArray ba = identityPairFingerprint(QStringLiteral("bob"), kBobPublic, QStringLiteral("alice"), kAlicePublic);
    QCOMPARE(ab, kFingerprint);
    // The order of the two sides must not matter: each party can name itself first and still get
    // the value the other one sees.
    QCOMPARE(ba, ab);
    QVERIFY(identityPairFingerprint(QStringLiteral("alice"), kAlicePublic, QStringLiteral("bob"), QByteArray()).isEmpty());
    QByteArray broken = kBobPublic;
    // Both fixed keys begin with a zero identifier byte. Changing just that byte leaves the point
    // intact, so the refusal shows that the byte itself is checked. Writing to `broken` detaches
    // it, and the constant keeps its value.
    broken[0] = 1;
    QVERIFY(identityPairFingerprint(QStringLiteral("alice"), kAlicePublic, QStringLiteral("bob"), broken).isEmpty());
}

void tst_CryptoIdentity::ephemeralKeyPairsAreSigned()
{
    DeviceRecord device(QStringLiteral("1000:machine"), fixedSalt('s'));
    auto generation = IdentityGeneration::generate(device, userIdHash(QStringLiteral("ann")));
    // The pair keeps the identifier it is given; choosing numbers that do not repeat is up to the
    // caller.
    auto pair = generation->identity->makeEphemeralKeyPair(100000);
    QVERIFY(pair);
    QCOMPARE(pair->identifier, 100000);
    QCOMPARE(pair->signatureData.size(), 143);
    QVERIFY(!pair->privateKey.isEmpty());
}

void tst_CryptoIdentity::withoutIdentityOrSessionNothingIsSealed()
{
    // With a null identity the seal functions turn to the active session, as
    // activeSessionSealsLikeTheIdentity shows. It has to be cleared first, or a session could
    // answer in place of the missing identity.
    setActiveSession(nullptr);
    const ZemvoSealSite site = ZemvoSealSite::account(QStringLiteral("appID"));
    QVERIFY(encryptWithStorageKey(nullptr, site, "x").isEmpty());
    QVERIFY(decryptWithStorageKey("x", site, nullptr).isEmpty());
}

// Device set-up writes the account with the identity; the core session
// opened from it seals in the same format, in both directions.
void tst_CryptoIdentity::activeSessionSealsLikeTheIdentity()
{
    DeviceRecord device(QStringLiteral("1000:machine"), fixedSalt('s'));
    auto generation = IdentityGeneration::generate(device, userIdHash(QStringLiteral("ann")));
    const CryptoIdentity *id = generation->identity.get();
    // Gives null for empty bytes. The values below must all be non-empty, because the loop that
    // releases them at the end has no null check.
    auto data = [](const QByteArray &b) {
        return b.isEmpty() ? nullptr : CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(b.constData()), b.size());
    };
    QByteArray packed = bufferToByteArray(storage_keys_serialize(id->ctx->storage_keys), true);
    auto account = [](const char *column) { return ZemvoSealSite::account(QLatin1String(column)); };
    // The positions matter: 0 to 4 are handed to initSavedCtxDisk in its argument order, while 5,
    // the device salt, and 6, the packed storage keys, go to initSessionWithStorageKeys. Each
    // sealed value must name its own column, as a value does not open for another one.
    CFDataRef values[] = {data(encryptStringWithStorageKey(id, account("userName"), QStringLiteral("ann"))),
                          data(encryptStringWithStorageKey(id, account("appID"), id->keys->nodeIdentifier)),
                          data(generateCipherKey()),
                          data(encryptWithStorageKey(id, account("ePrivateKey"), id->keys->nodeKey->privateKey)),
                          data(encryptWithStorageKey(id, account("userSigningKey"), id->keys->rootKey->privateKey)),
                          data(device.devSalt), data(packed)};
    ZemvoSavedCtx *saved = nullptr;
    CFNumberRef zero = numberFromLong(0);
    initSavedCtxDisk(&saved, values[0], values[1], values[2], values[3], values[4], zero, nullptr, nullptr);
    CFStringRef deviceId = CFStringCreateWithCString(nullptr, "1000:machine", kCFStringEncodingUTF8);
    int32_t status = 0;
    ZemvoSessionRef session = initSessionWithStorageKeys(saved, zero, deviceId, values[5], values[6], &status);
    // Needed just for opening the session, which goes on working without it below.
    freeSavedCtx(&saved);
    QCOMPARE(status, 1);
    setActiveSession(session);
    const ZemvoSealSite image{QStringLiteral("Zemvo_User"), QStringLiteral("userImageSec"), QStringLiteral("u1")};
    // The null identity selects the active session, so this seals with the session and opens with
    // the identity; the comparison after it goes the other way. Both can hold only if the session
    // took the same storage key out of `packed`.
    QByteArray bySession = encryptWithStorageKey(nullptr, image, "picture");
    QCOMPARE(decryptWithStorageKey(bySession, image, id), QByteArray("picture"));
    QCOMPARE(decryptWithStorageKey(encryptWithStorageKey(id, image, "name"), image, nullptr), QByteArray("name"));
    // From here a null identity has no session to fall back on, and the same call that worked
    // above must return nothing.
    setActiveSession(nullptr);
    QVERIFY(encryptWithStorageKey(nullptr, image, "picture").isEmpty());
    for (CFTypeRef v : values)
        CFRelease(v);
    CFRelease(zero);
    CFRelease(deviceId);
}

// Runs on a QCoreApplication, so the test needs no display. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_CryptoIdentity)
#include "tst_CryptoIdentity.moc"
