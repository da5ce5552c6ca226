// The secure room manager over a real SQLCipher store with real users and
// rooms: tombstones that survive a restart, the recovery requests queued
// while the login download runs, which recovery answers are taken and what
// they download, room changes applied as received, and the messages a
// state-only download brings.
#include "ConvoTestStart.h"

#include "ZemvoApp.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoGroupControlChangeRoomConfiguration.h"
#include "ZemvoGroupControlSyncRecoveryRsp.h"
#include "ZemvoGuardMgr.h"
#include "ZemvoInbox.h"
#include "ZemvoMessageSender.h"
#include "ZemvoMsgSubscriberMgr.h"
#include "ZemvoOutbox.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoSendContext.h"

#include "MessageBody.pb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace ZemvoCore;

namespace {

using Body = std::function<void(MessageBody &)>;

// Pads with dots up to 32 characters: "app" becomes "app" and 29 dots. A longer stem is returned
// whole, not cut, so the result is at least 32 characters but not always exactly that.
QString id32(const QString &stem)
{
    return stem.leftJustified(32, QLatin1Char('.'));
}

// Keeps the sends and downloads handed to it.
class RecordingSender : public ZemvoMessageSender
{
public:
    // A refused send leaves only its outbox pointer behind, because the context isn't kept; an
    // accepted one is kept as the context, through which the outbox can be reached.
    bool sendControlMessage(ZemvoSendContext *context) override
    {
        if (refuse) {
            refused.append(context->outbox());
            return false;
        }
        sent.append(context);
        return true;
    }
    // Reports success without fetching anything. The stubs now belong to this object and are
    // deleted in clear(), so a test must not use them after that.
    bool downloadMessages(const QList<ZemvoMessage *> &stubs, int mode) override
    {
        downloads.append(stubs);
        modes.append(mode);
        return true;
    }
    bool queueConvoBackup() override
    {
        ++backups;
        return true;
    }
    void clear()
    {
        // The send worker would have stored or dropped each outbox.
        for (const QPointer<ZemvoSendContext> &context : sent) {
            // A context that a test has already let go reads as null here and is skipped. For the
            // others the outbox is fetched before the context is deleted, since the context is the
            // only way to it.
            if (context && context->outbox())
                ZemvoDBObject::deferredDelete(context->outbox());
            delete context.data();
        }
        sent.clear();
        refused.clear();
        refuse = false;
        qDeleteAll(downloads);
        downloads.clear();
        modes.clear();
    }
    // QPointer, because contexts delete themselves through the event loop during a test. The entry
    // then turns null but stays in the list, so the size still counts every accepted send since
    // the last clear().
    QList<QPointer<ZemvoSendContext>> sent;
    bool refuse = false;
    QList<ZemvoOutbox *> refused; // the rows of refused sends, released meanwhile
    // One flat list over all calls, while modes gets one entry per call: a single call with two
    // stubs gives two downloads and one mode.
    QList<ZemvoMessage *> downloads;
    QList<int> modes;
    int backups = 0;
};

} // namespace

// Most tests feed a message to m_registry.commitMessage(), which passes it on to m_mgr, and then
// look at the room, the store and what m_sender recorded. Store, rooms and tombstones are shared
// by all slots, so each test uses room ids of its own.
class TstZemvoSecureRoomMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void handledTypes();
    void tombstonesSurviveARestart();
    void recoveryRequestsWaitForTheLoginDownload();
    void recoveryRowsGoWithTheirSends();
    void recoveryAnswersTakenFromMembersOnly_data();
    void recoveryAnswersTakenFromMembersOnly();
    void unsyncedRoomTakesAWholeStateFromASettingsChange();
    void leavesAndDeletes();
    void memberChangesMoveTheGuardLevel();
    void pinnedOnlyFromOwnDevices();
    void stateOnlyDownloadKeepsWithoutApplying();
    void roomErrorTexts_data();
    void roomErrorTexts();

