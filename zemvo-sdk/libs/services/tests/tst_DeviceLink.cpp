// The device hand-over between two key holders of one user: the existing
// device is a real account signed in against the test server (its root keys
// come from its store), the new device holds only its fresh key pair. The
// root keys and the backup reach the new device whole, and any change on
// the way (another user, another or an old code, a byte changed or cut)
// is refused with the status or text the new device reports.
#include "NetworkTestServer.h"
#include "RegisteredClients.h"
#include "TaskServiceFixture.h"

#include "DeviceBackup.pb.h"
#include "DeviceLinkKeys.h"
#include "DeviceToDevice.pb.h"
#include "DeviceTransferReceiver.h"
#include "DeviceTransferStats.h"
#include "ZemvoAccount.h"
#include "ZemvoBackupEnvelope.h"
#include "ZemvoCrockfordBase32.h"
#include "ZemvoDatabaseBackupContext.h"
#include "ZemvoPlatformTexts.h"
#include "ZemvoDeviceTransfer.h"
#include "ZemvoPushNewDeviceContext.h"
#include "ZemvoRequestNewDeviceContext.h"
#include "ZemvoSealSite.h"
#include "ZemvoSession.h"
#include "ZemvoSessionSeal.h"

#include <zemvocrypto/crypto_ctx.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using Step = DeviceTransferReceiver::Step;

