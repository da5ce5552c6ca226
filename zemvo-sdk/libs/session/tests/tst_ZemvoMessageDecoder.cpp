// Opening received messages for real: a receiver signed in over a real
// SQLCipher store with its ephemeral key pairs, senders with core sessions
// of their own that encode packets for the receiver's device, and the
// refusals of messages whose sender does not match what they claim.
#include "SessionTestAccount.h"
#include "SessionTestReceiver.h"
#include "SessionTestSender.h"
#include "ZemvoAccount.h"
#include "ZemvoApp.h"
#include "ZemvoAppContext.h"
#include "ZemvoBodyContent.h"
#include "ZemvoByteArrayCrypto.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDecodeAhead.h"
#include "ZemvoInbox.h"
#include "ZemvoKeyPair.h"
#include "ZemvoKeyPairSnapshot.h"
#include "ZemvoMessageDecoder.h"
#include "ZemvoSessionMessageEnvironment.h"
#include "ZemvoMessageTargets.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoOutbox.h"
#include "ZemvoSession.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <zemvocrypto/zemvocrypto.h>

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

using namespace ZemvoCore;
using Session = ZemvoCore::ZemvoSession;
using SessionTest::Sender;

namespace {

QByteArray textBody(const QString &senderName, const QString &text)
{
    MessageBody body;
    body.set_senderusername(senderName.toStdString());
    body.mutable_text()->set_text(text.toStdString());
    return QByteArray::fromStdString(body.SerializeAsString());
}

QByteArray roomStateBody(const QString &senderName, const QStringList &memberNames)
{
    MessageBody body;
    body.set_senderusername(senderName.toStdString());
    auto *state = body.mutable_control()->mutable_update();
    state->set_justcreated(true);
    for (const QString &name : memberNames)
        state->add_activemembers()->set_name(name.toStdString());
    return QByteArray::fromStdString(body.SerializeAsString());
}

} // namespace

class tst_ZemvoMessageDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void unlocksAndConsumesTheKey();
    void deletedMessageCanBeReceivedAgain();
    void opensAheadOnOtherThreadsWithTheSyncKeys();
    void refusals_data();
    void refusals();
    void missingKeyGivesPlaceholder();
    void keyIdBeyondThirtyTwoBitsIsRefused();
    void roomStateMembers_data();
    void roomStateMembers();
    void ownOtherDeviceGivesCompanion_data();
    void ownOtherDeviceGivesCompanion();

private:
    // Stores a fresh ephemeral key pair of the receiver's device under the
    // id and returns the node senders encrypt to with it.
    // Stores pair keyId; the node names namedKeyId when given.
    node *publishKey(int keyId, qint64 namedKeyId = 0);
    // The sender's user and device rows in the receiver's store.
    ZemvoUser *senderRow(const Sender &sender);
    void addDeviceRow(ZemvoUser *user, const Sender &sender);
    ZemvoInbox *received(const QString &msgID, const QString &vGroupID, ZemvoUser *sender, const Sender &device);
    QString oneToOneId(ZemvoUser *peer);

    QTemporaryDir m_dir;
    SessionTest::Account m_bob;
    Session::Ptr m_session;
    ZemvoDeviceKeys *m_keys = nullptr;
    std::unique_ptr<Sender> m_alice, m_phone;
    ZemvoUser *m_aliceRow = nullptr;
    ZemvoUser *m_phoneRow = nullptr;
    ZemvoUser *m_carol = nullptr;
    int m_nextKey = 100;
    int m_nextMsg = 1;
};