private:
    ZemvoConvo *makeRoom(const QString &vGroupID, bool synced);
    ZemvoInbox *received(const QString &vGroupID, ZemvoUser *sender, int type, const Body &body);
    std::shared_ptr<SyncMsgEvent> event(const QString &msgID, int type, int timestamp, ZemvoUser *sender);
    void restart();

    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    // restart() replaces the three user pointers, so a copy taken before it must not be used
    // afterwards.
    ZemvoUser *m_bob = nullptr; // the rooms' moderator
    ZemvoUser *m_cy = nullptr;  // a member
    ZemvoUser *m_dee = nullptr; // an outsider
    // The manager's clock in milliseconds. The lambda given to the manager reads this member at
    // each call, so a change here is seen at once.
    qint64 m_now = 1'700'000'000'000;
    std::unique_ptr<ZemvoSecureRoomMgr> m_mgr;
    // Declared before the registry that keeps a pointer to it, so it is destroyed after the
    // registry.
    RecordingSender m_sender;
    ZemvoMsgSubscriberMgr m_registry;
    // Numbers the received messages, so that each gets an id no other test has used.
    int m_next = 0;
};

void TstZemvoSecureRoomMgr::initTestCase()
{
    // pinnedOnlyFromOwnDevices counts a log line, so the capture has to be in place before any
    // test runs.
    StoreTest::LogCapture::instance().install();
    if (!ConvoTest::signIn(m_dir, 0, m_environment))
        return;
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    m_cy = ConvoTest::user(QStringLiteral("cy"));
    m_dee = ConvoTest::user(QStringLiteral("dee"));
    QVERIFY(m_bob && m_cy && m_dee);
    ConvoTest::storeAndList({m_bob, m_cy, m_dee});
    m_mgr = std::make_unique<ZemvoSecureRoomMgr>([this] { return m_now; });
    m_registry.setMessageSender(&m_sender);
    m_registry.setSecureRoomMgr(m_mgr.get());
}

void TstZemvoSecureRoomMgr::cleanupTestCase()
{
    m_sender.clear();
    RowTest::signOut();
    // The registry holds a plain pointer, so it lets go of the manager before the manager is
    // deleted.
    m_registry.setSecureRoomMgr(nullptr);
    m_mgr.reset();
    ConvoTest::removeHooks();
    delete m_environment;
}

// Runs before each test function and before each data row, so recorded sends and log lines never
// carry over and counts start from zero.
void TstZemvoSecureRoomMgr::init()
{
    StoreTest::LogCapture::instance().clear();
    m_sender.clear();
}

// Bob is moderator and Cy a member; Dee and the signed-in user are not in the list. Without synced
// the room has no state event, which is what the recovery and settings tests need.
ZemvoConvo *TstZemvoSecureRoomMgr::makeRoom(const QString &vGroupID, bool synced)
{
    auto *convo = new ZemvoConvo(vGroupID, QStringLiteral("Plans"), {m_bob, m_cy}, 3600, ZemvoConvo::Room, true, 0,
                                 true);
    convo->createdBy = m_bob;
    convo->addModerator(m_bob, false);
    convo->Save();
    // The state event has timestamp 100. It counts as the room's first event, so one more applied
    // change brings the total to two.
    if (synced)
        convo->addNonAuthoritativeCtlMessageEvent(event(id32(vGroupID + "-state"), 4001, 100, m_bob));
    return convo;
}

// Builds an event that passes the checks on a recovery answer when the caller gives a full-length
// msgID; the key is 32 bytes. Tests shorten one of the two to make it unacceptable.
std::shared_ptr<SyncMsgEvent> TstZemvoSecureRoomMgr::event(const QString &msgID, int type, int timestamp,
                                                           ZemvoUser *sender)
{
    auto e = std::make_shared<SyncMsgEvent>();
    e->msgID = msgID;
    e->msgKey = QByteArray(32, 'k');
    e->senderUserIDHash = sender->getServerIDHash();
    e->senderAppIDHash = id32("app");
    e->msgType = type;
    // The control type is the message type less 4000: 4001 gives 1 and 4003 gives 3.
    e->ctlMsgType = type == 4003 ? 3 : type - 4000;
    e->timestamp = timestamp;
    return e;
}