namespace {

// kUser is the account that initTestCase registers and signs in. kOther is never registered: it
// serves as a mismatched user name and as a contact id in the sample backup.
const QString kUser = QStringLiteral("lena.link@example.org");
const QString kOther = QStringLiteral("omar.other@example.org");

QByteArray bytesOf(const std::string &text)
{
    // The length is passed explicitly because ciphertexts and protobuf bytes may hold zero bytes,
    // where a conversion from a C string would stop.
    return QByteArray(text.data(), int(text.size()));
}

// Turns a key set into its serialized bytes, so that two sets can be compared with a plain
// QCOMPARE. The bytes are copied into the result before the buffer is destroyed, since the
// returned array must not point into it.
QByteArray packed(const root_keys *keys)
{
    buffer *bytes = root_keys_serialize(keys);
    QByteArray out(reinterpret_cast<const char *>(bytes->bytes), int(bytes->length));
    buffer_destroy_zero(&bytes);
    return out;
}

// Reads the signed-in account's root keys as the expected value for the transfer tests. The stored
// form is sealed, so it is opened with the seal site of the same field name, "rootKeys". The
// active session is dereferenced unchecked, so this must run after the sign-in in initTestCase.
// The result has the same layout as packed() gives.
QByteArray sessionRootKeys()
{
    const QByteArray stored = ZemvoCore::ZemvoSession::activeSession()->account()->rootKeys;
    return ZemvoSessionSeal::openBytes(ZemvoSealSite::account(QStringLiteral("rootKeys")), stored);
}

// Does what scanning the shown code does: codeText() is the public key in Crockford Base32, and
// decoding it gives back the raw key bytes that pushRootKeys() and makeRootKeysEnvelope() take.
QByteArray code(const DeviceLinkKeys &keys)
{
    return crockfordBase32Decode(keys.codeText().toLatin1());
}

QByteArray serialized(const DeviceToDevice &envelope)
{
    std::string bytes;
    envelope.SerializeToString(&bytes);
    return bytesOf(bytes);
}

// One contact and one conversation with 200 messages, "M0" to "M199". Other tests rely on this
// shape: they count 200 messages in conversation 0, and the near-identical ids make the backup
// shrink under compression, which handOverFrames checks.
DeviceBackup sampleBackup()
{
    DeviceBackup backup;
    backup.set_version(1);
    backup.set_platformname("Windows");
    backup.mutable_contactbackup()->add_contacts()->set_id("omar.other@example.org");
    ConvoBackup_ConvoInfo *convo = backup.mutable_convobackup()->add_convos();
    convo->set_vgroupid("O0123");
    for (int i = 0; i < 200; ++i)
        convo->add_messages()->set_identifier(("M" + QByteArray::number(i)).toStdString());
    return backup;
}

// The backup envelope made by the existing device for the new one.
QByteArray backupFrame(DeviceLinkKeys &sender, const DeviceBackup &backup)
{
    // The sender must already have pushed root keys to the new device, because the backup is
    // encrypted under the key agreed in that step. Without it wrapBackup() fails and the caller
    // gets an empty frame, so callers make the root keys envelope first.
    DeviceTransferStats stats;
    stats.timer.start();
    DeviceToDevice envelope;
    QString error;
    if (!ZemvoDeviceTransfer::wrapBackup(backup, sender, sender.publicKey(), &envelope, &stats, &error))
        return QByteArray();
    return serialized(envelope);
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase first and
// cleanupTestCase last, and calls a slot named with _data before its partner to fill the rows. The
// test server and the signed-in session are set up once and shared, while each test makes its own
// DeviceLinkKeys, so no agreed key carries over from one test to the next.
class tst_DeviceLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void rootKeysReachTheNewDevice();
    void newDeviceRefusesWhatItCannotOpen_data();
    void newDeviceRefusesWhatItCannotOpen();
    void existingDeviceRefusesABadCode();
    void resetMakesANewCode();
    void statusTexts_data();
    void statusTexts();
    void handOverFrames_data();
    void handOverFrames();
    void handOverEndsAtItsLastEnvelope();
    void backupJobWrapsTheStoreForTheNewDevice_data();
    void backupJobWrapsTheStoreForTheNewDevice();
    void zlibStreamMustBeWhole();
    void inflationStopsAtTheCap();
    void reportCarriesTheCounts();
    void newDeviceSessionTakesTheHandOver_data();
    void newDeviceSessionTakesTheHandOver();
    void newDeviceSessionRefusesAnOversizedMessage();

private:
    // Declared outside the slots section, so Qt Test does not run it as a test of its own.
    int push(const QByteArray &device, const QByteArray &message);

    // Members are destroyed in reverse order, so the clients go before the fixture whose server
    // and service they were built from. cleanupTestCase keeps the same order.
    nettest::TaskServiceFixture m_net;
    std::unique_ptr<nettest::RegisteredClients> m_clients;
};

void tst_DeviceLink::initTestCase()
{
    QString why;
    QVERIFY2(m_net.start(&why, QJsonObject(), false, false), qPrintable(why));
    // These texts are process-wide state that the backup job writes into its backup.
    // backupJobWrapsTheStoreForTheNewDevice compares against the same two strings, so change them
    // together.
    ZemvoPlatformTexts::set(QStringLiteral("Windows"), QStringLiteral("v5.98.4 build 1"));
    m_clients = std::make_unique<nettest::RegisteredClients>(*m_net.server, *m_net.service);
    QVERIFY(m_clients->registerUser(kUser, "lena"));
    QVERIFY(m_clients->signIn(kUser, "lena"));
    // Checked here because later tests compare received keys with this value, and an empty one
    // would make those comparisons worthless.
    QVERIFY(!sessionRootKeys().isEmpty());
}

void tst_DeviceLink::cleanupTestCase()
{
    m_clients.reset();
    m_net.stop();
}

// The new device ends with exactly the account's root keys, and the two
// sides then share the key of the backup in both directions.
void tst_DeviceLink::rootKeysReachTheNewDevice()
{
    DeviceLinkKeys newDevice(kUser);
    DeviceLinkKeys existing(kUser);
    QCOMPARE(newDevice.status(), int(DeviceLinkKeys::Initialized));
    const DeviceLinkKeys::PushedKeys pushed = existing.pushRootKeys(code(newDevice));
    QCOMPARE(existing.status(), int(DeviceLinkKeys::Success));
    QCOMPARE(pushed.publicKey, existing.publicKey());
    // Takes 16 bytes from offset 8 of the plain root keys and checks that they do not occur in the
    // ciphertext, so the keys are not sent in the clear.
    QVERIFY(!pushed.ciphertext.contains(sessionRootKeys().mid(8, 16)));

    DeviceLinkKeys::RootKeys keys = newDevice.decodeRootKeys(pushed.ciphertext, pushed.publicKey);
    QCOMPARE(newDevice.status(), int(DeviceLinkKeys::Success));
    QVERIFY(keys);
    QCOMPARE(packed(keys.get()), sessionRootKeys());

    const QByteArray plain("contacts, conversations and their messages");
    // Neither side passes the other's key here: decodeRootKeys() and pushRootKeys() have left each
    // object with the peer key it needs, so encryption works from both ends.
    QCOMPARE(newDevice.decryptBackup(existing.encryptBackup(plain)), plain);
    QCOMPARE(existing.decryptBackup(newDevice.encryptBackup(plain)), plain);
}

// What the new device is sent when something is wrong with it: made for
// another user, for an earlier code of this device, changed in one byte,
// or with the sender's key changed.
void tst_DeviceLink::newDeviceRefusesWhatItCannotOpen_data()
{
    QTest::addColumn<QString>("receiverUser");
    QTest::addColumn<bool>("oldCode");
    // An offset into the pushed ciphertext, or -1 to leave it alone. By the row names, offset 0
    // falls in the cipher id, 20 in the tag and 60 in the encrypted keys, so a change of that
    // layout means choosing new offsets.
    QTest::addColumn<int>("flipCipherByte");
    QTest::addColumn<bool>("flipKeyByte");
    QTest::addColumn<int>("status");
    QTest::newRow("another user's device") << kOther << false << -1 << false << int(DeviceLinkKeys::DecodeFailed);
    QTest::newRow("an earlier code") << kUser << true << -1 << false << int(DeviceLinkKeys::DecodeFailed);
    QTest::newRow("cipher text changed") << kUser << false << 60 << false << int(DeviceLinkKeys::DecodeFailed);
    QTest::newRow("tag changed") << kUser << false << 20 << false << int(DeviceLinkKeys::DecodeFailed);
    // The cipher id and the sender's key are refused with statuses of their own, while a wrong
    // user, an old code and a changed tag or text all end as DecodeFailed.
    QTest::newRow("cipher id changed") << kUser << false << 0 << false << int(DeviceLinkKeys::InvalidCipherData);
    QTest::newRow("sender key changed") << kUser << false << -1 << true << int(DeviceLinkKeys::InvalidCipherKey);
}

void tst_DeviceLink::newDeviceRefusesWhatItCannotOpen()
{
    QFETCH(QString, receiverUser);
    QFETCH(bool, oldCode);
    QFETCH(int, flipCipherByte);
    QFETCH(bool, flipKeyByte);
    QFETCH(int, status);
    DeviceLinkKeys newDevice(receiverUser);
    // Taken before the possible reset, so in the "earlier code" row the existing device encrypts
    // for a key pair the new device has since replaced.
    const QByteArray shownCode = code(newDevice);
    if (oldCode)
        newDevice.reset();
    DeviceLinkKeys existing(kUser);
    DeviceLinkKeys::PushedKeys pushed = existing.pushRootKeys(shownCode);
    QCOMPARE(existing.status(), int(DeviceLinkKeys::Success));
    // XOR with a one-bit mask changes the byte whatever its value was, for example 0x00 to 0x40
    // and 0x40 to 0x00. Assigning a fixed value could by chance leave it the same.
    if (flipCipherByte >= 0)
        pushed.ciphertext[flipCipherByte] = char(pushed.ciphertext.at(flipCipherByte) ^ 0x40);
    if (flipKeyByte)
        pushed.publicKey[40] = char(pushed.publicKey.at(40) ^ 0x01);
    QVERIFY(!newDevice.decodeRootKeys(pushed.ciphertext, pushed.publicKey));
    // Must come before the decryption attempt below, which replaces the status with NoPeerKey.
    QCOMPARE(newDevice.status(), status);
    // Nothing is left to open a backup with.
    QVERIFY(newDevice.decryptBackup(existing.encryptBackup("backup")).isEmpty());
    QCOMPARE(newDevice.status(), int(DeviceLinkKeys::NoPeerKey));
}

void tst_DeviceLink::existingDeviceRefusesABadCode()
{
    DeviceLinkKeys newDevice(kUser);
    DeviceLinkKeys existing(kUser);
    QByteArray wrong = code(newDevice);
    // One flipped bit keeps the code at its full length, so this case tests the check of the key's
    // content, while the other two in the list are of the wrong length.
    wrong[30] = char(wrong.at(30) ^ 0x10);
    // The same object is used for the three codes on purpose. Each round leaves the status at
    // NoPeerKey, so finding InvalidCode in the next round shows that the push itself set it.
    for (const QByteArray &bad : {wrong, QByteArray("not a key"), QByteArray()}) {
        const DeviceLinkKeys::PushedKeys pushed = existing.pushRootKeys(bad);
        QCOMPARE(existing.status(), int(DeviceLinkKeys::InvalidCode));
        QVERIFY(pushed.ciphertext.isEmpty() && pushed.publicKey.isEmpty());
        QVERIFY(existing.encryptBackup("backup").isEmpty());
        QCOMPARE(existing.status(), int(DeviceLinkKeys::NoPeerKey));
    }
    // The braces are needed: with round brackets this would declare a function instead of an
    // object. The code pushed to is a good one, so the empty user name is the sole reason for the
    // refusal.
    DeviceLinkKeys nobody{QString()};
    QVERIFY(nobody.pushRootKeys(code(newDevice)).ciphertext.isEmpty());
    QCOMPARE(nobody.status(), int(DeviceLinkKeys::InvalidUserName));
}

void tst_DeviceLink::resetMakesANewCode()
{
    DeviceLinkKeys keys(kUser);
    const QString first = keys.codeText();
    // Ties the shown text to the public key, which the code() helper depends on.
    QCOMPARE(crockfordBase32Decode(first.toLatin1()), keys.publicKey());
    keys.reset();
    QVERIFY(!keys.codeText().isEmpty());
    QVERIFY(keys.codeText() != first);
}

void tst_DeviceLink::statusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // The statuses are given as plain numbers rather than enum names, so renumbering the enum
    // makes a row fail. Texts are compared character by character, and numbers without a text of
    // their own give "Unknown".
    QTest::newRow("0") << 0 << "Operation successful.";
    QTest::newRow("1") << 1 << "Interface initialized.";
    QTest::newRow("3") << 3 << "Unknown";
    QTest::newRow("4") << 4 << "Unknown";
    QTest::newRow("5") << 5 << "Invalid roots keys decoded from remote dvice.";
    QTest::newRow("6") << 6 << "Invalid QR code.";
    QTest::newRow("10") << 10 << "Decode failed.";
    QTest::newRow("11") << 11 << "Unknown";
}

