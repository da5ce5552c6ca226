// The secure room manager's own operations over a real SQLCipher store:
// what a creation checks before it makes anything and what it takes out
// when its announcement fails, the member list an edit that fails leaves
// behind, the settings a member-only edit keeps, when a leave tombstones
// the room, and where a pin goes. Sends are recorded; their completions
// are played as the send path reports them.
#include "ConvoTestStart.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoMessageSender.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoMsgSubscriberMgr.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoSendContext.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace ZemvoCore;

namespace {

// Runs one ZemvoSecureRoomMgr against recorded sends, with the manager, the store and the sender
// shared by all cases. initTestCase signs in first and then registers the sender and the manager;
// init empties the recording but leaves earlier rooms in place, so cases use their own vGroupIDs
// or compare row counts taken before and after. A case calls an operation, checks the state while
// the send is unanswered, then passes the recorded context to complete() and checks again.
// Failures are read from signalError, with the headline as argument 0 and the reason as argument
// 1.
class RecordingSender : public ZemvoMessageSender
{
public:
    bool sendControlMessage(ZemvoSendContext *context) override
    {
        // A refused context is not recorded, so clear() does not delete it and the counts of sent
        // leave it out.
        if (refuse)
            return false;
        // Nothing answers here: the operation stays in flight until a case plays complete(), which
        // lets the state in between be checked.
        sent.append(context);
        return true;
    }
    bool queueConvoBackup() override { return true; }
    void clear()
    {
        // A context deleted after its completion has turned its QPointer null, and deleting null
        // does nothing; what is deleted here are the contexts no case completed. Raw pointers
        // would be deleted twice.
        for (const QPointer<ZemvoSendContext> &context : sent)
            delete context.data();
        sent.clear();
        // refusedSendEndsItsRowAsFailed ends with refuse still set, as does a case that stops at a
        // failed check, so the next case depends on this reset.
        refuse = false;
    }
    // In sending order. An entry stays as a null pointer when its context goes, so indexes do not
    // shift: after a completed first send, the second is at 1 and the size is 2.
    QList<QPointer<ZemvoSendContext>> sent;
    bool refuse = false;
};

// Counts the stored rows themselves, so a room that was saved and not deleted again shows even if
// no list holds it.
qint64 convoCount()
{
    return ConvoTest::scalar(QStringLiteral("SELECT count(*) FROM Zemvo_Convo"));
}

// The send path's answer to a context, then its queued completion.
void complete(ZemvoSendContext *context, bool ok)
{
    // Set before the emit, because directly connected slots run inside it and would otherwise see
    // a context without the failure.
    if (!ok) {
        context->sendState = 5;
        context->resultText = QStringLiteral("the server refused");
    }
    emit context->signalRequestCompleted(context);
    // Runs slots connected through the queue. With no event loop running, processEvents leaves
    // deferred deletions alone, so the next line delivers those explicitly; the context may be
    // gone afterwards.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TstZemvoSecureRoomOps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void creationChecksBeforeMakingTheRoom_data();
    void creationChecksBeforeMakingTheRoom();
    void unannouncedRoomIsTakenOut();
    void failedMemberEditRollsBack_data();
    void failedMemberEditRollsBack();
    void memberOnlyEditKeepsSettings();
    void nonModeratorEditsNothing();
    void leaveTombstonesOnlyWhenSent();
    void refusedSendEndsItsRowAsFailed_data();
    void refusedSendEndsItsRowAsFailed();
    void pinGoesToOwnDevicesAfterTheServer();

private:
    ZemvoConvo *makeRoom(const QString &vGroupID, int type, bool selfModerates);

    // Declared first and so destroyed last: the directory is removed after the members below it
    // are gone.
    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    ZemvoUser *m_bob = nullptr;
    ZemvoUser *m_cy = nullptr;
    ZemvoUser *m_dee = nullptr;
    // Held by pointer so that it can be built after sign-in and destroyed before the environment
    // is deleted.
    std::unique_ptr<ZemvoSecureRoomMgr> m_mgr;
    RecordingSender m_sender;
    ZemvoMsgSubscriberMgr m_registry;
};

void TstZemvoSecureRoomOps::initTestCase()
{
    StoreTest::LogCapture::instance().install();
    if (!ConvoTest::signIn(m_dir, 0, m_environment))
        return;
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    m_cy = ConvoTest::user(QStringLiteral("cy"));
    m_dee = ConvoTest::user(QStringLiteral("dee"));
    QVERIFY(m_bob && m_cy && m_dee);
    // The operations name members by server ID hash, so the users have to be there to be found
    // before a case runs.
    ConvoTest::storeAndList({m_bob, m_cy, m_dee});
    m_mgr = std::make_unique<ZemvoSecureRoomMgr>();
    // The manager is not handed the sender itself; its sends reach the recording through this
    // registry.
    m_registry.setMessageSender(&m_sender);
    m_registry.setSecureRoomMgr(m_mgr.get());
}

void TstZemvoSecureRoomOps::cleanupTestCase()
{
    m_sender.clear();
    RowTest::signOut();
    // The registry lets go of the manager before the reset, or it would be left pointing at a
    // deleted object.
    m_registry.setSecureRoomMgr(nullptr);
    m_mgr.reset();
    ConvoTest::removeHooks();
    delete m_environment;
}

void TstZemvoSecureRoomOps::init()
{
    StoreTest::LogCapture::instance().clear();
    m_sender.clear();
    // dee is one object shared by the cases, and two of them mark the key as changed. Left that
    // way after failedMemberEditRollsBack, it would make the edit in memberOnlyEditKeepsSettings
    // fail, which adds dee.
    m_dee->Verified = ZemvoUser::StateUnverified;
}

// bob moderates in either case, so selfModerates false gives a room that has a moderator who is
// someone else. dee is left out of the members so that an edit can add dee.
ZemvoConvo *TstZemvoSecureRoomOps::makeRoom(const QString &vGroupID, int type, bool selfModerates)
{
    auto *convo = new ZemvoConvo(vGroupID, QStringLiteral("Plans"), {m_bob, m_cy}, 3600, type, true, 30, true);
    convo->addModerator(m_bob, false);
    if (selfModerates)
        convo->addModerator(getSelfUser(), false);
    // Stored before the operation under test, since the cases look rooms up by vGroupID and query
    // their rows.
    convo->Save();
    return convo;
}

// Nothing is made for a request that cannot be announced; the caller gets
// no vGroupID and the reason.
void TstZemvoSecureRoomOps::creationChecksBeforeMakingTheRoom_data()
{
    QTest::addColumn<QString>("moderators");
    QTest::addColumn<int>("ttl");
    QTest::addColumn<bool>("keyChanged");
    QTest::addColumn<QString>("detail");
    const QString self = getSelfUser()->getServerIDHash();
    QTest::newRow("no moderators") << QString() << 3600 << false << "Moderators list is empty";
    // Not an empty string, yet it names nobody: it gets past the check of the first row and is
    // turned down with a different reason.
    QTest::newRow("only commas") << QStringLiteral(",,") << 3600 << false << "Could not create room, invalid settings.";
    QTest::newRow("negative ttl") << self << -1 << false << "Could not create room, invalid settings.";
    // The moderator and the ttl are good here, so the state of dee's key is the one thing that can
    // stop the creation.
    QTest::newRow("changed key") << self << 3600 << true << "dee has failed verification, please verify and try again";
}

void TstZemvoSecureRoomOps::creationChecksBeforeMakingTheRoom()
{
    QFETCH(QString, moderators);
    QFETCH(int, ttl);
    QFETCH(bool, keyChanged);
    QFETCH(QString, detail);
    if (keyChanged)
        m_dee->Verified = ZemvoUser::StateKeyChanged;
    // Compared as a difference, because rooms of other cases may still be in the table.
    const qint64 before = convoCount();
    QSignalSpy errors(m_mgr.get(), &ZemvoSecureRoomMgr::signalError);
    QSignalSpy created(m_mgr.get(), &ZemvoSecureRoomMgr::signalRoomCreated);
    const QString members = m_bob->getServerIDHash() + "," + m_dee->getServerIDHash();
    QCOMPARE(m_mgr->createSecureRoomConvoStart(members, moderators, ttl, "Plans", "", 0), QString());
    QCOMPARE(convoCount(), before);
    QVERIFY(m_sender.sent.isEmpty());
    QCOMPARE(created.size(), 0);
    // A failed QCOMPARE leaves the function, so the at(0) calls below do not run on an empty spy.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Failed to create room."));
    QCOMPARE(errors.at(0).at(1).toString(), detail);
}

// A room whose create message does not go out, refused at once or failed
// by the server, is deleted again as this device's own deletion.
void TstZemvoSecureRoomOps::unannouncedRoomIsTakenOut()
{
    const QString self = getSelfUser()->getServerIDHash();
    const QString members = m_bob->getServerIDHash();
    QSignalSpy errors(m_mgr.get(), &ZemvoSecureRoomMgr::signalError);

    m_sender.refuse = true;
    const qint64 before = convoCount();
    // The refusal comes inside the call, so the room is already gone on return and no vGroupID is
    // handed out. The trailing false, not passed in the second creation, goes with a headline that
    // says group instead of room.
    QCOMPARE(m_mgr->createSecureRoomConvoStart(members, self, 3600, "Refused", "", 0, false), QString());
    QCOMPARE(convoCount(), before);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Failed to create group."));
    m_sender.refuse = false;

    const QString vGroupID = m_mgr->createSecureRoomConvoStart(members, self, 3600, "Plans", "Talk", 0);
    QVERIFY(vGroupID.startsWith('S'));
    ZemvoConvo *room = getConvoWithVGroupID(vGroupID);
    QVERIFY(room);
    QVERIFY(room->hasMember(m_bob));
    QCOMPARE(room->getVGroupTag(), QStringLiteral("Plans"));
    // One and not two: the refused creation above was not recorded.
    QCOMPARE(m_sender.sent.size(), 1);
    // This failure arrives after the caller was given the vGroupID, so signalError is what tells
    // of it. The room pointer must not be used from here on.
    complete(m_sender.sent.at(0), false);
    QVERIFY(!getConvoWithVGroupID(vGroupID));
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.at(1).at(1).toString(), QStringLiteral("Could not create room."));
}