// Builds a message as if it had just arrived from the sender. The callback fills the body, which
// is then serialized, so the code under test has to parse it from bytes. It is marked not to be
// stored or notified.
ZemvoInbox *TstZemvoSecureRoomMgr::received(const QString &vGroupID, ZemvoUser *sender, int type, const Body &body)
{
    const QString msgID = id32(QStringLiteral("in-%1").arg(++m_next));
    // The timestamp defaults to ten seconds before the test clock; tests that want a time close to
    // the state event's 100 overwrite it.
    auto *m = new ZemvoInbox(1, false, msgID, vGroupID, type, 0, int(ConvoTest::clockNow - 10), 0, id32("app"),
                             sender->userIDHash, m_next, nullptr);
    m->senderUser = sender;
    m->setPersist(false);
    m->setNotify(false);
    MessageBody parsed;
    body(parsed);
    m->setBodyData(QByteArray::fromStdString(parsed.SerializeAsString()), false, false);
    return m;
}

// Closes the store and opens it again, as the next start does; the
// manager is new, as in a new process.
void TstZemvoSecureRoomMgr::restart()
{
    // The registry is detached first and the manager goes before the store closes. Room pointers
    // from before this call are stale too, so rooms have to be looked up again by id.
    m_registry.setSecureRoomMgr(nullptr);
    m_mgr.reset();
    RowTest::signOut();
    QVERIFY(RowTest::signIn());
    ZemvoConvo::loadAllConvos(false, false);
    // The users of the closed store went with it.
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    m_cy = ConvoTest::user(QStringLiteral("cy"));
    m_dee = ConvoTest::user(QStringLiteral("dee"));
    QVERIFY(m_bob && m_cy && m_dee);
    for (ZemvoUser *u : {m_bob, m_cy, m_dee})
        u->addToUserList();
    m_mgr = std::make_unique<ZemvoSecureRoomMgr>([this] { return m_now; });
    m_registry.setSecureRoomMgr(m_mgr.get());
    // The new manager gets its tombstones from this call, so what isTombstoned() says afterwards
    // comes from the store and not from the old manager's memory.
    QVERIFY(m_mgr->loadTombstones());
}

void TstZemvoSecureRoomMgr::handledTypes()
{
    // A first argument of 0 turns down even a room's own type. The next two show that 1 isn't
    // enough by itself: 4010 is refused although its neighbours are handled, and so is 1000, the
    // type of a text.
    QVERIFY(!m_mgr->handlesMessageType(0, 4001, false));
    QVERIFY(!m_mgr->handlesMessageType(1, 4010, false));
    QVERIFY(!m_mgr->handlesMessageType(1, 1000, false));
    QVERIFY(m_mgr->handlesMessageType(2, 4014, false));
    QVERIFY(m_mgr->handlesMessageType(1, 4009, true));
}

// The late text of a room left in an earlier run is still dropped; the
// row carries the injected clock's seconds; being added again clears it.
void TstZemvoSecureRoomMgr::tombstonesSurviveARestart()
{
    const QString left = QStringLiteral("S-left-earlier");
    m_mgr->addConvoToTombstone(left);
    // Added twice on purpose: the store must still hold one row and the list one entry.
    m_mgr->addConvoToTombstone(left);
    const QString rows = QStringLiteral("SELECT count(*) FROM Zemvo_Tombstone WHERE vgroupId = ?");
    QCOMPARE(ConvoTest::scalar(rows, {left}), qint64(1));
    // The clock gives milliseconds and the row holds seconds: 1'700'000'000'000 becomes
    // 1'700'000'000.
    QCOMPARE(ConvoTest::scalar(QStringLiteral("SELECT timestamp FROM Zemvo_Tombstone WHERE vgroupId = ?"), {left}),
             m_now / 1000);
    QCOMPARE(m_mgr->tombstones().entries(), QStringList{left});

    restart();
    QVERIFY(m_mgr->isTombstoned(left));
    ZemvoInbox *late = received(left, m_bob, 1000, [](MessageBody &b) { b.mutable_text()->set_text("late"); });
    // True means the message was dealt with, not that it was kept. The drop shows in isDeleted(),
    // and no conversation may be created for it.
    QVERIFY(m_registry.commitMessage(late));
    QVERIFY(late->isDeleted());
    QVERIFY(!getConvoWithVGroupID(left));

    m_mgr->removeConvoFromTombstone(left);
    QVERIFY(!m_mgr->isTombstoned(left));
    QCOMPARE(ConvoTest::scalar(rows, {left}), qint64(0));
    // A second restart proves that the removal reached the store and not only the manager's
    // memory.
    restart();
    QVERIFY(!m_mgr->isTombstoned(left));
}