void tst_ZemvoMessageDecoder::initTestCase()
{
    SessionTest::useDataDirectory(m_dir.path() + "/data");
    const QString deviceId = ZemvoAppContext::getDeviceIdentifier();
    m_bob = SessionTest::generateAccount(QStringLiteral("bob@example.org"), deviceId);
    QVERIFY(SessionTest::createStore(m_bob));
    m_session = Session::login(new ZemvoAccount(1), SessionTest::password, deviceId, 5980401);
    QCOMPARE(m_session->status(), 1);
    int32_t status = 0;
    m_keys = activeSessionGetDeviceKeys(m_session->handle(), &status);
    QCOMPARE(status, 1);
    QVERIFY(getSelfUser());
    m_alice = std::make_unique<Sender>(QStringLiteral("alice@example.org"), QStringLiteral("device-alice@example.org"));
    m_phone = std::make_unique<Sender>(QStringLiteral("+15550100001"), QStringLiteral("device-+15550100001"));
    m_aliceRow = senderRow(*m_alice);
    m_phoneRow = senderRow(*m_phone);
    QVERIFY(m_aliceRow && m_phoneRow);
    m_carol = ZemvoMessageTargets::findOrCreateUser(QStringLiteral("carol@example.org"));
    QVERIFY(m_carol);
    m_carol->Save();
}

void tst_ZemvoMessageDecoder::cleanupTestCase()
{
    freeZemvoDeviceKeys(&m_keys);
    m_alice.reset();
    m_phone.reset();
    m_session.reset();
    Session::closeSession(true);
    ZemvoDBAdapter::closeDatabase();
}

node *tst_ZemvoMessageDecoder::publishKey(int keyId, qint64 namedKeyId)
{
    ZemvoSessionRef self = m_session->handle();
    ec_key *nodeKey = SessionTest::importNodeKey(self, m_session->account()->ePrivateKey);
    node *n = SessionTest::publishKeyPair(self, nodeKey, *m_keys, keyId, namedKeyId);
    ec_key_destroy(&nodeKey);
    return n;
}

ZemvoUser *tst_ZemvoMessageDecoder::senderRow(const Sender &sender)
{
    return SessionTest::storeSender(m_session->handle(), sender);
}

void tst_ZemvoMessageDecoder::addDeviceRow(ZemvoUser *user, const Sender &sender)
{
    SessionTest::storeSenderDevice(m_session->handle(), user, sender);
}

ZemvoInbox *tst_ZemvoMessageDecoder::received(const QString &msgID, const QString &vGroupID, ZemvoUser *sender,
                                              const Sender &device)
{
    int32_t status = 0;
    ZemvoContextRef ctx = activeSessionGetActiveContext(m_session->handle(), &status);
    const QString appHash = qStringFromCFString(zemvoContextLocalAppHash(ctx, device.keys->appID), true);
    auto *inbox = new ZemvoInbox(MsgState_NotSet, true, msgID, vGroupID, 1000, 0, 1800000000, 0, appHash,
                                 sender->userIDHash, m_nextMsg, sender);
    // As the commit worker hands it over: no row until it is queued for its
    // save.
    inbox->setPersist(false);
    return inbox;
}

QString tst_ZemvoMessageDecoder::oneToOneId(ZemvoUser *peer)
{
    int status = 0;
    const QString id = ZemvoConvoStrings::coreGenerateVGroupID({peer}, false, status);
    return status == 1 ? id : QString();
}

