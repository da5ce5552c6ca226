// The room sync events on a real SQLCipher store, read back by Debian's
// sqlcipher command line: one authoritative event plus the leaves after
// it, older events refused, what a restart keeps of them, the recovery
// flag of a room whose state message is gone, and the recovery response
// form of the events.
#include "ConvoTestStart.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoGroupControlSyncMgr.h"
#include "ZemvoInbox.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoUser.h"

#include "MessageBody.pb.h"

#include <QtTest>

#include <atomic>
#include <thread>

using namespace ZemvoCore;
using Event = ZemvoGroupControlSyncMgr::Event;

namespace {

// Kinds as the events carry them.
constexpr int kCreate = 1, kMembers = 2, kLeave = 3, kSettings = 4, kDeleteRoom = 6;

// Pads with dots up to 32 characters, the id length that validEvents() takes as whole: "m" becomes
// "m" and 31 dots. A longer stem would come back uncut.
QString id32(const QString &stem)
{
    return stem.leftJustified(32, QLatin1Char('.'));
}

// The message type and the kind are set apart from each other, so the caller has to pair them:
// 4001 with kCreate, 4002 with kMembers, 4003 with kLeave, 4004 with kSettings, 4005 with
// kDeleteRoom. The id is taken as given; a short one such as "m-leave" is accepted by a room but
// does not count as a complete event.
Event syncEvent(const QString &msgID, int type, int kind, int timestamp, const QByteArray &state = "state")
{
    auto e = std::make_shared<SyncMsgEvent>();
    e->msgID = msgID;
    // 32 bytes is the key length that isValidSyncEvent() accepts; validEvents() shows 31 refused.
    e->msgKey = QByteArray(32, 'k');
    e->senderUserIDHash = id32("sender");
    e->senderAppIDHash = id32("app");
    e->msgType = type;
    e->ctlMsgType = kind;
    e->timestamp = timestamp;
    e->idStateKey = state;
    return e;
}

// Keeps the order of the list, so a comparison with it also checks that the state stands before
// the leaves.
QStringList ids(const QList<Event> &events)
{
    QStringList out;
    for (const Event &e : events)
        out << e->msgID;
    return out;
}

} // namespace

// All tests share one store and one signed-in account. Each makes rooms under a vGroupID of its
// own and limits its queries on the events table to that room's row id, so rows left by an earlier
// test do not disturb a later one.
class tst_ZemvoSyncEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void authoritativeEventReplacesAllButOlder();
    void leavesFollowTheState();
    void replacedStateIsNeverMissing();
    void restartKeepsStateFirstAndDropsGoneMessages();
    void roomWithoutStateMessageWaitsForRecovery_data();
    void roomWithoutStateMessageWaitsForRecovery();
    void clearingNoEventsLeavesTheTable();
    void recoveryResponseRoundTrip();
    void unstoredConversationRefusesEvents();
    void validEvents_data();
    void validEvents();
    void eventsBecomeDownloadStubs();

private:
    ZemvoConvo *room(const QString &vGroupID);
    void reload();
    QString cli(const QString &sql);
    bool storeMessages(ZemvoConvo *convo, const QStringList &msgIDs, int type);

    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    ZemvoUser *m_bob = nullptr;
};

void tst_ZemvoSyncEvents::initTestCase()
{
    StoreTest::LogCapture::instance().install();
    // The environment set here belongs to this class and is deleted in cleanupTestCase(). If
    // sign-in ends early, the pointer may still be null, which delete accepts.
    if (!ConvoTest::signIn(m_dir, 0, m_environment))
        return;
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    QVERIFY(m_bob);
}

// The environment goes last, so neither the sign-out nor the removal of the hooks runs with it
// already deleted.
void tst_ZemvoSyncEvents::cleanupTestCase()
{
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_environment;
}

// Saves the room before handing it out, because the event manager refuses a conversation whose id
// is still -1, as unstoredConversationRefusesEvents() shows.
ZemvoConvo *tst_ZemvoSyncEvents::room(const QString &vGroupID)
{
    auto *convo = new ZemvoConvo(vGroupID, QStringLiteral("Plans"), {m_bob}, 3600, ZemvoConvo::Room, true, 0, true);
    convo->Save();
    return convo;
}