void tst_DeviceLink::statusTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(DeviceLinkKeys::statusText(status), text);
}

// The new device's frames in order; each row says what arrives and how
// the receiver ends.
void tst_DeviceLink::handOverFrames_data()
{
    // Each letter stands for one frame, built in the switch of handOverFrames. Feeding stops at
    // the first step other than WaitForMore, so in "ob" the backup is never delivered once the
    // foreign root keys have failed.
    QTest::addColumn<QString>("frames"); // r: root keys (hasMore), R: root keys alone, b: backup, ...
    QTest::addColumn<int>("lastStep");
    QTest::addColumn<bool>("rootKeys");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QString>("error");
    // The steps are carried as int because a scoped enum has no implicit conversion to the
    // column's type.
    const int done = int(Step::Completed), failed = int(Step::Failed);
    QTest::newRow("root keys alone") << "R" << done << true << false << QString();
    QTest::newRow("root keys and backup") << "rb" << done << true << true << QString();
    QTest::newRow("send time set") << "tb" << done << true << true << QString();
    QTest::newRow("backup of version 2") << "r2" << done << true << true << QString();
    // An empty ciphertext ends the hand-over as completed and without an error, yet no backup
    // counts as received.
    QTest::newRow("empty backup envelope") << "re" << done << true << false << QString();
    // A failed backup does not undo the earlier step: the root keys stay with the receiver, so the
    // rootKeys column is true beside a failed step.
    QTest::newRow("backup changed in flight") << "rx" << failed << true << false << "Could not decrypt device backup.";
    QTest::newRow("backup cut short") << "rc" << failed << true << false << "Could not decrypt device backup.";
    QTest::newRow("backup without root keys") << "b" << failed << false << false << "Could not decrypt device backup.";
    QTest::newRow("not an envelope") << "g" << failed << false << false << "Protocol Buffer Parsing Error.";
    QTest::newRow("root keys without pubkey") << "p" << failed << false << false << "Protocol Buffer Parsing Error.";
    QTest::newRow("no content") << "n" << failed << false << false << "Protocol Buffer Unknown Message Type.";
    QTest::newRow("root keys replayed") << "rr" << failed << true << false
                                        << "The device keys arrived a second time and were refused.";
    QTest::newRow("root keys of another account's device") << "ob" << failed << false << false
                                                          << "Could not decrypt the device keys: Decode failed.";
    QTest::newRow("backup of another account") << "ra" << failed << true << false << "ACCOUNT";
}

