// Received call signals over a real SQLCipher store and core session: the
// call recorded on its conversation, one visible message per call, who may
// end a call, and silent rings.
#include "ConvoTestSupport.h"
#include "CoreConvoIds.h"
#include "ManualCallClock.h"

#include "MessageBody.pb.h"
#include "ZemvoAudioVideoControlMgr.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoFind.h"
#include "ZemvoInbox.h"
#include "ZemvoRecordingAVSession.h"
#include "ZemvoUser.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ZemvoCore;
using Mgr = ZemvoAudioVideoControlMgr;

namespace {

constexpr qint64 kNow = 1800000000;

}

class tst_ZemvoCallReceive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startIsRecordedAndRings();
    void summaryEndsTheCallOnlyFromItsHost_data();
    void summaryEndsTheCallOnlyFromItsHost();
    void summaryNeverEndsAnotherConversationsCall();
    void silentRingFromOwnDeviceStopsTheRing();

private:
    ZemvoConvo *makeConvo(int type, const QList<ZemvoUser *> &members);
    // A received call message from `sender` in `convo`, in its cache.
    ZemvoInbox *receive(ZemvoConvo *convo, ZemvoUser *sender, const QString &msgID,
                        const ZemvoAudioVideoControlMessage &signal);

    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    ZemvoUser *m_bob = nullptr;
    ZemvoUser *m_cat = nullptr;
    ManualCallClock m_clock;
    ZemvoRecordingAVSession m_media;
    std::unique_ptr<Mgr> m_mgr;
    int m_nextId = 0;
    QList<ZemvoInbox *> m_received;
};

void tst_ZemvoCallReceive::initTestCase()
{
    QVERIFY(m_dir.isValid());
    StoreTest::useDataDirectory(m_dir.path());
    m_environment = new EnvironmentMgr(ZemvoEditionEnterprise, true);
    m_environment->setMaxMessageTTL(604800);
    ConvoTest::installHooks(m_environment);
    ConvoTest::clockNow = kNow;
    ZemvoConvoHooks::instance().generateVGroupID = &ConvoTest::coreVGroupID;
    QVERIFY(RowTest::createStore(RowTest::generateAccount(QStringLiteral("ann"))));
    QVERIFY(RowTest::signIn());
    QVERIFY(getSelfUser());
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    m_cat = ConvoTest::user(QStringLiteral("cat"));
    QVERIFY(m_bob && m_cat);
    m_bob->Save();
    m_cat->Save();
}

void tst_ZemvoCallReceive::cleanupTestCase()
{
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_environment;
}

void tst_ZemvoCallReceive::init()
{
    m_media = ZemvoRecordingAVSession();
    m_mgr = std::make_unique<Mgr>(&m_clock);
    m_mgr->setSessionManager(&m_media);
}

void tst_ZemvoCallReceive::cleanup()
{
    m_mgr.reset();
    // What the manager took out of its conversation is freed, as the
    // commit step frees what it does not store.
    for (ZemvoInbox *message : qAsConst(m_received)) {
        if (message->isDeleted())
            delete message;
    }
    m_received.clear();
}

ZemvoConvo *tst_ZemvoCallReceive::makeConvo(int type, const QList<ZemvoUser *> &members)
{
    ZemvoConvoFind find;
    find.createIfMissing = true;
    find.convoType = type;
    if (type == ZemvoConvo::OneToOne)
        find.addUserName(members.first()->getUserID());
    ZemvoConvo *convo = find.serviceExecute();
    if (convo && type != ZemvoConvo::OneToOne) {
        for (ZemvoUser *user : members)
            convo->addMember(user);
    }
    return convo;
}

ZemvoInbox *tst_ZemvoCallReceive::receive(ZemvoConvo *convo, ZemvoUser *sender, const QString &msgID,
                                          const ZemvoAudioVideoControlMessage &signal)
{
    auto *message = new ZemvoInbox(MsgState_Committed, false, msgID, convo->vGroupID, 7000, 0, int(kNow), ++m_nextId,
                                   QStringLiteral("app"), sender->userIDHash, 0, nullptr);
    MessageBody body;
    signal.buildBody(body, {});
    message->setBody(body, true, false);
    convo->updateFromMessage(message);
    m_received.append(message);
    return message;
}

void tst_ZemvoCallReceive::startIsRecordedAndRings()
{
    ZemvoConvo *convo = makeConvo(ZemvoConvo::OneToOne, {m_bob});
    QVERIFY(convo);
    const auto start = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, "call-1", "key",
                                                                "127.0.0.1:9", QString(), {}, QString(),
                                                                convo->vGroupID, std::nullopt, {}, false);
    ZemvoInbox *message = receive(convo, m_bob, "s-1", start);
    QVERIFY(m_mgr->processControlMessage(message));
    QVERIFY(convo->currentCall.active);
    QCOMPARE(convo->currentCall.callId, QStringLiteral("call-1"));
    QCOMPARE(convo->currentCall.startedBy, m_bob->userIDHash);
    QCOMPARE(convo->currentCall.startMsgId, QStringLiteral("s-1"));
    QVERIFY(!message->bodyText.isEmpty());
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_RINGING);
    QCOMPARE(m_mgr->startMsgId(), QStringLiteral("s-1"));
}