// Closes the store and opens it again, as the next start does.
void tst_ZemvoSyncEvents::reload()
{
    // Callers carry the row id and the vGroupID across this call and look the room up again
    // afterwards. They do not go on with the ZemvoConvo they had before.
    RowTest::signOut();
    QVERIFY(RowTest::signIn());
    ZemvoConvo::loadAllConvos(false, false);
}

// Returns what the statement printed, trimmed. A statement that prints nothing gives an empty
// string, which is how a change made from outside is checked for success; an error gives a marker
// text instead, so the failed comparison shows the reason.
QString tst_ZemvoSyncEvents::cli(const QString &sql)
{
    const QString key = StoreTest::text(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0));
    const StoreTest::CliResult result =
        StoreTest::runCli(QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(), sql, key);
    if (result.exitCode != 0 || !result.err.isEmpty())
        return QStringLiteral("<sqlcipher failed: %1>").arg(result.err);
    return result.out.trimmed();
}

// One type serves the whole batch. In the restart test "m-leave" is therefore stored as 4001
// although its event says 4003, and the load keeps the event all the same: what counts there is
// that a message with that id exists.
bool tst_ZemvoSyncEvents::storeMessages(ZemvoConvo *convo, const QStringList &msgIDs, int type)
{
    QList<ConvoTest::Row> rows;
    for (const QString &msgID : msgIDs)
        rows << ConvoTest::row(msgID, convo->id(), convo->vGroupID, ConvoTest::clockNow - 60, type);
    return ConvoTest::storeRows(rows);
}

// Follows one room through times 100, 99, 100, 101 and 150. Memory is checked along the way, the
// table at the end.
void tst_ZemvoSyncEvents::authoritativeEventReplacesAllButOlder()
{
    ZemvoConvo *r = room(QStringLiteral("S-replace"));
    QVERIFY(!r->hasRoomSyncEvents());
    // Texts from outside are bound, never part of the statement.
    const QString hostile = QStringLiteral("m'); DROP TABLE Zemvo_Convo; --");
    QVERIFY(r->addNonAuthoritativeCtlMessageEvent(syncEvent(hostile, 4001, kCreate, 100, "s1")));
    QVERIFY(r->hasRoomSyncEvents());
    QCOMPARE(r->syncMgr.getCurrentStateId(), QByteArray("s1"));
    QCOMPARE(r->syncMgr.getLastSyncTime(), 100);

    // 99 is older than the state at 100, so the call returns false and the list stays as it was.
    QVERIFY(!r->addNonAuthoritativeCtlMessageEvent(syncEvent("m-older", 4004, kSettings, 99, "s0")));
    QCOMPARE(ids(r->syncMgr.events()), QStringList{hostile});
    // An equal time is not older: at 100 against 100 the newcomer replaces the state.
    QVERIFY(r->addNonAuthoritativeCtlMessageEvent(syncEvent("m-same-time", 4004, kSettings, 100, "s2")));
    QVERIFY(r->addNonAuthoritativeCtlMessageEvent(syncEvent("m-leave", 4003, kLeave, 101)));
    // This state takes the place of both the settings event and the leave at 101, so one event is
    // left where there were two.
    QVERIFY(r->addNonAuthoritativeCtlMessageEvent(syncEvent("m-members", 4002, kMembers, 150, "s3")));
    QCOMPARE(ids(r->syncMgr.events()), QStringList{"m-members"});
    QCOMPARE(r->syncMgr.getCurrentStateId(), QByteArray("s3"));

    // A single row coming back shows that the replaced events were deleted from the table too. The
    // kind is stored as words, "edit room members" for kMembers, while the message type stays a
    // number.
    QCOMPARE(cli(QStringLiteral("SELECT msgID, msgType, ctlMsgType, timestamp, hex(idStateKey) FROM "
                                "Zemvo_SyncMsgEvents WHERE convoID = %1;")
                     .arg(r->id())),
             QStringLiteral("m-members|4002|edit room members|150|%1").arg(QString(QByteArray("s3").toHex().toUpper())));
    // The table and the room's row are still there, so the quote and the DROP in the first id were
    // stored as text and not run.
    QCOMPARE(cli(QStringLiteral("SELECT count(*) FROM Zemvo_Convo WHERE vGroupID = 'S-replace';")), QStringLiteral("1"));
}