void tst_ZemvoMessageDecoder::unlocksAndConsumesTheKey()
{
    const int keyId = m_nextKey++;
    const QString vGroupID = oneToOneId(m_aliceRow);
    QVERIFY(vGroupID.startsWith('O'));
    const QByteArray packet =
        m_alice->encode(vGroupID, textBody(m_alice->account.userName, QStringLiteral("hello bob")), publishKey(keyId));
    QVERIFY(!packet.isEmpty());
    ZemvoInbox *inbox = received(QStringLiteral("M-ok"), vGroupID, m_aliceRow, *m_alice);

    ZemvoMessageResult r = ZemvoMessageDecoder::decodeBody(inbox, packet);
    QCOMPARE(r.status, 1);
    QCOMPARE(r.code, 0);
    QCOMPARE(QString::fromStdString(inbox->body.text().text()), QStringLiteral("hello bob"));
    QCOMPARE(inbox->vGroupID, vGroupID);
    QVERIFY(inbox->decodeContextOpen);
    QVERIFY(!inbox->sentBySelf);
    QVERIFY(!inbox->bodyKey.isEmpty());
    QVERIFY(inbox->targetUsers == QList<ZemvoUser *>{m_aliceRow});
    // The pair is used up: it expires now.
    QVERIFY(ZemvoKeyPair(keyId).expireTime != 0);
    // A second unlock calls nothing and says so.
    r = ZemvoMessageDecoder::unlock(inbox, packet);
    QCOMPARE(r.code, 7);
    QCOMPARE(r.status, 1);
    int status = 0;
    QCOMPARE(ZemvoMessageDecoder::closeDecodeContext(inbox->msgID, status), 1);
    ZemvoDBObject::deferredDelete(inbox);
}

// The sign-in sync's split decode: messages opened at once on other
// threads with the key pairs read when the sync began, then finished on
// their own thread, open as one decode does and use their pairs up; a pair
// made after the snapshot is read from the store when the message finishes.
void tst_ZemvoMessageDecoder::opensAheadOnOtherThreadsWithTheSyncKeys()
{
    const QString vGroupID = oneToOneId(m_aliceRow);
    constexpr int kMessages = 6;
    QList<int> keyIds;
    QList<QByteArray> packets;
    std::shared_ptr<const ZemvoKeyPairSnapshot> keys;
    for (int i = 0; i < kMessages; ++i) {
        if (i == kMessages - 1)
            keys = ZemvoKeyPairSnapshot::take(); // the last pair comes after it
        keyIds << m_nextKey++;
        packets << m_alice->encode(vGroupID, textBody(m_alice->account.userName, QStringLiteral("ahead %1").arg(i)),
                                   publishKey(keyIds.last()));
        QVERIFY(!packets.last().isEmpty());
    }
    QVERIFY(keys && !keys->pairsWithID(keyIds.last()));
    QList<ZemvoInbox *> inboxes;
    std::vector<std::unique_ptr<ZemvoDecodeAhead>> aheads;
    for (int i = 0; i < kMessages; ++i) {
        inboxes << received(QStringLiteral("M-ahead%1").arg(i), vGroupID, m_aliceRow, *m_alice);
        aheads.push_back(std::make_unique<ZemvoDecodeAhead>(inboxes.last(), packets.at(i)));
    }
    std::vector<std::thread> threads;
    for (auto &ahead : aheads)
        threads.emplace_back([&ahead, &keys]() { ahead->open([&keys](int id) { return keys->pairsWithID(id); }); });
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < kMessages; ++i) {
        const ZemvoMessageResult r = ZemvoMessageDecoder::finishDecode(inboxes.at(i), *aheads.at(i));
        QCOMPARE(r.code, 0);
        QCOMPARE(QString::fromStdString(inboxes.at(i)->body.text().text()), QStringLiteral("ahead %1").arg(i));
        QVERIFY(inboxes.at(i)->decodeContextOpen);
        QVERIFY2(ZemvoKeyPair(keyIds.at(i)).expireTime != 0, qPrintable(QString::number(i)));
        int status = 0;
        QCOMPARE(ZemvoMessageDecoder::closeDecodeContext(inboxes.at(i)->msgID, status), 1);
        ZemvoDBObject::deferredDelete(inboxes.at(i));
    }
}