void tst_ZemvoCallReceive::summaryEndsTheCallOnlyFromItsHost_data()
{
    QTest::addColumn<bool>("fromHost");
    QTest::newRow("from the host") << true;
    QTest::newRow("from another member") << false;
}

void tst_ZemvoCallReceive::summaryEndsTheCallOnlyFromItsHost()
{
    QFETCH(bool, fromHost);
    ZemvoConvo *room = makeConvo(ZemvoConvo::Room, {m_bob, m_cat});
    QVERIFY(room);
    const QString callId = QStringLiteral("meeting-%1").arg(fromHost);
    const QString startId = "start-" + callId;
    const auto start = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, callId, "key", "127.0.0.1:9",
                                                                QString(), {}, QString(), room->vGroupID,
                                                                std::nullopt, {}, false);
    ZemvoInbox *startMessage = receive(room, m_bob, startId, start);
    QVERIFY(m_mgr->processControlMessage(startMessage));
    m_mgr->joinIncomingCall({}, QString(), nullptr, nullptr);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_CONNECTED_INCOMING);

    const auto summary = ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_COMPLETEDCALL, callId, startId, 42);
    ZemvoInbox *summaryMessage = receive(room, fromHost ? m_bob : m_cat, "sum-" + callId, summary);
    QVERIFY(m_mgr->processControlMessage(summaryMessage));
    // The summary itself never stays: one message per call.
    QVERIFY(summaryMessage->isDeleted());
    const auto shown = ZemvoAudioVideoControlMessage::createFromMessageBody(startMessage->getBody());
    QVERIFY(shown);
    if (fromHost) {
        QCOMPARE(shown->kind, int(ZEMVO_AV_MSG_COMPLETEDCALL));
        QCOMPARE(shown->callDuration, quint64(42));
        QVERIFY(!room->currentCall.active);
        QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
    } else {
        QCOMPARE(shown->kind, int(ZEMVO_AV_MSG_STARTCALL));
        QVERIFY(room->currentCall.active);
        QCOMPARE(m_mgr->state(), Mgr::VV_FSM_CONNECTED_INCOMING);
    }
}

void tst_ZemvoCallReceive::summaryNeverEndsAnotherConversationsCall()
{
    ZemvoConvo *room = makeConvo(ZemvoConvo::Room, {m_bob, m_cat});
    ZemvoConvo *withCat = makeConvo(ZemvoConvo::OneToOne, {m_cat});
    QVERIFY(room && withCat);
    const auto start = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, "room-call", "key",
                                                                "127.0.0.1:9", QString(), {}, QString(),
                                                                room->vGroupID, std::nullopt, {}, false);
    ZemvoInbox *startMessage = receive(room, m_bob, "room-start", start);
    QVERIFY(m_mgr->processControlMessage(startMessage));
    // Cat names the room's call in their own conversation with us.
    const auto summary = ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_COMPLETEDCALL, "room-call",
                                                                    "unknown-start", 0);
    QVERIFY(m_mgr->processControlMessage(receive(withCat, m_cat, "cat-sum", summary)));
    QVERIFY(room->currentCall.active);
    QCOMPARE(ZemvoAudioVideoControlMessage::createFromMessageBody(startMessage->getBody())->kind,
             int(ZEMVO_AV_MSG_STARTCALL));
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_RINGING);
}

void tst_ZemvoCallReceive::silentRingFromOwnDeviceStopsTheRing()
{
    ZemvoConvo *convo = makeConvo(ZemvoConvo::OneToOne, {m_bob});
    const auto start = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, "call-ring", "key",
                                                                "127.0.0.1:9", QString(), {}, QString(),
                                                                convo->vGroupID, std::nullopt, {}, false);
    QVERIFY(m_mgr->processControlMessage(receive(convo, m_bob, "ring-start", start)));
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_RINGING);
    const auto ring = ZemvoAudioVideoControlMessage::makeSilentRing(ZEMVO_AV_MSG_SILENTRING, "ring-start");
    // Another user's silent ring does not stop it...
    ZemvoInbox *fromBob = receive(convo, m_bob, "ring-bob", ring);
    QVERIFY(m_mgr->processControlMessage(fromBob));
    QVERIFY(fromBob->isDeleted());
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_RINGING);
    // ...one from the user's other device does.
    QVERIFY(m_mgr->processControlMessage(receive(convo, getSelfUser(), "ring-self", ring)));
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
}

QTEST_GUILESS_MAIN(tst_ZemvoCallReceive)
#include "tst_zemvocallreceive.moc"