// A leave needs a state to follow. At 50 there is none yet, 99 is older than the state at 100, and
// 120 is kept behind it. Deleting the room is neither a state nor a leave here: it is refused
// although 130 is the newest time.
void tst_ZemvoSyncEvents::leavesFollowTheState()
{
    ZemvoConvo *r = room(QStringLiteral("S-leaves"));
    QVERIFY(!r->addNonAuthoritativeCtlMessageEvent(syncEvent("m-early-leave", 4003, kLeave, 50)));
    QVERIFY(r->addNonAuthoritativeCtlMessageEvent(syncEvent("m-create", 4001, kCreate, 100)));
    QVERIFY(!r->addNonAuthoritativeCtlMessageEvent(syncEvent("m-old-leave", 4003, kLeave, 99)));
    QVERIFY(r->addNonAuthoritativeCtlMessageEvent(syncEvent("m-leave", 4003, kLeave, 120)));
    QVERIFY(!r->addNonAuthoritativeCtlMessageEvent(syncEvent("m-delete", 4005, kDeleteRoom, 130)));
    QCOMPARE(ids(r->syncMgr.events()), (QStringList{"m-create", "m-leave"}));
    QCOMPARE(cli(QStringLiteral("SELECT group_concat(msgID) FROM (SELECT msgID FROM Zemvo_SyncMsgEvents "
                                "WHERE convoID = %1 ORDER BY msgID);")
                     .arg(r->id())),
             QStringLiteral("m-create,m-leave"));
}

// The conversation list asks from the GUI thread while the push channel's
// thread replaces the state: a room that has a state must never be seen
// without one, or the list drops it.
void tst_ZemvoSyncEvents::replacedStateIsNeverMissing()
{
    // The first state is in place before the reader starts, so an empty answer can come only from
    // a replacement that is half done.
    ZemvoConvo *r = room(QStringLiteral("S-replaced"));
    QVERIFY(r->addNonAuthoritativeCtlMessageEvent(syncEvent("m-state-0", 4001, kCreate, 100, "s0")));
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, missing{0};
    // The thread only counts what it sees. The counters are atomic because both threads use them,
    // and the comparison is made after join().
    std::thread reader([&] {
        while (!done.load()) {
            reads.fetch_add(1);
            if (!r->hasRoomSyncEvents())
                missing.fetch_add(1);
        }
    });
    constexpr int replacements = 60;
    for (int i = 1; i <= replacements; ++i) {
        const QString msgID = QStringLiteral("m-state-%1").arg(i);
        // Times run from 101 to 160, each newer than the state before it, so none of the 60 events
        // is refused as older.
        QVERIFY(r->addNonAuthoritativeCtlMessageEvent(syncEvent(msgID, 4004, kSettings, 100 + i, "s")));
    }
    // The reader has looked at least once after the last replacement.
    const int seen = reads.load();
    // The count is raised before the look. A changed count therefore means that a new look has
    // begun, and join() lets it finish before the misses are compared.
    while (reads.load() == seen)
        std::this_thread::yield();
    done = true;
    reader.join();
    QCOMPARE(missing.load(), 0);
    QCOMPARE(ids(r->syncMgr.events()), QStringList{QStringLiteral("m-state-%1").arg(replacements)});
    QCOMPARE(cli(QStringLiteral("SELECT group_concat(msgID) FROM Zemvo_SyncMsgEvents WHERE convoID = %1;").arg(r->id())),
             QStringLiteral("m-state-%1").arg(replacements));
}