// Requests of one device for one room collapse into the later one; each
// device is answered once the download ends, rooms deleted meanwhile not;
// the answer goes to that device alone.
void TstZemvoSecureRoomMgr::recoveryRequestsWaitForTheLoginDownload()
{
    ZemvoConvo *room = makeRoom(QStringLiteral("S-asked"), true);
    makeRoom(QStringLiteral("S-asked-gone"), true);
    // A device has two ids. Incoming messages name it by appIDHash, while the device list of a
    // send holds appID, so Bob's request comes from the padded "bob-app" and his answer goes to
    // "bob-device".
    const auto device = [](ZemvoUser *user) {
        auto *app = new ZemvoApp(-1, user);
        app->appIDHash = id32(user->getUserID() + "-app");
        app->appID = user->getUserID() + "-device";
        user->apps.append(app);
        return app;
    };
    ZemvoApp *bobApp = device(m_bob);
    ZemvoApp *cyApp = device(m_cy);
    // Calling the mutable accessor marks the field as present even though nothing is set in it,
    // and that presence is what makes the body a recovery request.
    const auto request = [](MessageBody &b) { b.mutable_control()->mutable_recoveryrequest(); };
    m_mgr->enableQueuedRecoveryRequests();
    for (auto [who, app] : {std::pair{m_bob, bobApp}, std::pair{m_bob, bobApp}, std::pair{m_cy, cyApp}}) {
        ZemvoInbox *m = received(room->vGroupID, who, 4006, request);
        m->senderAppID = app->appIDHash;
        QVERIFY(m_registry.commitMessage(m));
    }
    ZemvoInbox *forGone = received(QStringLiteral("S-asked-gone"), m_bob, 4006, request);
    forGone->senderAppID = bobApp->appIDHash;
    QVERIFY(m_registry.commitMessage(forGone));
    // Four requests make three entries: Bob's two for S-asked count once, Cy's is separate, and
    // Bob's for S-asked-gone is kept because the room is different.
    QCOMPARE(m_mgr->queuedRecoveryRequestCount(), 3);
    QVERIFY(m_sender.sent.isEmpty());

    // The request stays queued when its room goes, so the check for a missing room has to happen
    // while the queue is processed: three entries give two answers.
    deleteConvoEverywhere(getConvoWithVGroupID(QStringLiteral("S-asked-gone")), ZemvoConvo::RoomDeleted, false);
    // Processing also turns queueing off, which is why the request at the end of this test is
    // answered without another call.
    m_mgr->processQueuedRecoveryRequests();
    QVERIFY(!m_mgr->isQueueingRecoveryRequests());
    QCOMPARE(m_mgr->queuedRecoveryRequestCount(), 0);
    QCOMPARE(m_sender.sent.size(), 2);
    for (const QPointer<ZemvoSendContext> &context : m_sender.sent) {
        QCOMPARE(context->msgType, 4007);
        QCOMPARE(context->sendToApps.size(), 1);
        const auto &[to, devices] = context->sendToApps.first();
        QCOMPARE(devices, QStringList{to->getUserID() + "-device"});
    }

    // Outside the download a request is answered at once.
    ZemvoInbox *now = received(room->vGroupID, m_cy, 4006, request);
    now->senderAppID = cyApp->appIDHash;
    QVERIFY(m_registry.commitMessage(now));
    QCOMPARE(m_sender.sent.size(), 3);
}