// Members an edit put in the local list go again when the edit fails:
// by the server, or when a later user of the same call fails verification.
void TstZemvoSecureRoomOps::failedMemberEditRollsBack_data()
{
    QTest::addColumn<bool>("laterUserFails");
    QTest::newRow("send failed") << false;
    QTest::newRow("later user key changed") << true;
}

void TstZemvoSecureRoomOps::failedMemberEditRollsBack()
{
    QFETCH(bool, laterUserFails);
    // Each data row has its own room, as the first one is still stored when the second runs.
    ZemvoConvo *room = makeRoom(laterUserFails ? "S-rollback-verify" : "S-rollback-send", ZemvoConvo::Room, true);
    QVERIFY(room->masterOfRoom);
    // makeRoom already put cy in. Taking cy out first makes the edit a real addition, whose
    // undoing can be seen.
    room->removeUser(m_cy);
    QList<ZemvoUser *> adding{m_cy};
    if (laterUserFails) {
        m_dee->Verified = ZemvoUser::StateKeyChanged;
        // Order matters: cy comes before dee in the joined list, so the verification fails on a
        // user after the one who must be rolled back.
        adding.append(m_dee);
    }
    QStringList hashes;
    for (ZemvoUser *u : adding)
        hashes.append(u->getServerIDHash());
    QSignalSpy errors(m_mgr.get(), &ZemvoSecureRoomMgr::signalError);
    const bool started = m_mgr->editSecureRoomStart(2, room->vGroupID, hashes.join(','), QString(), 0, QString(),
                                                    QString(), room->getModeratorHashes(), 0, false, false, {});
    // A failed verification is known within the call and returns false; a failed send comes later,
    // when the call has already returned true.
    QCOMPARE(started, !laterUserFails);
    if (!laterUserFails) {
        // cy is listed before the server answers, so the absence checked below means cy was
        // removed and not that cy was never added.
        QVERIFY(room->hasMember(m_cy));
        QCOMPARE(m_sender.sent.size(), 1);
        complete(m_sender.sent.at(0), false);
    }
    QVERIFY(!room->hasMember(m_cy));
    // The rollback takes out what this edit added and leaves bob, a member from before.
    QVERIFY(room->hasMember(m_bob));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Failed to edit members for room."));
}