void tst_DeviceLink::handOverFrames()
{
    QFETCH(QString, frames);
    QFETCH(int, lastStep);
    QFETCH(bool, rootKeys);
    QFETCH(bool, backup);
    QFETCH(QString, error);
    DeviceLinkKeys newDevice(kUser);
    DeviceLinkKeys existing(kUser);
    DeviceToDevice rootEnvelope;
    // Made for each row, even those that never send it, because this call gives the existing
    // device the key it encrypts backups with. In row "b" the backup is therefore properly
    // encrypted, but the receiver has not seen the root keys and cannot open it.
    QVERIFY(ZemvoDeviceTransfer::makeRootKeysEnvelope(existing, code(newDevice), true, &rootEnvelope));
    DeviceBackup content = sampleBackup();

    DeviceTransferStats stats;
    DeviceTransferReceiver receiver(&newDevice, &stats);
    Step step = Step::WaitForMore;
    for (const QChar kind : frames) {
        QByteArray frame;
        // A fresh copy for each letter, so the edits made for one frame do not leak into the next.
        DeviceToDevice envelope = rootEnvelope;
        switch (kind.toLatin1()) {
        case 'R': envelope.set_hasmore(false); frame = serialized(envelope); break;
        case 'r': frame = serialized(envelope); break;
        case 't': envelope.set_sendtimestamp(1700000000); frame = serialized(envelope); break;
        // The partial serializer is used because it does not check for missing required fields.
        // That way the incomplete envelope goes out and it is the receiver that has to refuse it.
        case 'p': envelope.mutable_newdevice()->clear_pubkey(); frame = bytesOf(envelope.SerializePartialAsString()); break;
        // Changes content itself and not a copy, so the size comparison after the loop is made
        // against the version 2 backup that was really sent. It then falls through to build the
        // frame as for 'b'.
        case '2': content.set_version(2); Q_FALLTHROUGH();
        case 'b': frame = backupFrame(existing, content); break;
        case 'e': envelope.mutable_messagebackup()->set_pubkey("k"); envelope.mutable_messagebackup()->set_ciphertext("");
                  frame = serialized(envelope); break;
        // Flips the lowest bit of the fifth byte from the end. The row expects the decryption
        // error and not the parsing one, so that byte must lie in the payload and leave the
        // envelope itself readable.
        case 'x': frame = backupFrame(existing, content); frame[frame.size() - 5] = char(frame.at(frame.size() - 5) ^ 1); break;
        // Cutting the frame itself would break the protobuf parse. Instead the envelope is parsed,
        // its ciphertext loses its last 10 bytes and it is serialized again, so its lengths are
        // consistent and the loss shows up at decryption.
        case 'c': {
            DeviceToDevice cut;
            const QByteArray whole = backupFrame(existing, content);
            QVERIFY(cut.ParseFromArray(whole.constData(), whole.size()));
            const std::string cipher = cut.messagebackup().ciphertext();
            cut.mutable_messagebackup()->set_ciphertext(cipher.substr(0, cipher.size() - 10));
            frame = serialized(cut);
            break;
        }
        // The length 18 is three 0xff bytes, 14 characters of text and the closing zero of the
        // literal.
        case 'g': frame = QByteArray("\xff\xff\xff not a message", 18); break;
        case 'o': {
            // The stranger encrypts for the new device's true code, so the key agreement has the
            // right target. The differing user name is what makes the decoding fail.
            DeviceLinkKeys stranger(kOther);
            DeviceToDevice foreign;
            QVERIFY(ZemvoDeviceTransfer::makeRootKeysEnvelope(stranger, code(newDevice), true, &foreign));
            frame = serialized(foreign);
            break;
        }
        case 'a': {
            // Sealed under this link's key, but naming another account.
            std::string plain;
            content.SerializeToString(&plain);
            // Built by hand from the inside out: the backup is serialized, compressed, wrapped
            // with the account id and then encrypted. The encryption is genuine, so the receiver
            // gets as far as the account in the wrapper and refuses there.
            const QByteArray wrapped =
                ZemvoBackupEnvelope::wrap(ZemvoBackupEnvelope::Kind::Device, QString(64, QLatin1Char('f')), 1000,
                                          ZemvoDeviceTransfer::compress(bytesOf(plain)));
            DeviceToDevice foreign;
            foreign.mutable_messagebackup()->set_pubkey(existing.publicKey().toStdString());
            foreign.mutable_messagebackup()->set_ciphertext(existing.encryptBackup(wrapped).toStdString());
            frame = serialized(foreign);
            break;
        }
        // Clear() drops the content, and hasMore is then set so that the frame is not empty. The
        // receiver can parse it and fails on the absent content instead.
        case 'n': envelope.Clear(); envelope.set_hasmore(true); frame = serialized(envelope); break;
        }
        step = receiver.handleFrame(frame);
        if (step != Step::WaitForMore)
            break;
    }
    QCOMPARE(int(step), lastStep);
    QCOMPARE(receiver.hasRootKeys(), rootKeys);
    QCOMPARE(receiver.backupReceived(), backup);
    // "ACCOUNT" is a marker of this table, not a text of the receiver. For that row it is enough
    // that the message mentions another account.
    if (error == QLatin1String("ACCOUNT"))
        QVERIFY2(receiver.errorText().contains(QLatin1String("another account")), qPrintable(receiver.errorText()));
    else
        QCOMPARE(receiver.errorText(), error);
    if (backup) {
        QCOMPARE(receiver.backup().convobackup().convos(0).messages_size(), 200);
        // backupSize is the size of the serialized backup before compression. Encryption adds
        // bytes of its own, so encryptedSize comes out above compressedSize.
        QCOMPARE(stats.backupSize, quint64(content.ByteSizeLong()));
        QVERIFY(stats.compressedSize < stats.backupSize);
        QVERIFY(stats.encryptedSize > stats.compressedSize);
    } else {
        // An unset message serializes to zero bytes, so this proves that no part of a refused
        // backup was kept.
        QCOMPARE(receiver.backup().ByteSizeLong(), size_t(0));
    }
}