// A recovery request's row is on no conversation's list: it is released
// once its send completes, with a send released uncompleted (the push
// channel's pending uploads at sign-out), or at once when the send is
// refused.
void TstZemvoSecureRoomMgr::recoveryRowsGoWithTheirSends()
{
    ZemvoConvo *room = makeRoom(QStringLiteral("S-rows"), false);
    m_mgr->sendRoomRecoveryRequest(room, QString());
    QCOMPARE(m_sender.sent.size(), 1);
    QPointer<ZemvoSendContext> context = m_sender.sent.first();
    ZemvoOutbox *row = context->outbox();
    // While the send is under way the row must stay alive, since the context still refers to it.
    QVERIFY(row && !row->isReleased());
    QVERIFY(!room->messages.getItem(row->getMsgID()));
    emit context->signalRequestCompleted(context);
    // QTRY_VERIFY runs the event loop until the context has deleted itself and the QPointer reads
    // null.
    QTRY_VERIFY(!context);
    // The row is read after its release, so releasing must not free the memory at once.
    QVERIFY(row->isReleased() && row->releaseTime() != 0);

    m_mgr->sendRoomRecoveryRequest(room, QString());
    QCOMPARE(m_sender.sent.size(), 2);
    context = m_sender.sent.last();
    ZemvoOutbox *uncompleted = context->outbox();
    QVERIFY(uncompleted && !uncompleted->isReleased());
    // Deletes the context without the completion signal, so the row can only be released through
    // the context's own end.
    context->deleteLater();
    QTRY_VERIFY(!context);
    QVERIFY(uncompleted->isReleased() && uncompleted->releaseTime() != 0);

    // Stays set until the next clear(). The sender returns false, so the manager itself has to
    // release the row before sendRoomRecoveryRequest returns.
    m_sender.refuse = true;
    m_mgr->sendRoomRecoveryRequest(room, QString());
    QCOMPARE(m_sender.refused.size(), 1);
    QVERIFY(m_sender.refused.first() && m_sender.refused.first()->releaseTime() != 0);
}

// shortenedSecond names the field of the second event that loses its last character; empty leaves
// both whole. The row's name becomes part of the room id, so names must differ between rows.
void TstZemvoSecureRoomMgr::recoveryAnswersTakenFromMembersOnly_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("shortenedSecond");
    QTest::addColumn<bool>("taken");
    QTest::newRow("from a member") << "cy" << "" << true;
    QTest::newRow("from the user's own device") << "self" << "" << true;
    QTest::newRow("from an outsider") << "dee" << "" << false;
    QTest::newRow("an id one short") << "cy" << "msgID" << false;
    QTest::newRow("a key one short") << "cy" << "msgKey" << false;
}

// A member's answer downloads the named messages, state first and leaves
// last, each marked as fetched for recovery; an outsider's, or one with a
// single event another device could not fetch, downloads nothing.
void TstZemvoSecureRoomMgr::recoveryAnswersTakenFromMembersOnly()
{
    QFETCH(QString, from);
    QFETCH(QString, shortenedSecond);
    QFETCH(bool, taken);
    const QString vGroupID = QStringLiteral("S-recover-%1").arg(QTest::currentDataTag()).replace(' ', '-');
    makeRoom(vGroupID, false);
    // The order is reversed on purpose: the leave comes first in the list, so an answer passed on
    // unsorted would fail the comparisons below.
    QList<std::shared_ptr<SyncMsgEvent>> events{event(id32(vGroupID + "-leave"), 4003, 300, m_cy),
                                                event(id32(vGroupID + "-create"), 4001, 200, m_bob)};
    // For the row "an id one short" the full id is exactly 32 characters, so chopping leaves 31.
    // The key goes from 32 bytes to 31 in the same way. The leave event stays good, yet the whole
    // answer must be refused.
    if (shortenedSecond == "msgID")
        events[1]->msgID.chop(1);
    if (shortenedSecond == "msgKey")
        events[1]->msgKey.chop(1);
    ZemvoGroupControlSyncRecoveryRsp response(events);
    // The signed-in user isn't in the member list makeRoom() passes, so an answer from the user's
    // own device is accepted without being found there.
    ZemvoUser *sender = from == "cy" ? m_cy : from == "dee" ? m_dee : getSelfUser();
    QCOMPARE(m_mgr->onRecvRecoveryResponse(vGroupID, sender, &response), taken);
    if (!taken) {
        QVERIFY(m_sender.downloads.isEmpty());
        return;
    }
    QCOMPARE(m_sender.modes, QList<int>{ZemvoSecureRoomMgr::ModeFetchControl});
    QCOMPARE(m_sender.downloads.size(), 2);
    // Downloads 0 and 1 are events 1 and 0: the create goes ahead of the leave.
    QCOMPARE(m_sender.downloads.at(0)->getMsgID(), events.at(1)->msgID);
    QCOMPARE(m_sender.downloads.at(1)->getMsgID(), events.at(0)->msgID);
    for (ZemvoMessage *stub : m_sender.downloads) {
        QVERIFY(stub->recoveryEvent);
        QCOMPARE(stub->vGroupID, vGroupID);
    }
    // The stub's sender is worked out from the hash in the event, not from Cy or the user who sent
    // the answer.
    QCOMPARE(m_sender.downloads.at(0)->getSenderUser(), m_bob);
}