void tst_ZemvoSyncEvents::restartKeepsStateFirstAndDropsGoneMessages()
{
    ZemvoConvo *r = room(QStringLiteral("S-restart"));
    const int rowId = r->id();
    // Both messages must be stored, because the load drops an event whose message it cannot find.
    QVERIFY(storeMessages(r, {"m-state", "m-leave"}, 4001));
    // The idStateKey given here is "state-a", while the row put in its place below holds the bytes
    // of "state". The check after the reload can thus tell a value read from the store from one
    // left in memory.
    QVERIFY(r->addNonAuthoritativeCtlMessageEvent(syncEvent("m-state", 4001, kCreate, 100, "state-a")));
    QVERIFY(r->addNonAuthoritativeCtlMessageEvent(syncEvent("m-leave", 4003, kLeave, 110)));
    // Rows in another order, and one whose message is gone.
    QCOMPARE(cli(QStringLiteral("DELETE FROM Zemvo_SyncMsgEvents WHERE convoID = %1;"
                                "INSERT INTO Zemvo_SyncMsgEvents VALUES (%1, 'm-leave', x'00', 'u', 'a', '4003', "
                                "'leave room', 110, x'');"
                                "INSERT INTO Zemvo_SyncMsgEvents VALUES (%1, 'm-gone', x'00', 'u', 'a', '4004', "
                                "'edit room settings', 105, x'');"
                                "INSERT INTO Zemvo_SyncMsgEvents VALUES (%1, 'm-state', x'00', 'u', 'a', '4001', "
                                "'create room', 100, x'7374617465');")
                     .arg(rowId)),
             QString());
    // The three rows now stand in the order leave, gone, state, and the reload has to build the
    // list from them.
    reload();
    ZemvoConvo *loaded = getConvoWithVGroupID(QStringLiteral("S-restart"));
    QVERIFY(loaded);
    const QList<Event> events = loaded->syncMgr.events();
    // The state comes first although its row was written last. "m-gone" would be the newer state,
    // 105 against 100, but it names no stored message and so does not displace "m-state".
    QCOMPARE(ids(events), (QStringList{"m-state", "m-leave"}));
    // The table holds "create room" and the text 4001; both are numbers again after the load.
    QCOMPARE(events.first()->ctlMsgType, kCreate);
    QCOMPARE(events.first()->msgType, 4001);
    QCOMPARE(loaded->syncMgr.getCurrentStateId(), QByteArray("state"));
    // The state's message is present, so the room has nothing to ask for.
    QCOMPARE(loaded->getPendingRecovery(), 0);
    // The messages the events name are kept from expiry.
    QCOMPARE(cli(QStringLiteral("SELECT group_concat(skipCleanup) FROM Zemvo_Message WHERE convo = %1;").arg(rowId)),
             QStringLiteral("1,1"));
}

// The first row starts with no request noted: the flag goes from 0 to 1 and the event rows are
// removed. The second starts at 2: the flag stays 2 and both rows, state and leave, stay in the
// table.
void tst_ZemvoSyncEvents::roomWithoutStateMessageWaitsForRecovery_data()
{
    QTest::addColumn<int>("pendingBefore");
    QTest::addColumn<int>("pendingAfter");
    QTest::addColumn<QString>("rowsAfter");
    QTest::newRow("not asked yet") << 0 << 1 << "0";
    QTest::newRow("already asked") << 2 << 2 << "2";
}

void tst_ZemvoSyncEvents::roomWithoutStateMessageWaitsForRecovery()
{
    QFETCH(int, pendingBefore);
    QFETCH(int, pendingAfter);
    QFETCH(QString, rowsAfter);
    const QString vGroupID = QStringLiteral("S-expired-%1").arg(pendingBefore);
    ZemvoConvo *r = room(vGroupID);
    const int rowId = r->id();
    // Only the leave gets a message. The state event below names an id without one, which makes
    // the room lose its state at the reload.
    QVERIFY(storeMessages(r, {"m-leave-kept"}, 4003));
    QVERIFY(r->addNonAuthoritativeCtlMessageEvent(syncEvent("m-state-expired", 4004, kSettings, 100)));
    QVERIFY(r->addNonAuthoritativeCtlMessageEvent(syncEvent("m-leave-kept", 4003, kLeave, 110)));
    // Has to be in the store before the reload, since the second data row expects to read 2 back
    // from it.
    r->setPendingRecovery(pendingBefore, true);
    reload();
    ZemvoConvo *loaded = getConvoWithVGroupID(vGroupID);
    QVERIFY(loaded);
    // True for both data rows, even with two rows still in the table: a leave is not taken into
    // memory without its state, though its own message exists.
    QVERIFY(!loaded->hasRoomSyncEvents());
    QCOMPARE(loaded->getPendingRecovery(), pendingAfter);
    QCOMPARE(cli(QStringLiteral("SELECT pendingRecovery FROM Zemvo_Convo WHERE _id = %1;").arg(rowId)),
             QString::number(pendingAfter));
    QCOMPARE(cli(QStringLiteral("SELECT count(*) FROM Zemvo_SyncMsgEvents WHERE convoID = %1;").arg(rowId)),
             rowsAfter);
}