// After the backup completed the hand-over, a replay of either envelope, or
// another backup, is refused and leaves the keys and backup as received.
void tst_DeviceLink::handOverEndsAtItsLastEnvelope()
{
    DeviceLinkKeys newDevice(kUser);
    DeviceLinkKeys existing(kUser);
    DeviceToDevice rootEnvelope;
    QVERIFY(ZemvoDeviceTransfer::makeRootKeysEnvelope(existing, code(newDevice), true, &rootEnvelope));
    const QByteArray keysFrame = serialized(rootEnvelope);
    const QByteArray backupEnvelope = backupFrame(existing, sampleBackup());
    DeviceBackup other = sampleBackup();
    // Without messages this backup differs visibly from the first: had the receiver taken it, the
    // count below would be 0 instead of 200.
    other.mutable_convobackup()->mutable_convos(0)->clear_messages();
    DeviceTransferStats stats;
    DeviceTransferReceiver receiver(&newDevice, &stats);
    QCOMPARE(int(receiver.handleFrame(keysFrame)), int(Step::WaitForMore));
    QCOMPARE(int(receiver.handleFrame(backupEnvelope)), int(Step::Completed));
    QVERIFY(receiver.hasRootKeys());
    // Repeats both accepted frames byte for byte and adds a new, validly encrypted backup. The
    // last one shows that the refusal comes from the hand-over being over and not from a failed
    // decryption.
    for (const QByteArray &late : {keysFrame, backupEnvelope, backupFrame(existing, other)}) {
        QCOMPARE(int(receiver.handleFrame(late)), int(Step::Failed));
        QVERIFY(receiver.hasRootKeys());
        QVERIFY(receiver.backupReceived());
        QCOMPARE(receiver.backup().convobackup().convos(0).messages_size(), 200);
    }
}

void tst_DeviceLink::backupJobWrapsTheStoreForTheNewDevice_data()
{
    QTest::addColumn<QString>("keys"); // pushed: after the root keys went out; fresh: never pushed; none
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error");
    QTest::newRow("after the root keys") << "pushed" << 1 << QString();
    QTest::newRow("keys that sent no root keys") << "fresh" << -1 << "Device backup encryption failed.";
    QTest::newRow("no keys") << "none" << -1 << "Device backup encryption failed.";
}