// A room without state takes a settings change whole (whatever its flags
// name), and the change makes it synced.
void TstZemvoSecureRoomMgr::unsyncedRoomTakesAWholeStateFromASettingsChange()
{
    ZemvoConvo *room = makeRoom(QStringLiteral("S-refresh"), false);
    ZemvoInbox *m = received(room->vGroupID, m_bob, 4004, [this](MessageBody &b) {
        MessageBody_Control_State *state = b.mutable_control()->mutable_update();
        // Cy is left out and Dee is the only master, so the list replaces Bob as moderator and
        // brings in someone who was an outsider.
        for (ZemvoUser *u : {m_bob, m_dee, getSelfUser()}) {
            auto *member = state->add_activemembers();
            member->set_idhash(u->getServerIDHash().toStdString());
            member->set_name(u->getUserID().toStdString());
            member->set_master(u == m_dee);
        }
        state->mutable_settings()->set_ttl(7200);
        state->mutable_settings()->set_bor(30);
        state->mutable_settings()->set_title("New name");
        state->mutable_settings()->set_desc("New purpose");
        // Only the description is flagged as changed, yet the title, the ttl of 7200 and the bor
        // of 30 must be taken over as well, because the room had no state to change.
        state->add_changes(MessageBody_Control_Settings::DESC);
        state->set_identifier("state-2");
    });
    QVERIFY(m_registry.commitMessage(m));
    QVERIFY(!m->isDeleted());
    QCOMPARE(room->getVGroupTag(), QStringLiteral("New name"));
    QCOMPARE(room->roomPurpose, QStringLiteral("New purpose"));
    QCOMPARE(int(room->destructTime), 7200);
    QCOMPARE(room->bor, 30);
    QCOMPARE(room->membership().moderatorSnapshot(), QList<ZemvoUser *>{m_dee});
    QVERIFY(room->hasMember(m_dee) && room->hasMember(m_bob));
    QVERIFY(room->hasRoomSyncEvents());
    // The settings change itself becomes the stored state event, under the id of the message that
    // brought it.
    QCOMPARE(ConvoTest::scalar(QStringLiteral("SELECT count(*) FROM Zemvo_SyncMsgEvents WHERE msgID = ?"),
                               {m->getMsgID()}),
             qint64(1));
    QVERIFY(!m->bodyText.isEmpty());
}

// A leave from a member takes out only that member and joins the room's
// events; a received delete tombstones the room and removes it.
void TstZemvoSecureRoomMgr::leavesAndDeletes()
{
    ZemvoConvo *room = makeRoom(QStringLiteral("S-leave"), true);
    ZemvoInbox *leave = received(room->vGroupID, m_cy, 4003, [](MessageBody &b) { b.mutable_control()->mutable_leave(); });
    leave->timestamp = 200;
    QVERIFY(m_registry.commitMessage(leave));
    QVERIFY(!room->hasMember(m_cy));
    QVERIFY(room->hasMember(m_bob));
    // The state event from makeRoom() and this leave.
    QCOMPARE(room->syncMgr.events().size(), 2);
    QCOMPARE(leave->bodyText, QStringLiteral("cy left the room."));

    ZemvoInbox *destroy = received(room->vGroupID, m_bob, 4005, [](MessageBody &b) { b.mutable_control()->mutable_destroy(); });
    // The room is deleted in this call, so from here on it is looked up by id and the room pointer
    // must not be touched.
    QVERIFY(m_registry.commitMessage(destroy));
    QVERIFY(!getConvoWithVGroupID(QStringLiteral("S-leave")));
    QVERIFY(m_mgr->isTombstoned(QStringLiteral("S-leave")));
    QCOMPARE(ConvoTest::scalar(QStringLiteral("SELECT count(*) FROM Zemvo_Convo WHERE vGroupID = ?"),
                               {QStringLiteral("S-leave")}),
             qint64(0));
}