// The callers of a member-only edit pass 0, false and 0 for the settings;
// the group keeps its own.
void TstZemvoSecureRoomOps::memberOnlyEditKeepsSettings()
{
    ZemvoConvo *group = makeRoom("G-members-only", ZemvoConvo::Group, true);
    // Turned on so that the false passed below would show if it were applied, just as bor would
    // fall from 30 to 0.
    group->setNotifyMe(true);
    QCOMPARE(group->bor, 30);
    QVERIFY(m_mgr->editSecureRoomStart(2, group->vGroupID, m_dee->getServerIDHash(), QString(), 0, QString(),
                                       QString(), group->getModeratorHashes(), 0, false, false, {}));
    QCOMPARE(group->bor, 30);
    QVERIFY(group->getNotifyMe());
    QCOMPARE(group->destructTime, 3600);
    QCOMPARE(m_sender.sent.size(), 1);
    // The send is not completed in this case: the new member is listed, and the settings are
    // intact, as soon as the call returns.
    QVERIFY(group->hasMember(m_dee));
}

// A member who does not moderate sends nothing, but keeps the notify-me
// choice, which is the user's own.
void TstZemvoSecureRoomOps::nonModeratorEditsNothing()
{
    ZemvoConvo *room = makeRoom("S-not-moderator", ZemvoConvo::Room, false);
    QVERIFY(!room->masterOfRoom);
    QSignalSpy errors(m_mgr.get(), &ZemvoSecureRoomMgr::signalError);
    m_mgr->editSecureRoomConfigStart(room->vGroupID, 3600, "Hijacked", QString(), room->getModeratorHashes(), 30,
                                     true, {});
    QVERIFY(!m_mgr->editSecureRoomStart(2, room->vGroupID, m_dee->getServerIDHash(), QString(), 0, QString(),
                                        QString(), {}, 0, true, false, {}));
    // Both calls stop before anything is handed to the sender.
    QVERIFY(m_sender.sent.isEmpty());
    QVERIFY(!room->hasMember(m_dee));
    QCOMPARE(room->getVGroupTag(), QStringLiteral("Plans"));
    QVERIFY(room->getNotifyMe());
    // One error from each call in calling order, so index 0 is the settings edit.
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Failed to edit room settings."));
    for (const QList<QVariant> &error : errors)
        QCOMPARE(error.at(1).toString(), QStringLiteral("You are not a room moderator of this secure room."));
}