// Deleting a message closes its decode context (the message links reach
// the decoder, as the runtime installs them): the same message received
// again in the session, say after its row was refused and dropped, opens
// instead of meeting a context that is still open.
void tst_ZemvoMessageDecoder::deletedMessageCanBeReceivedAgain()
{
    ZemvoSessionMessageEnvironment environment;
    ZemvoMessageEnvironment::install(&environment);
    const QString vGroupID = oneToOneId(m_aliceRow);
    const QByteArray packet = m_alice->encode(
        vGroupID, textBody(m_alice->account.userName, QStringLiteral("once more")), publishKey(m_nextKey++));
    QVERIFY(!packet.isEmpty());
    ZemvoInbox *first = received(QStringLiteral("M-again"), vGroupID, m_aliceRow, *m_alice);
    QCOMPARE(ZemvoMessageDecoder::decodeBody(first, packet).code, 0);
    first->deleteSafe();
    QVERIFY(!first->decodeContextOpen);
    ZemvoDBObject::deferredDelete(first);

    ZemvoInbox *again = received(QStringLiteral("M-again"), vGroupID, m_aliceRow, *m_alice);
    const ZemvoMessageResult r = ZemvoMessageDecoder::decodeBody(again, packet);
    QCOMPARE(r.status, 1);
    QCOMPARE(r.code, 0);
    QCOMPARE(QString::fromStdString(again->body.text().text()), QStringLiteral("once more"));
    again->deleteSafe();
    ZemvoDBObject::deferredDelete(again);
    // Nothing is left open for it.
    int status = 0;
    QVERIFY(ZemvoMessageDecoder::closeDecodeContext(QStringLiteral("M-again"), status) != 1);
    ZemvoMessageEnvironment::install(nullptr);
}

void tst_ZemvoMessageDecoder::refusals_data()
{
    QTest::addColumn<QString>("sender");    // "alice" or "phone"
    QTest::addColumn<QString>("convo");     // the vGroupID the payload names
    QTest::addColumn<QString>("claimed");   // the body's sender name
    QTest::addColumn<QString>("body");      // "text", or a room state listing bob with "claimed" or "carol"
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("senderKept");

    QTest::newRow("one-to-one, own id") << "alice" << "own" << "alice@example.org" << "text" << 0 << true;
    QTest::newRow("forged name") << "alice" << "own" << "mallory@example.org" << "text" << 35 << true;
    QTest::newRow("one-to-one id of another pair") << "alice" << "carol" << "alice@example.org" << "text" << 11
                                                   << true;
    QTest::newRow("room, sender a member") << "alice" << "room-with-sender" << "alice@example.org" << "text" << 0
                                           << true;
    QTest::newRow("room, sender not a member") << "alice" << "room-without-sender" << "alice@example.org" << "text"
                                               << 11 << true;
    // A device added after the room was made keeps its texts: the commit
    // then asks the members for the room's state.
    QTest::newRow("unknown room, plain message") << "alice" << "unknown-room" << "alice@example.org" << "text" << 0
                                                 << true;
    QTest::newRow("unknown room, state listing the sender") << "alice" << "unknown-room" << "alice@example.org"
                                                            << "claimed" << 0 << true;
    QTest::newRow("unknown room, state without the sender") << "alice" << "unknown-room" << "alice@example.org"
                                                            << "carol" << 11 << true;
    QTest::newRow("unknown group") << "alice" << "unknown-group" << "alice@example.org" << "text" << 0 << true;
    // Last: the forged phone-number sender is dropped from the store.
    QTest::newRow("forged phone number") << "phone" << "own" << "+15550100002" << "text" << 35 << false;
}