// A member joining or leaving moves the room's lowest security level, and
// the conversation list hears of it.
void TstZemvoSecureRoomMgr::memberChangesMoveTheGuardLevel()
{
    // A guard on the stack, installed for the whole process, so it has to be taken out again
    // before this function ends.
    ZemvoGuardMgr guard;
    ZemvoGuardMgr::install(&guard);
    // Number and id are different things: users carry the id, and the number ranks the levels. Id
    // 2 is "Internal" with rank 2, id 3 is "Secret" with rank 5.
    const auto level = [](int number, int id, const char *label) {
        return QJsonObject{{"level", number}, {"id", id}, {"label", label}, {"textColor", "#101010"},
                           {"bgColor", "#E0E0E0"}};
    };
    QVERIFY(guard.doLogin({{"permissions", QJsonObject{{"guardEnabled", true}, {"securityLevelId", 3}}},
                           {"security_levels", QJsonArray{level(0, 1, "Open"), level(2, 2, "Internal"),
                                                          level(5, 3, "Secret")}}},
                          false));
    for (ZemvoUser *u : {m_bob, m_cy})
        u->setSecurityLevelId(3, false, true);
    m_dee->setSecurityLevelId(2, false, true);
    ZemvoConvo *room = makeRoom(QStringLiteral("S-guarded"), true);
    // Sets the starting value by hand. Later changes of the minimum must come from the manager, as
    // the test doesn't refresh again.
    room->guard.refresh(true);
    QCOMPARE(room->guard.minimumValues()->label, QStringLiteral("Secret"));
    QSignalSpy changed(&ZemvoConvoList::instance(), &ZemvoNotifyList::changedItem);
    // Other items may signal as well, so it looks for this room among them. It then empties the
    // spy, so the next call sees only what came later.
    const auto toldOfRoom = [&changed, room] {
        const bool told = std::any_of(changed.cbegin(), changed.cend(), [room](const QList<QVariant> &args) {
            return args.first().value<ZemvoDBObject *>() == room;
        });
        changed.clear();
        return told;
    };

    ZemvoInbox *add = received(room->vGroupID, m_bob, 4002, [this](MessageBody &b) {
        MessageBody_Control_State *state = b.mutable_control()->mutable_update();
        for (ZemvoUser *u : {m_bob, m_cy, m_dee, getSelfUser()}) {
            auto *member = state->add_activemembers();
            member->set_idhash(u->getServerIDHash().toStdString());
            member->set_name(u->getUserID().toStdString());
            member->set_master(u == m_bob);
        }
        state->add_addedmembers(m_dee->getServerIDHash().toStdString());
        state->mutable_settings()->set_ttl(3600);
    });
    QVERIFY(m_registry.commitMessage(add));
    QVERIFY(room->hasMember(m_dee));
    // Bob and Cy rank 5 and Dee ranks 2, so the minimum falls from Secret to Internal; when Dee
    // leaves, only rank 5 is left and it returns to Secret.
    QCOMPARE(room->guard.minimumValues()->label, QStringLiteral("Internal"));
    QVERIFY(toldOfRoom());

    ZemvoInbox *leave = received(room->vGroupID, m_dee, 4003, [](MessageBody &b) { b.mutable_control()->mutable_leave(); });
    leave->timestamp = 300;
    QVERIFY(m_registry.commitMessage(leave));
    QVERIFY(!room->hasMember(m_dee));
    QCOMPARE(room->guard.minimumValues()->label, QStringLiteral("Secret"));
    QVERIFY(toldOfRoom());
    ZemvoGuardMgr::install(nullptr);
}