void tst_ZemvoSyncEvents::clearingNoEventsLeavesTheTable()
{
    ZemvoConvo *r = room(QStringLiteral("S-clear"));
    // Writes the row alone. The list in memory stays empty, so the clear that follows finds
    // nothing to do, returns false and leaves the row.
    QVERIFY(r->syncMgr.addDbMsgEvent(*syncEvent("m-row-only", 4001, kCreate, 100)));
    QVERIFY(!r->syncMgr.clearAllDbMsgEvents());
    QCOMPARE(cli(QStringLiteral("SELECT count(*) FROM Zemvo_SyncMsgEvents WHERE convoID = %1;").arg(r->id())),
             QStringLiteral("1"));
    // A row written twice stays one row.
    QVERIFY(r->syncMgr.addDbMsgEvent(*syncEvent("m-row-only", 4001, kCreate, 100)));
    QCOMPARE(cli(QStringLiteral("SELECT count(*) FROM Zemvo_SyncMsgEvents WHERE convoID = %1;").arg(r->id())),
             QStringLiteral("1"));
}

// The response carries the events but not the state key. That is handed to
// restoreFromRecoveryResponse() apart, so the target ends with "restored" and not with the "state"
// of the source.
void tst_ZemvoSyncEvents::recoveryResponseRoundTrip()
{
    ZemvoConvo *source = room(QStringLiteral("S-source"));
    QVERIFY(source->addNonAuthoritativeCtlMessageEvent(syncEvent("m-state", 4002, kMembers, 100)));
    QVERIFY(source->addNonAuthoritativeCtlMessageEvent(syncEvent("m-leave-1", 4003, kLeave, 110)));
    QVERIFY(source->addNonAuthoritativeCtlMessageEvent(syncEvent("m-leave-2", 4003, kLeave, 120)));
    MessageBody_Control_StateRecoveryResponse response;
    source->syncMgr.fillRecoveryResponse(response);
    QCOMPARE(response.responses_size(), 3);
    QCOMPARE(response.responses(0).type(), 4002u);
    QCOMPARE(QByteArray::fromStdString(response.responses(0).key()), QByteArray(32, 'k'));
    // Entries in another order: the leaves go last, in their order.
    response.mutable_responses()->SwapElements(0, 2);
    ZemvoConvo *target = room(QStringLiteral("S-target"));
    target->syncMgr.restoreFromRecoveryResponse(response, "restored");
    const QList<Event> events = target->syncMgr.events();
    QCOMPARE(ids(events), (QStringList{"m-state", "m-leave-2", "m-leave-1"}));
    QCOMPARE(events.first()->idStateKey, QByteArray("restored"));
    QCOMPARE(events.first()->ctlMsgType, kMembers);
    QVERIFY(target->hasCompleteSyncEvents() == false); // "m-state" is no whole id
}

void tst_ZemvoSyncEvents::unstoredConversationRefusesEvents()
{
    StoreTest::LogCapture::instance().clear();
    // An object made with id -1 and not saved has no row that events could belong to.
    ZemvoConvo unstored(-1);
    unstored.convoType = ZemvoConvo::Room;
    QVERIFY(!unstored.syncMgr.addCtlMessageEvent(syncEvent("m-1", 4001, kCreate, 100)));
    QVERIFY(!unstored.syncMgr.addDbMsgEvent(*syncEvent("m-1", 4001, kCreate, 100)));
    QVERIFY(!unstored.hasRoomSyncEvents());
    // The log is cleared at the start, so exactly one line stems from the two refused calls
    // together.
    QVERIFY(StoreTest::LogCapture::instance().count(
                "INVALID CONVO ID: ZemvoGroupControlSyncMgr::updAuthoritativeCtlMessageEvent()") == 1);
}