void tst_ZemvoMessageDecoder::refusals()
{
    QFETCH(QString, sender);
    QFETCH(QString, convo);
    QFETCH(QString, claimed);
    QFETCH(QString, body);
    QFETCH(int, code);
    QFETCH(bool, senderKept);

    const Sender &device = sender == "alice" ? *m_alice : *m_phone;
    ZemvoUser *row = sender == "alice" ? m_aliceRow : m_phoneRow;
    const QString n = QString::number(m_nextMsg++);
    QString vGroupID;
    if (convo == "own") {
        vGroupID = oneToOneId(row);
    } else if (convo == "carol") {
        vGroupID = oneToOneId(m_carol);
    } else if (convo.startsWith("room-with")) {
        vGroupID = QStringLiteral("S%1").arg(n, 64, QLatin1Char('a'));
        QList<ZemvoUser *> members{getSelfUser(), m_carol};
        if (convo == "room-with-sender")
            members.append(row);
        auto *room = new ZemvoConvo(vGroupID, QStringLiteral("room ") + n, members, 0, ZemvoConvo::Room, true, 0, true);
        QVERIFY(getConvoWithVGroupID(vGroupID) == room);
    } else if (convo == "unknown-room") {
        vGroupID = QStringLiteral("S%1").arg(n, 64, QLatin1Char('b'));
    } else {
        vGroupID = QStringLiteral("G%1").arg(n, 64, QLatin1Char('c'));
    }
    QVERIFY(!vGroupID.isEmpty());
    const QString member = body == "claimed" ? claimed : m_carol->getUserID();
    const QByteArray payload = body == "text" ? textBody(claimed, QStringLiteral("text ") + n)
                                              : roomStateBody(claimed, {m_session->userName(), member});
    const QByteArray packet = device.encode(vGroupID, payload, publishKey(m_nextKey++));
    ZemvoInbox *inbox = received(QStringLiteral("M-") + n, vGroupID, row, device);

    const ZemvoMessageResult r = ZemvoMessageDecoder::decodeBody(inbox, packet);
    QCOMPARE(r.code, code);
    QCOMPARE(r.status == 1, code == 0);
    QCOMPARE(getUserWithUserID(device.account.userName) != nullptr, senderKept);
    // A refused message never counts as opened.
    QCOMPARE(inbox->decodeContextOpen, code == 0);
    int status = 0;
    ZemvoMessageDecoder::closeDecodeContext(inbox->msgID, status);
    ZemvoDBObject::deferredDelete(inbox);
}

// A packet naming key 2^32 + k must not open, nor use up, key k.
void tst_ZemvoMessageDecoder::keyIdBeyondThirtyTwoBitsIsRefused()
{
    const int keyId = m_nextKey++;
    const QString vGroupID = oneToOneId(m_aliceRow);
    const QByteArray packet = m_alice->encode(vGroupID, textBody(m_alice->account.userName, QStringLiteral("wrapped")),
                                              publishKey(keyId, (qint64(1) << 32) + keyId));
    QVERIFY(!packet.isEmpty());
    ZemvoInbox *inbox = received(QStringLiteral("M-wrapped"), vGroupID, m_aliceRow, *m_alice);
    // Kept as a placeholder, like a message whose key is gone.
    const ZemvoMessageResult r = ZemvoMessageDecoder::decodeBody(inbox, packet);
    QCOMPARE(r.code, 0);
    QCOMPARE(inbox->type, int(ZemvoBodyContent::MsgType_DecryptionError));
    QVERIFY(!inbox->body.has_text());
    QCOMPARE(ZemvoKeyPair(keyId).expireTime, 0);
    int status = 0;
    ZemvoMessageDecoder::closeDecodeContext(inbox->msgID, status);
    ZemvoDBObject::deferredDelete(inbox);
}

void tst_ZemvoMessageDecoder::roomStateMembers_data()
{
    QTest::addColumn<QString>("convo");   // "new room", "member", "moderator"
    QTest::addColumn<int>("padding");     // known members listed before the new one
    QTest::addColumn<bool>("created");    // the unknown member becomes a user
    QTest::newRow("new room by its creator") << "new room" << 0 << true;
    QTest::newRow("stored room, its moderator") << "moderator" << 0 << true;
    QTest::newRow("stored room, a plain member") << "member" << 0 << false;
    QTest::newRow("beyond the member cap") << "new room" << ZemvoMessageTargets::maxStateMembers << false;
}