void TstZemvoSecureRoomMgr::pinnedOnlyFromOwnDevices()
{
    ZemvoConvo *room = makeRoom(QStringLiteral("S-pin"), true);
    const auto pin = [](MessageBody &b) { b.mutable_control()->mutable_privateproperties()->set_pinned(true); };
    ZemvoInbox *fromBob = received(room->vGroupID, m_bob, 4014, pin);
    QVERIFY(m_registry.commitMessage(fromBob));
    QVERIFY(!room->isPinned());
    // Bob's pin is also reported as handled, so the refusal shows only in the unchanged flag and
    // this log line. The exact count relies on init() having cleared the capture.
    QVERIFY(StoreTest::LogCapture::instance().count("onRecvModifyPrivateProperty: incorrect sender") == 1);
    ZemvoInbox *fromSelf = received(room->vGroupID, getSelfUser(), 4014, pin);
    QVERIFY(m_registry.commitMessage(fromSelf));
    QVERIFY(room->isPinned());
    // The commit worker would store both rows; here nothing owns them.
    ZemvoDBObject::deferredDelete(fromBob);
    ZemvoDBObject::deferredDelete(fromSelf);
}

// What a state-only download brings is kept from expiring and shown, not
// applied: the members stay.
void TstZemvoSecureRoomMgr::stateOnlyDownloadKeepsWithoutApplying()
{
    ZemvoConvo *room = makeRoom(QStringLiteral("S-state-only"), true);
    ZemvoInbox *m = received(room->vGroupID, m_bob, 4002, [this](MessageBody &b) {
        MessageBody_Control_State *state = b.mutable_control()->mutable_update();
        auto *member = state->add_activemembers();
        member->set_idhash(m_bob->getServerIDHash().toStdString());
        member->set_name(m_bob->getUserID().toStdString());
        member->set_master(true);
        // Cy is both missing from the active members and named as deleted, so applying the change
        // in either way would take Cy out of the room.
        state->add_deletedmembers(m_cy->getServerIDHash().toStdString());
        state->mutable_settings()->set_ttl(3600);
    });
    m->fetchedByJob = true;
    m->commitSyncMode = ZemvoSecureRoomMgr::ModeStateOnly;
    // Goes to the manager directly and not through the registry, so the message still belongs to
    // the test, which deletes it at the end.
    QVERIFY(m_mgr->processControlMessage(m));
    QVERIFY(m->skipCleanup);
    QVERIFY(room->hasMember(m_cy));
    QVERIFY(m->bodyText.contains(QStringLiteral("Removed 1 member.")));
    delete m;
}

// The rows set the order of precedence: a nonzero api code is shown even with a status present,
// status 1 without an api code shows the caller's text, and status 3 shows its number. An empty
// headline means that no error may be emitted.
void TstZemvoSecureRoomMgr::roomErrorTexts_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("isRoom");
    QTest::addColumn<int>("apiCode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("detailStart");
    QTest::newRow("api code wins") << 2 << true << 7 << 1 << "Failed to edit members for room." << "\nApi Code: (7)";
    QTest::newRow("own check") << 16 << false << 0 << 1 << "Failed to leave group." << "the text";
    QTest::newRow("core status") << 4 << true << 0 << 3 << "Failed to create room." << "\nStatus Code: (3)";
    QTest::newRow("unknown operation") << 3 << true << 0 << 1 << "" << "";
}

void TstZemvoSecureRoomMgr::roomErrorTexts()
{
    QFETCH(int, operation);
    QFETCH(bool, isRoom);
    QFETCH(int, apiCode);
    QFETCH(int, status);
    QFETCH(QString, headline);
    QFETCH(QString, detailStart);
    QSignalSpy errors(m_mgr.get(), &ZemvoMsgSubscriber::signalError);
    m_mgr->reportRoomError(operation, isRoom, apiCode, status, QStringLiteral("the text"));
    if (headline.isEmpty()) {
        QCOMPARE(errors.count(), 0);
        return;
    }
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toString(), headline);
    // The expected detail is matched at the end of the emitted one, despite the column's name, so
    // other text may stand before the code.
    QVERIFY2(errors.first().at(1).toString().endsWith(detailStart) || errors.first().at(1).toString() == detailStart,
             qPrintable(errors.first().at(1).toString()));
}

// Runs on a QCoreApplication, so no display is needed, while the event loop that QTRY_VERIFY
// relies on is still there.
QTEST_GUILESS_MAIN(TstZemvoSecureRoomMgr)
#include "tst_ZemvoSecureRoomMgr.moc"