// The job over the signed-in account's SQLCipher store: its envelope opens
// on the new device only, with the store's contacts and the platform
// texts; without keys that agreed with the new device it fails and leaves
// no envelope behind.
void tst_DeviceLink::backupJobWrapsTheStoreForTheNewDevice()
{
    QFETCH(QString, keys);
    QFETCH(int, result);
    QFETCH(QString, error);
    DeviceLinkKeys newDevice(kUser);
    DeviceLinkKeys existing(kUser);
    DeviceToDevice rootEnvelope;
    if (keys == QLatin1String("pushed"))
        QVERIFY(ZemvoDeviceTransfer::makeRootKeysEnvelope(existing, code(newDevice), true, &rootEnvelope));
    ZemvoDatabaseBackupContext job(true, keys == QLatin1String("none") ? nullptr : &existing, existing.publicKey(),
                                   0);
    // Connected before executeJob(), which emits the signal during the call: the count is checked
    // right after it, with no event loop run in between.
    QSignalSpy completed(&job, &ZemvoDatabaseBackupContext::signalRequestCompleted);
    QCOMPARE(job.executeJob(), result == 1);
    QCOMPARE(completed.count(), 1);
    QCOMPARE(job.result, result);
    QCOMPARE(job.resultText, error);
    QCOMPARE(job.stats.kind, int(DeviceTransferStats::Backup));
    // The failing rows stop here, as the checks below need an envelope to open.
    if (result != 1) {
        QCOMPARE(job.transfer->content_case(), DeviceToDevice::CONTENT_NOT_SET);
        return;
    }
    QCOMPARE(job.transfer->content_case(), DeviceToDevice::kMessageBackup);
    QCOMPARE(bytesOf(job.transfer->messagebackup().pubkey()), existing.publicKey());
    DeviceTransferStats stats;
    DeviceTransferReceiver receiver(&newDevice, &stats);
    // The root keys have to go in first, since decoding them gives the new device the key for the
    // job's envelope.
    QCOMPARE(int(receiver.handleFrame(serialized(rootEnvelope))), int(Step::WaitForMore));
    QCOMPARE(int(receiver.handleFrame(serialized(*job.transfer))), int(Step::Completed));
    QVERIFY2(receiver.backupReceived(), qPrintable(receiver.errorText()));
    const DeviceBackup &backup = receiver.backup();
    QCOMPARE(backup.version(), quint64(1));
    QCOMPARE(QString::fromStdString(backup.platformname()), QStringLiteral("Windows"));
    QCOMPARE(QString::fromStdString(backup.platformversion()), QStringLiteral("v5.98.4 build 1"));
    QVERIFY(backup.has_contactbackup() && backup.has_convobackup());
    // Both counts come from the same run, the job's own statistics against what arrived, so the
    // test does not depend on how many contacts the store holds.
    QCOMPARE(backup.contactbackup().contacts_size(), job.stats.contacts);
    QCOMPARE(stats.backupSize, job.stats.backupSize);
    QCOMPARE(job.stats.encryptedSize, quint64(job.transfer->messagebackup().ciphertext().size()));
    // Another device of the user, with its own code, cannot open it.
    DeviceLinkKeys bystander(kUser);
    // This receiver shares the statistics object with the first one, so the comparisons on stats
    // have to stay above this point.
    DeviceTransferReceiver other(&bystander, &stats);
    QCOMPARE(int(other.handleFrame(serialized(*job.transfer))), int(Step::Failed));
    QVERIFY(!other.backupReceived());
}

void tst_DeviceLink::zlibStreamMustBeWhole()
{
    const QByteArray plain = QByteArray("one conversation, many messages. ").repeated(500);
    const QByteArray stream = ZemvoDeviceTransfer::compress(plain);
    // The text is 33 characters, repeated 500 times to 16500 bytes, so the stream must stay below
    // 1650.
    QVERIFY(stream.size() < plain.size() / 10);
    QByteArray out;
    using ZemvoDeviceTransfer::Inflated;
    const qint64 any = ZemvoDeviceTransfer::kMaxBackupBytes;
    QCOMPARE(ZemvoDeviceTransfer::decompress(stream, &out, any), Inflated::Whole);
    QCOMPARE(out, plain);
    // A zlib stream ends with a four-byte checksum. Cutting 1 or 4 bytes leaves the compressed
    // data complete but the checksum short or gone, and cutting half loses data as well. Each must
    // count as broken, even where the text could be fully inflated. The output still holds the
    // plain text before the first round, so its emptiness shows that it was cleared.
    for (int cut : {1, 4, int(stream.size() / 2)}) {
        QCOMPARE(ZemvoDeviceTransfer::decompress(stream.left(stream.size() - cut), &out, any), Inflated::Broken);
        QVERIFY(out.isEmpty());
    }
    QCOMPARE(ZemvoDeviceTransfer::decompress("not a zlib stream", &out, any), Inflated::Broken);
}