// Who a room state may make users for, how many, and which names a row
// known only by its hash takes.
void tst_ZemvoMessageDecoder::roomStateMembers()
{
    QFETCH(QString, convo);
    QFETCH(int, padding);
    QFETCH(bool, created);
    const QString n = QString::number(m_nextMsg++);
    const QString vGroupID = QStringLiteral("S%1").arg(n, 64, QLatin1Char('d'));
    if (convo != "new room") {
        auto *room = new ZemvoConvo(vGroupID, QStringLiteral("room ") + n, {getSelfUser(), m_carol, m_aliceRow}, 0,
                                    ZemvoConvo::Room, true, 0, true);
        room->setModerators(convo == "moderator" ? QList<ZemvoUser *>{m_aliceRow} : QList<ZemvoUser *>{m_carol});
    }
    // A row the channel made for a sender it knows only by hash.
    const QString daveName = QStringLiteral("dave") + n + QStringLiteral("@example.org");
    const QString daveHash = userIdHash(daveName);
    int32_t status = 0;
    ZemvoContextRef ctx = activeSessionGetActiveContext(m_session->handle(), &status);
    CFStringRef hashText = cfStringFromQString(daveHash);
    const QString key = qStringFromCFString(zemvoContextLocalUserHash(ctx, hashText), true);
    CFRelease(hashText);
    ZemvoUserFields fields;
    fields.userIDHash = key;
    fields.secureUserID = ZemvoSessionSeal::sealString(ZemvoUser::sealSite(key, QStringLiteral("UserIDSec")), daveHash);
    fields.stampTimeFound = true;
    ZemvoUser *dave = getOrCreateUser(fields);
    QVERIFY(dave);
    QCOMPARE(dave->userIDType, -1);

    const QString newcomer = QStringLiteral("new") + n + QStringLiteral("@example.org");
    MessageBody body;
    body.set_senderusername(m_alice->account.userName.toStdString());
    auto *state = body.mutable_control()->mutable_update();
    state->set_justcreated(convo == "new room");
    for (const QString &name : {m_session->userName(), m_alice->account.userName})
        state->add_activemembers()->set_name(name.toStdString());
    // The hash of one user with the name of another: that name is refused;
    // the name that hashes to it is taken.
    for (const QString &name : {m_carol->getUserID(), daveName}) {
        auto *member = state->add_activemembers();
        member->set_idhash(daveHash.toStdString());
        member->set_name(name.toStdString());
    }
    for (int i = 0; i < padding; ++i)
        state->add_activemembers()->set_name(m_carol->getUserID().toStdString());
    state->add_activemembers()->set_name(newcomer.toStdString());
    const QByteArray packet =
        m_alice->encode(vGroupID, QByteArray::fromStdString(body.SerializeAsString()), publishKey(m_nextKey++));
    ZemvoInbox *inbox = received(QStringLiteral("M-state-") + n, vGroupID, m_aliceRow, *m_alice);
    const ZemvoMessageResult r = ZemvoMessageDecoder::decodeBody(inbox, packet);
    QCOMPARE(r.code, 0);
    QCOMPARE(getUserWithUserID(newcomer) != nullptr, created);
    QCOMPARE(dave->getUserID(), daveName);
    QVERIFY(inbox->targetUsers.size() <= ZemvoMessageTargets::maxStateMembers);
    ZemvoMessageDecoder::closeDecodeContext(inbox->msgID, status);
    ZemvoDBObject::deferredDelete(inbox);
}