// Each refused row differs from "complete" in what its name says: an id of 31 characters, a key of
// 31 bytes, time 0 or type 4005. The leave row shows that type 4003 is valid as well.
void tst_ZemvoSyncEvents::validEvents_data()
{
    QTest::addColumn<QString>("msgID");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("keyBytes");
    QTest::addColumn<int>("timestamp");
    QTest::addColumn<bool>("valid");
    const QString whole = id32("m");
    QTest::newRow("complete") << whole << 4004 << 32 << 100 << true;
    QTest::newRow("31-character id") << whole.left(31) << 4004 << 32 << 100 << false;
    QTest::newRow("short key") << whole << 4001 << 31 << 100 << false;
    QTest::newRow("no time") << whole << 4002 << 32 << 0 << false;
    QTest::newRow("delete room") << whole << 4005 << 32 << 100 << false;
    QTest::newRow("leave") << whole << 4003 << 32 << 100 << true;
}

void tst_ZemvoSyncEvents::validEvents()
{
    QFETCH(QString, msgID);
    QFETCH(int, type);
    QFETCH(int, keyBytes);
    QFETCH(int, timestamp);
    QFETCH(bool, valid);
    Event e = syncEvent(msgID, type, kSettings, timestamp);
    e->msgKey = QByteArray(keyBytes, 'k');
    QCOMPARE(e->isValidSyncEvent(), valid);
    // The tag makes a room for each data row, so no event meets the state of an earlier row and is
    // refused as older.
    ZemvoConvo *r = room(QStringLiteral("S-valid-%1").arg(QTest::currentDataTag()));
    // With kLeave the empty room would refuse the event, as leavesFollowTheState() shows.
    e->ctlMsgType = type == 4003 ? kCreate : kSettings; // a state, so it is taken alone
    // Taking an event and finding it complete are two questions: even the one with time 0 is
    // added, and hasCompleteSyncEvents() then tells that it is not usable as it stands.
    QVERIFY(r->addNonAuthoritativeCtlMessageEvent(e));
    QCOMPARE(r->hasCompleteSyncEvents(), valid);
}

// The stub a download by id starts from: the referenced message's id,
// conversation, type, time and key with its sender as the store knows it,
// and nothing else; an event without a usable id or type makes none.
void tst_ZemvoSyncEvents::eventsBecomeDownloadStubs()
{
    Event e = syncEvent(id32("m-stub"), 4002, kMembers, 1234);
    // Replaces the made-up sender with the server's hash of a stored user, so that getSenderUser()
    // below has someone to find.
    e->senderUserIDHash = m_bob->getServerIDHash();
    // The caller owns the stub, hence the unique_ptr. The broken events at the end give null, so
    // nothing is left to delete there.
    std::unique_ptr<ZemvoInbox> stub(e->createInboxFromEvent(QStringLiteral("S-stub")));
    QVERIFY(stub);
    QCOMPARE(stub->getMsgID(), e->msgID);
    QCOMPARE(stub->vGroupID, QStringLiteral("S-stub"));
    QCOMPARE(stub->type, 4002);
    QCOMPARE(stub->timestamp, 1234);
    QCOMPARE(stub->usec, 0);
    QCOMPARE(stub->state, 0);
    // Rows name devices by this session's aliases, events by the server's ids.
    QCOMPARE(stub->senderAppID, ZemvoSessionSeal::localAppHash(e->senderAppIDHash));
    QVERIFY(stub->senderAppID != e->senderAppIDHash);
    QVERIFY(stub->getSenderUser());
    QCOMPARE(stub->getSenderUser()->getUserID(), m_bob->getUserID());
    QCOMPARE(stub->senderUserID, stub->getSenderUser()->userIDHash);
    QVERIFY(stub->bodyData.isEmpty() && !stub->recoveryEvent && !stub->fetchedByJob && !stub->needsRecovery);

    // The plus turns each lambda into a plain function pointer. That gives the three one type,
    // which the list in the loop needs.
    for (auto spoil : {+[](SyncMsgEvent &ev) { ev.msgID.clear(); }, +[](SyncMsgEvent &ev) { ev.msgType = 0; },
                       +[](SyncMsgEvent &ev) { ev.msgType = -4001; }}) {
        // Each round spoils a fresh copy, so exactly one field is wrong at a time: an empty id,
        // type 0, then a negative type.
        SyncMsgEvent broken = *e;
        spoil(broken);
        QVERIFY(!broken.createInboxFromEvent(QStringLiteral("S-stub")));
    }
}

QTEST_GUILESS_MAIN(tst_ZemvoSyncEvents)
#include "tst_zemvosyncevents.moc"