// A leave the server did not take leaves the room usable; one it took
// tombstones and deletes it.
void TstZemvoSecureRoomOps::leaveTombstonesOnlyWhenSent()
{
    ZemvoConvo *room = makeRoom("S-leave-twice", ZemvoConvo::Room, true);
    // Copied because the successful leave takes the room out, and room->vGroupID could not be read
    // after that.
    const QString vGroupID = room->vGroupID;
    QSignalSpy errors(m_mgr.get(), &ZemvoSecureRoomMgr::signalError);
    m_mgr->leaveSecureRoomStart(vGroupID);
    QCOMPARE(m_sender.sent.size(), 1);
    QVERIFY(!m_mgr->isTombstoned(vGroupID));
    complete(m_sender.sent.at(0), false);
    QVERIFY(!m_mgr->isTombstoned(vGroupID));
    QVERIFY(getConvoWithVGroupID(vGroupID));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Failed to leave room."));
    // The manager's answer and the table are checked separately, so a tombstone written to the
    // store alone would be noticed.
    QCOMPARE(ConvoTest::scalar(QStringLiteral("SELECT count(*) FROM Zemvo_Tombstone WHERE vgroupId = ?"), {vGroupID}),
             qint64(0));

    // Repeated on the same room to show that the failed attempt left nothing behind that blocks
    // another.
    m_mgr->leaveSecureRoomStart(vGroupID);
    QCOMPARE(m_sender.sent.size(), 2);
    complete(m_sender.sent.at(1), true);
    QVERIFY(m_mgr->isTombstoned(vGroupID));
    QVERIFY(!getConvoWithVGroupID(vGroupID));
    QCOMPARE(ConvoTest::scalar(QStringLiteral("SELECT count(*) FROM Zemvo_Tombstone WHERE vgroupId = ?"), {vGroupID}),
             qint64(1));
}