// A few kilobytes that inflate to far more are stopped at the cap, not read
// out; exactly the cap is still taken.
void tst_DeviceLink::inflationStopsAtTheCap()
{
    using ZemvoDeviceTransfer::Inflated;
    // 8 MiB of zeros, 8388608 bytes, which must compress to less than 64 KiB.
    const QByteArray zeros(8 << 20, '\0');
    const QByteArray bomb = ZemvoDeviceTransfer::compress(zeros);
    QVERIFY(bomb.size() < 64 << 10);
    QByteArray out;
    // One byte below the true size, so the cap is tested at its exact edge; the next call uses a
    // cap far below it.
    QCOMPARE(ZemvoDeviceTransfer::decompress(bomb, &out, zeros.size() - 1), Inflated::TooLarge);
    QVERIFY(out.isEmpty());
    QCOMPARE(ZemvoDeviceTransfer::decompress(bomb, &out, 1 << 20), Inflated::TooLarge);
    QCOMPARE(ZemvoDeviceTransfer::decompress(bomb, &out, zeros.size()), Inflated::Whole);
    QCOMPARE(out.size(), zeros.size());

    // The receiver refuses such a backup with its reason, keeping nothing.
    DeviceLinkKeys newDevice(kUser);
    DeviceLinkKeys existing(kUser);
    DeviceToDevice rootEnvelope;
    QVERIFY(ZemvoDeviceTransfer::makeRootKeysEnvelope(existing, code(newDevice), true, &rootEnvelope));
    const DeviceBackup content = sampleBackup();
    // The first cap is one byte too small and the second fits exactly. It is compared with the
    // serialized size of the backup, not with the compressed or encrypted size that travels.
    for (const qint64 cap : {qint64(content.ByteSizeLong()) - 1, qint64(content.ByteSizeLong())}) {
        DeviceTransferStats stats;
        // A new receiver for each cap, over the same newDevice and the same root keys envelope.
        // The second round accepts that envelope again, so the memory of root keys already
        // received belongs to the receiver and not to DeviceLinkKeys.
        DeviceTransferReceiver receiver(&newDevice, &stats);
        receiver.maxBackupBytes = cap;
        QCOMPARE(int(receiver.handleFrame(serialized(rootEnvelope))), int(Step::WaitForMore));
        const bool fits = cap == qint64(content.ByteSizeLong());
        QCOMPARE(int(receiver.handleFrame(backupFrame(existing, content))), int(fits ? Step::Completed : Step::Failed));
        QCOMPARE(receiver.backupReceived(), fits);
        QCOMPARE(receiver.errorText(), fits ? QString() : QString("The device backup is larger than this device accepts."));
    }
}

void tst_DeviceLink::reportCarriesTheCounts()
{
    DeviceTransferStats stats;
    // Statistics without a kind give no report at all, so the kind has to be set before a text can
    // be expected.
    QVERIFY(stats.reportText().isEmpty());
    stats.kind = DeviceTransferStats::Restore;
    stats.platform = "Windows, v1.2.3 build 4";
    stats.contacts = 3;
    stats.oneToOneConvos = 2;
    stats.rooms = 1;
    stats.messages = 17;
    stats.backupSize = 1000;
    stats.compressedSize = 250;
    stats.phase1Ms = 5;
    stats.phase2Ms = 6;
    stats.phase3Ms = 7;
    const QString text = stats.reportText();
    QVERIFY(text.startsWith("DEVICE RESTORE : restore completed - "));
    // The ratio is the share saved: 250 of 1000 bytes leaves 75%. The total is the sum of the
    // three phases, 5 + 6 + 7 = 18 ms. Counts left at zero, like the group conversations, still
    // get their row.
    for (const char *row : {"\n\tPlatform               : Windows, v1.2.3 build 4", "\n\tContacts               : 3",
                            "\n\t1:1   Conversations    : 2", "\n\tRoom  Conversations    : 1",
                            "\n\tGroup Conversations    : 0", "\n\tTotal Messages         : 17",
                            "\n\tBackup Compressed Size : 250 bytes (compression ratio 75%)",
                            "\n\tRestore Elapsed        : 5ms", "\n\tDecryption Elapsed     : 7ms",
                            "\n\tTotal Elapsed          : 18ms"})
        QVERIFY2(text.contains(QLatin1String(row)), row);
    // The third phase is named after the direction: the same 7 ms read as decryption for a restore
    // and as encryption for a backup.
    stats.kind = DeviceTransferStats::Backup;
    QVERIFY(stats.reportText().contains("\n\tEncryption Elapsed     : 7ms"));
}

// Sends both envelopes as the existing device would and returns the server's status: 0 when the
// push was taken, 16 when no device waits for it. If the request does not finish within 20 seconds
// the result is -1000, which no caller expects, so the comparison fails.
int tst_DeviceLink::push(const QByteArray &device, const QByteArray &message)
{
    ZemvoPushNewDeviceContext context(device, message);
    return nettest::runOnce(*m_net.service, context, 20000) ? context.apiStatus : -1000;
}

// The whole way: the new device's session on the server, the existing
// device's push over HTTPS, the server's relay; a tampered backup leaves
// the new device without one, and the same push again reaches nobody.
void tst_DeviceLink::newDeviceSessionTakesTheHandOver_data()
{
    QTest::addColumn<bool>("withBackup");
    QTest::addColumn<QString>("serverOp"); // what the relay does to the hand-over
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QString>("error");
    QTest::newRow("root keys and backup") << true << QString() << 1 << true << QString();
    QTest::newRow("root keys alone") << false << QString() << 1 << false << QString();
    QTest::newRow("backup tampered in flight") << true << "tamper" << -1 << false << "Could not decrypt device backup.";
    QTest::newRow("root keys replayed") << true << "replay" << -1 << false
                                        << "The device keys arrived a second time and were refused.";
}