void tst_ZemvoMessageDecoder::missingKeyGivesPlaceholder()
{
    const QString vGroupID = oneToOneId(m_aliceRow);
    // The key the packet names was never stored here.
    const QByteArray packet = m_alice->encode(vGroupID, textBody(m_alice->account.userName, "lost"), publishKey(999));
    ZemvoDBAdapter::execQuery(QStringLiteral("DELETE FROM Zemvo_KeyPair WHERE identifier = 999"));
    ZemvoInbox *inbox = received(QStringLiteral("M-lost"), vGroupID, m_aliceRow, *m_alice);

    const ZemvoMessageResult r = ZemvoMessageDecoder::decodeBody(inbox, packet);
    // The message stays, as a placeholder the user sees.
    QCOMPARE(r.code, 0);
    QCOMPARE(inbox->type, int(ZemvoBodyContent::MsgType_DecryptionError));
    QVERIFY(inbox->body.has_decryptionerror());
    QCOMPARE(QString::fromStdString(inbox->body.decryptionerror().debugmessage()),
             QStringLiteral("Get Key ID - key not found."));
    QVERIFY(!inbox->body.decryptionerror().haskey());
    QVERIFY(inbox->targetUsers == QList<ZemvoUser *>{m_aliceRow});
    int status = 0;
    ZemvoMessageDecoder::closeDecodeContext(inbox->msgID, status);
    ZemvoDBObject::deferredDelete(inbox);
}

void tst_ZemvoMessageDecoder::ownOtherDeviceGivesCompanion_data()
{
    QTest::addColumn<bool>("hashOfAnother"); // the second target list names carol's hash with alice's name
    QTest::addColumn<int>("code");
    QTest::newRow("copy to alice") << false << 0;
    QTest::newRow("target name and hash disagree") << true << 14;
}

// A message this user sent from another device: filed under the peer the
// body names and kept as the outbox companion this device shows.
void tst_ZemvoMessageDecoder::ownOtherDeviceGivesCompanion()
{
    QFETCH(bool, hashOfAnother);
    QFETCH(int, code);
    static std::unique_ptr<Sender> laptop;
    ZemvoUser *self = getSelfUser();
    if (!laptop) {
        laptop = std::make_unique<Sender>(m_bob.userName, QStringLiteral("device-") + m_bob.userName, m_bob.rootKeys);
        addDeviceRow(self, *laptop);
    }
    const QString vGroupID = oneToOneId(m_aliceRow);
    MessageBody body;
    body.set_senderusername(m_bob.userName.toStdString());
    body.mutable_text()->set_text("from my laptop");
    body.add_targetusers(m_alice->account.userName.toStdString());
    auto *target = body.add_targetusersv2();
    target->set_userid((hashOfAnother ? m_carol : m_aliceRow)->getServerIDHash().toStdString());
    target->set_username(m_alice->account.userName.toStdString());
    const QByteArray packet =
        laptop->encode(vGroupID, QByteArray::fromStdString(body.SerializeAsString()), publishKey(m_nextKey++));
    ZemvoInbox *inbox = received(QStringLiteral("M-own-") + QString::number(m_nextMsg++), vGroupID, self, *laptop);

    const ZemvoMessageResult r = ZemvoMessageDecoder::decodeBody(inbox, packet);
    QCOMPARE(r.code, code);
    QVERIFY(inbox->sentBySelf);
    if (code == 0) {
        QVERIFY(inbox->targetUsers == QList<ZemvoUser *>{m_aliceRow});
        auto *companion = dynamic_cast<ZemvoOutbox *>(inbox->companion);
        QVERIFY(companion);
        QCOMPARE(companion->msgID, inbox->msgID);
        QVERIFY(companion->tMsgID.isEmpty());
        QVERIFY(companion->sentBySelf);
        QCOMPARE(companion->timestamp, inbox->timestamp);
        QCOMPARE(companion->bodyKey, inbox->bodyKey);
        QCOMPARE(companion->vGroupID, vGroupID);
        QCOMPARE(QString::fromStdString(companion->body.text().text()), QStringLiteral("from my laptop"));
        ZemvoDBObject::deferredDelete(companion);
    }
    int status = 0;
    ZemvoMessageDecoder::closeDecodeContext(inbox->msgID, status);
    ZemvoDBObject::deferredDelete(inbox);
}

QTEST_GUILESS_MAIN(tst_ZemvoMessageDecoder)
#include "tst_ZemvoMessageDecoder.moc"