// A send the message service refuses never completes: the control
// message's row, listed in the room at once, is stored as failed rather
// than left pending, and the room stays as it was.
void TstZemvoSecureRoomOps::refusedSendEndsItsRowAsFailed_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("leave") << "leave";
    QTest::newRow("settings") << "settings";
    QTest::newRow("delete") << "delete";
}

void TstZemvoSecureRoomOps::refusedSendEndsItsRowAsFailed()
{
    QFETCH(QString, operation);
    ZemvoConvo *room = makeRoom("S-refused-" + operation, ZemvoConvo::Room, true);
    const QString vGroupID = room->vGroupID;
    // A message points at its conversation by row id, so the join is what finds it by vGroupID.
    // The placeholders take the vGroupID, then the state.
    const QString rows = QStringLiteral("SELECT count(*) FROM Zemvo_Message m JOIN Zemvo_Convo c ON c._id = m.convo "
                                        "WHERE c.vGroupID = ? AND m.state = ?");
    m_sender.refuse = true;
    if (operation == "leave")
        m_mgr->leaveSecureRoomStart(vGroupID);
    else if (operation == "settings")
        m_mgr->editSecureRoomConfigStart(vGroupID, 3600, "Renamed", QString(), room->getModeratorHashes(), 30, true,
                                         {});
    else
        m_mgr->deleteSecureRoomStart(vGroupID);
    // There is no recorded context to pass to complete(), so the pending events and deferred
    // deletions are run by hand.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // One failed row and no waiting one: the message was stored a single time and its state moved
    // on. The count relies on each operation having a fresh room, such as S-refused-leave.
    QCOMPARE(ConvoTest::scalar(rows, {vGroupID, int(MsgState_Failed)}), qint64(1));
    QCOMPARE(ConvoTest::scalar(rows, {vGroupID, int(MsgState_Waiting)}), qint64(0));
    QVERIFY(getConvoWithVGroupID(vGroupID));
    QVERIFY(!m_mgr->isTombstoned(vGroupID));
    // For the settings operation this would read Renamed if the change were applied before the
    // send was accepted.
    QCOMPARE(room->getVGroupTag(), QStringLiteral("Plans"));
}

void TstZemvoSecureRoomOps::pinGoesToOwnDevicesAfterTheServer()
{
    // The user does not moderate this room: unlike an edit, a pin needs no moderator.
    ZemvoConvo *room = makeRoom("S-pin-own", ZemvoConvo::Room, false);
    QSignalSpy errors(m_mgr.get(), &ZemvoSecureRoomMgr::signalError);
    m_mgr->modifyPrivatePropertiesStart(room->vGroupID, true);
    QCOMPARE(m_sender.sent.size(), 1);
    // The self user is the sole recipient, so bob and cy are not told of the pin.
    QCOMPARE(m_sender.sent.at(0)->explicitRecipients, QList<ZemvoUser *>{getSelfUser()});
    QVERIFY(!room->isPinned());
    complete(m_sender.sent.at(0), false);
    QVERIFY(!room->isPinned());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Modify Property failed."));

    m_mgr->modifyPrivatePropertiesStart(room->vGroupID, true);
    // Index 1, since the completed first send keeps its place in the list.
    complete(m_sender.sent.at(1), true);
    QVERIFY(room->isPinned());

    m_mgr->modifyPrivatePropertiesStart(QStringLiteral("S-unknown"), true);
    // Rises from 1 to 2 by the unknown room alone; the successful pin in between reported no
    // error.
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.at(1).at(1).toString(), QStringLiteral("No secure room found with vGroupID: S-unknown"));
}

// Provides the QCoreApplication that complete() needs for its event calls, without a GUI.
QTEST_GUILESS_MAIN(TstZemvoSecureRoomOps)
#include "tst_ZemvoSecureRoomOps.moc"