void tst_DeviceLink::newDeviceSessionTakesTheHandOver()
{
    QFETCH(bool, withBackup);
    QFETCH(QString, serverOp);
    QFETCH(int, result);
    QFETCH(bool, backup);
    QFETCH(QString, error);
    DeviceLinkKeys newDevice(kUser);
    // The test ends the session itself with deleteLater() after its last read. The QPointer
    // becomes null should the object be destroyed earlier.
    QPointer<ZemvoRequestNewDeviceContext> session =
        new ZemvoRequestNewDeviceContext(kUser, 4711, QStringLiteral("v1.0.0"), &newDevice);
    // Both spies are connected before the request starts, so no signal can be missed.
    QSignalSpy done(session.data(), &ZemvoRequestNewDeviceContext::signalRequestCompleted);
    QSignalSpy started(session.data(), &ZemvoRequestNewDeviceContext::signalDeviceSyncStarted);
    m_net.service->makeRequest(session, false, 0);
    // The push must wait until the server lists a waiting device, as a push that finds none is
    // answered with 16.
    QTRY_VERIFY_WITH_TIMEOUT(
        !m_net.server->deviceLink(QJsonObject{{"op", "status"}}).value("waiting").toArray().isEmpty(), 20000);
    // Set once the device is waiting and before the push, so that it acts on this hand-over.
    if (!serverOp.isEmpty())
        QVERIFY(m_net.server->deviceLink(QJsonObject{{"op", serverOp}}).value("ok").toBool());

    DeviceLinkKeys existing(kUser);
    DeviceToDevice keysEnvelope;
    QVERIFY(ZemvoDeviceTransfer::makeRootKeysEnvelope(existing, code(newDevice), withBackup, &keysEnvelope));
    const QByteArray backupEnvelope = withBackup ? backupFrame(existing, sampleBackup()) : QByteArray();
    // The status is 0 in the tampered and replayed rows too: the pushing side sees success, and
    // the new device alone notices the damage.
    QCOMPARE(push(serialized(keysEnvelope), backupEnvelope), 0);
    QVERIFY(nettest::waitForCount(done, 1, 20000));
    QCOMPARE(session->result, result);
    QCOMPARE(session->resultText, error);
    // Holds for the failing rows as well, since there the first root keys were received intact
    // before the error.
    QVERIFY(session->rootKeys);
    QCOMPARE(packed(session->rootKeys.get()), sessionRootKeys());
    QCOMPARE(session->backupReceived(), backup);
    // The start of the sync is signalled once when a backup follows the root keys. It is not
    // signalled when no backup was announced, nor in the replay row, where the second root keys
    // end the session.
    QCOMPARE(started.count(), withBackup && serverOp != QLatin1String("replay") ? 1 : 0);
    if (backup)
        QCOMPARE(session->backup().convobackup().convos(0).messages_size(), 200);
    // The same hand-over once more: no device waits for it.
    QCOMPARE(push(serialized(keysEnvelope), backupEnvelope), 16);
    session->deleteLater();
}

// A relayed message beyond the session's cap ends the session with that
// reason, before any of it is gathered or opened; the cap is lowered here
// so the test need not push hundreds of megabytes.
void tst_DeviceLink::newDeviceSessionRefusesAnOversizedMessage()
{
    DeviceLinkKeys newDevice(kUser);
    QPointer<ZemvoRequestNewDeviceContext> session =
        new ZemvoRequestNewDeviceContext(kUser, 4712, QStringLiteral("v1.0.0"), &newDevice);
    // Checks the default before it is overwritten, so the lowered cap below cannot hide a changed
    // one.
    QCOMPARE(session->maxMessageBytes, ZemvoDeviceTransfer::kMaxLinkMessageBytes);
    // 64 KiB, or 65536 bytes, set before the request starts so that it already applies when the
    // first message arrives.
    session->maxMessageBytes = 64 << 10;
    QSignalSpy done(session.data(), &ZemvoRequestNewDeviceContext::signalRequestCompleted);
    m_net.service->makeRequest(session, false, 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        !m_net.server->deviceLink(QJsonObject{{"op", "status"}}).value("waiting").toArray().isEmpty(), 20000);

    DeviceLinkKeys existing(kUser);
    DeviceToDevice keysEnvelope;
    QVERIFY(ZemvoDeviceTransfer::makeRootKeysEnvelope(existing, code(newDevice), true, &keysEnvelope));
    DeviceToDevice large;
    large.mutable_messagebackup()->set_pubkey(existing.publicKey().toStdString());
    // 128 KiB of filler, twice the cap. It is no valid ciphertext, so trying to open it would give
    // a decryption error, and the size message expected below shows that the session stopped
    // before that.
    large.mutable_messagebackup()->set_ciphertext(std::string(128 << 10, 'x'));
    QCOMPARE(push(serialized(keysEnvelope), serialized(large)), 0);
    QVERIFY(nettest::waitForCount(done, 1, 20000));
    QCOMPARE(session->result, -1);
    QCOMPARE(session->resultText, QString("The server sent a message larger than this session accepts."));
    QVERIFY(!session->backupReceived());
    session->deleteLater();
}

// Runs the tests with a QCoreApplication, which gives the network code its event loop without
// needing a display. The moc output is included after it because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(tst_DeviceLink)
#include "tst_DeviceLink.moc"
