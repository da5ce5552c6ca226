// What the subscriber registry does with decoded inbound messages before
// they are stored, over a real SQLCipher store with real users and rooms:
// which are kept and offered to the subscribers and which are dropped (a
// deleted room, non-members, who may change a room, recovery traffic), the
// conversation a kept message makes, and what is not stored as a message.
#include "ConvoTestStart.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoInbox.h"
#include "ZemvoMessageSender.h"
#include "ZemvoMsgSubscriber.h"
#include "ZemvoMsgSubscriberMgr.h"
#include "ZemvoOutbox.h"
#include "ZemvoSendContext.h"
#include "ZemvoRoomTombstones.h"

#include "MessageBody.pb.h"

#include <QtTest>

#include <QPointer>

#include <functional>

using namespace ZemvoCore;

namespace {

// The one-to-one conversation with bob (any id not starting with S or G).
const QString directID = QStringLiteral("O-direct-bob");

// Roles are relative to the rooms makeRoom() builds, where bob is the creator of each one but a
// moderator only where that was asked for. Moderator therefore stands for bob even in
// "S-unsynced", which has no moderator, and there the creator rule is what lets him change the
// room.
enum class Who { Self, Moderator, Member, Outsider, Unknown };
using Body = std::function<void(MessageBody &)>;

// A room state that lists these user IDs as members, the first one a
// moderator.
Body roomState(bool created, QStringList members, QStringList added = {})
{
    // Captures by value because the closure is kept in a Case or a Body and runs after this call
    // has returned, when references to the parameters would dangle.
    return [=](MessageBody &body) {
        MessageBody_Control_State *state = body.mutable_control()->mutable_update();
        state->set_justcreated(created);
        for (int i = 0; i < members.size(); ++i) {
            auto *member = state->add_activemembers();
            member->set_idhash(("hash-" + members.at(i)).toStdString());
            member->set_name(members.at(i).toStdString());
            // Position decides the role: {"bob", self} makes bob the master and {"cy", self} makes
            // cy the master. A sender can thus claim the role in his own state, and the refused
            // rows show that the claim does not count.
            member->set_master(i == 0);
        }
        for (const QString &hash : added)
            state->add_addedmembers(hash.toStdString());
        state->mutable_settings()->set_ttl(3600);
        // Each state names a title change, whatever message type it is sent under, so the type
        // passed to received() is what separates a create, a settings and a members message.
        state->add_changes(MessageBody_Control_Settings::TITLE);
    };
}

// The closure copies the pointer and not the characters, so the words must outlive it. String
// literals, as passed throughout, do.
Body text(const char *words)
{
    return [=](MessageBody &body) { body.mutable_text()->set_text(words); };
}

Body recoveryResponse()
{
    return [](MessageBody &body) { body.mutable_control()->mutable_recoveryresponse()->add_responses()->set_msgid("x"); };
}

Body destroy()
{
    // Calling the mutable accessor is enough: it marks the empty destroy part as present, and that
    // presence survives serialisation although no field is set.
    return [](MessageBody &body) { body.mutable_control()->mutable_destroy(); };
}

// The rooms left or deleted here.
class Tombstones : public ZemvoRoomTombstones
{
public:
    bool isTombstoned(const QString &vGroupID) const override { return ids.contains(vGroupID); }
    QStringList ids;
};

// Journals "name:msgID" for each message of the types it handles.
class Journal : public ZemvoMsgSubscriber
{
public:
    Journal(QString name, QList<int> types) : m_name(std::move(name)), m_types(std::move(types)) {}
    // Only the type is looked at. A type absent from the list leaves no journal entry, so a
    // missing entry proves a drop only for listed types.
    bool handlesMessageType(int, int type, bool) override { return m_types.contains(type); }
    bool processControlMessage(ZemvoMessage *m) override
    {
        // For a journal named "all" and the message "in-7" the entry is "all:in-7", the form
        // acceptance() compares with.
        m_entries.append(m_name + QLatin1Char(':') + m->msgID);
        return true;
    }
    QStringList entries() const { return m_entries; }

private:
    QString m_name;
    QList<int> m_types;
    QStringList m_entries;
};

// Keeps every send handed to it, for the test to complete.
class RecordingSender : public ZemvoMessageSender
{
public:
    bool sendControlMessage(ZemvoSendContext *context) override
    {
        // Nothing is completed here, so a test can inspect the context first and then choose the
        // outcome through complete(). The list holds QPointers, which turn null when the context
        // is destroyed; that is how the tests see its release.
        sent.append(context);
        return true;
    }
    QList<QPointer<ZemvoSendContext>> sent;
};

// Completes a recorded send as the send worker does.
void complete(ZemvoSendContext *context, bool ok)
{
    // The outcome has to be filled in before the signal, since directly connected slots read it
    // during the emit. The result is 1 either way; success and failure differ in apiStatus,
    // sendState and resultText. Callers should not use the context afterwards, as completion leads
    // to its release.
    context->result = 1;
    context->apiStatus = ok ? 0 : 12;
    context->sendState = ok ? 4 : 5;
    context->resultText = ok ? QString() : QStringLiteral("refused");
    emit context->signalRequestCompleted(context);
}

// One row of acceptance(). The two trailing flags have defaults, so a row may stop after logLine;
// a row that needs only needsRecovery must still spell out recoveryEvent before it, as in "{...,
// false, true}".
struct Case
{
    const char *name;
    QString vGroupID;
    Who sender;
    int type;
    Body body;
    // Not the same as stored: a recovery response for an unsynced room is offered to the
    // subscribers and yet gives no row. For type 1000 the journal cannot confirm this flag,
    // because it does not handle texts.
    bool kept;         // offered to the subscribers
    bool stored;       // comes back as a row to store
    QString logLine;   // logged when not empty
    bool recoveryEvent = false;
    bool needsRecovery = false;
};

} // namespace

namespace ZemvoConvoTest {

// Asks the database rather than the conversation in memory, so a deletion that reached only one of
// the two is noticed. An unknown ID counts as 0.
int rowCount(const QString &msgID)
{
    return int(ConvoTest::scalar(QStringLiteral("SELECT count(*) FROM Zemvo_Message WHERE msgID = ?"), {msgID}));
}

int starred(const QString &msgID)
{
    // Reads the column from the store, which shows that a star was written and not just set on the
    // loaded message.
    return int(ConvoTest::scalar(QStringLiteral("SELECT isMsgStarred FROM Zemvo_Message WHERE msgID = ?"), {msgID}));
}

} // namespace ZemvoConvoTest

// Lets Case travel through addColumn and QFETCH. It must stand at global scope, after the complete
// type and before the first use as a column.
Q_DECLARE_METATYPE(Case)

class TstZemvoCommitDispatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void acceptance_data();
    void acceptance();
    void newRoomTakesItsSenderAsCreator();
    void fetchedStateWithoutSelfKeepsTheRoomForRecovery();
    void messageWithoutParticipantsIsHeld();
    void recallOnlyFromTheSenderDeleteOnlyFromSelf_data();
    void recallOnlyFromTheSenderDeleteOnlyFromSelf();
    void starsAreWrittenAllOrNone();
    void recallGoesToAllDeleteToSelf_data();
    void recallGoesToAllDeleteToSelf();
    void starsGoOnlyToOwnDevices();
    void ownCopyIsStoredAsReceived_data();
    void ownCopyIsStoredAsReceived();

private:
    // A text of the sender kept in the room and stored.
    ZemvoMessage *storedText(const QString &vGroupID, Who who);
    ZemvoInbox *received(const QString &vGroupID, Who who, int type, const Body &body);
    ZemvoUser *user(Who who) const;
    ZemvoConvo *makeRoom(const QString &vGroupID, int type, bool synced, bool moderated);

    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    ZemvoUser *m_bob = nullptr; // moderator
    ZemvoUser *m_cy = nullptr;  // member
    ZemvoUser *m_dee = nullptr; // outsider
    ZemvoMsgSubscriberMgr m_registry;
    Tombstones m_tombstones;
    RecordingSender m_sender;
    Journal *m_journal = nullptr;
    // Counts up over the whole run and is not reset by init(), so each received() message gets an
    // ID of its own and the lookups by msgID cannot hit one left by an earlier row.
    int m_next = 0;
};

// Order matters: the log capture is installed before sign-in, the users exist before the rooms
// that list them, and the rooms exist before any data function or test refers to them. All tests
// share this one store, so what one leaves in a room is there for the next.
void TstZemvoCommitDispatch::initTestCase()
{
    StoreTest::LogCapture::instance().install();
    if (!ConvoTest::signIn(m_dir, 0, m_environment))
        return;
    QVERIFY(getSelfUser());
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    m_cy = ConvoTest::user(QStringLiteral("cy"));
    m_dee = ConvoTest::user(QStringLiteral("dee"));
    QVERIFY(m_bob && m_cy && m_dee);
    ConvoTest::storeAndList({m_bob, m_cy, m_dee});
    // Type 1000 is left out on purpose of the list, so texts are judged by their stored row and
    // not by the journal; acceptance() allows for this with its check on the type.
    m_journal = new Journal(QStringLiteral("all"),
                                         {3000, 4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009, 4011, 4012});
    m_registry.setMessageSender(&m_sender);
    m_registry.registerSubscriber(m_journal);

    // The rooms cover the cases that decide who may change a room: synced with a moderator,
    // unsynced with only a creator, unsynced with a moderator, and a group, to which the log line
    // about non-masters does not apply.
    makeRoom(QStringLiteral("S-synced"), ZemvoConvo::Room, true, true);
    makeRoom(QStringLiteral("S-unsynced"), ZemvoConvo::Room, false, false);
    makeRoom(QStringLiteral("S-unsynced-moderated"), ZemvoConvo::Room, false, true);
    makeRoom(QStringLiteral("G-group"), ZemvoConvo::Group, true, false);
    auto *direct = new ZemvoConvo(directID, QString(), {m_bob}, 3600,
                                  ZemvoConvo::OneToOne, true, 0, true);
    direct->Save();
    // No conversation is made for this ID. It exists only as a tombstone, so a text to it is
    // dropped while a create may bring the room back.
    m_tombstones.ids << QStringLiteral("S-gone");
    m_registry.setRoomTombstones(&m_tombstones);
}

void TstZemvoCommitDispatch::cleanupTestCase()
{
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_journal;
    delete m_environment;
}

void TstZemvoCommitDispatch::init()
{
    // Runs before each data row as well as each test, so the log counts cover the current row
    // alone. The check for exactly one line in the left-behind test depends on it.
    StoreTest::LogCapture::instance().clear();
}

// Bob and cy are the listed participants and bob is the creator in each case; dee is left out,
// which makes her the outsider. Without the moderated flag nobody is a moderator, and the right to
// change the room rests on the creator.
ZemvoConvo *TstZemvoCommitDispatch::makeRoom(const QString &vGroupID, int type, bool synced, bool moderated)
{
    auto *convo = new ZemvoConvo(vGroupID, QStringLiteral("Plans"), {m_bob, m_cy}, 3600, type, true, 0, true);
    convo->createdBy = m_bob;
    if (moderated)
        convo->addModerator(m_bob, false);
    convo->Save();
    // This state event is the only difference between a synced and an unsynced room here. Its ID
    // is built from the room's, for example "S-synced-state", so two synced rooms do not share
    // one.
    if (synced) {
        auto state = std::make_shared<SyncMsgEvent>();
        state->msgID = vGroupID + "-state";
        state->msgType = 4001;
        state->ctlMsgType = 1;
        state->timestamp = 100;
        convo->addNonAuthoritativeCtlMessageEvent(state);
    }
    return convo;
}

ZemvoUser *TstZemvoCommitDispatch::user(Who who) const
{
    switch (who) {
    case Who::Self: return getSelfUser();
    case Who::Moderator: return m_bob;
    case Who::Member: return m_cy;
    case Who::Outsider: return m_dee;
    // Falls through to the null return, which received() turns into a message with the sender hash
    // "nobody" and no sender user.
    case Who::Unknown: break;
    }
    return nullptr;
}

// Builds a committed inbound message but does not hand it to the registry, so a test can still set
// flags such as fetchedByJob or sentBySelf, which have to be in place before commitMessage().
ZemvoInbox *TstZemvoCommitDispatch::received(const QString &vGroupID, Who who, int type, const Body &body)
{
    ZemvoUser *sender = user(who);
    const QString msgID = QStringLiteral("in-%1").arg(++m_next);
    auto *m = new ZemvoInbox(MsgState_Committed, false, msgID, vGroupID, type, 0, int(ConvoTest::clockNow - 10), 0,
                             QStringLiteral("app-hash"), sender ? sender->userIDHash : QStringLiteral("nobody"),
                             m_next, nullptr);
    m->senderUser = sender;
    // Persistence starts switched off. A test that wants a real row turns it on after the commit
    // and then calls Save(), as storedText() does.
    m->setPersist(false);
    m->setNotify(false);
    MessageBody parsed;
    body(parsed);
    // The filled body is serialised and passed as bytes, so the message carries its content in
    // wire form as a received one would.
    m->setBodyData(QByteArray::fromStdString(parsed.SerializeAsString()), false, false);
    return m;
}

void TstZemvoCommitDispatch::acceptance_data()
{
    QTest::addColumn<Case>("c");
    const QString direct = directID;
    // Data functions run after initTestCase(), so the signed-in user is available here. The states
    // list this ID to keep them from being dropped for lacking the user, which would hide the rule
    // a row is about.
    const QString self = getSelfUser()->getUserID();
    const QString nonMaster = QStringLiteral("MESSAGE COMMIT: Error, Non-Master attempting to modify secure room.");
    // Rows run in this order on shared rooms, and the later ones count on what the earlier ones
    // leave. "S-unsynced" must still be unsynced for its text and recovery rows, although members
    // messages were accepted before them; the journal records such messages without applying them.
    // Put a row that would sync or delete a room for good in a room of its own.
    const QList<Case> cases = {
        {"text for a deleted room", "S-gone", Who::Moderator, 1000, text("hi"), false, false,
         "has been deleted and this message will be ignored"},
        {"create for a deleted room", "S-gone", Who::Moderator, 4001, roomState(true, {"bob", self}), true, true, {}},
        {"settings from a moderator", "S-synced", Who::Moderator, 4004, roomState(false, {"bob", self}), true, true,
         {}},
        {"settings from a member", "S-synced", Who::Member, 4004, roomState(false, {"cy", self}), false, false,
         nonMaster},
        // A recovery answer only names the messages: the states it brings
        // answer to the same rule as any other.
        {"settings from a member, fetched for recovery", "S-synced", Who::Member, 4004,
         roomState(false, {"cy", self}), false, false, nonMaster, true},
        {"settings from a moderator, fetched for recovery", "S-synced", Who::Moderator, 4004,
         roomState(false, {"bob", self}), true, true, {}, true},
        {"members from a member of an unsynced room, fetched for recovery", "S-unsynced", Who::Member, 4002,
         roomState(false, {"cy", self}, {"hash-dee"}), false, false, nonMaster, true},
        {"members from a member of an unsynced room", "S-unsynced", Who::Member, 4002,
         roomState(false, {"cy", self}, {"hash-dee"}), false, false, nonMaster},
        {"members from the creator of an unsynced room", "S-unsynced", Who::Moderator, 4002,
         roomState(false, {"bob", self}, {"hash-dee"}), true, true, {}},
        {"create from an outsider for an unsynced room", "S-unsynced", Who::Outsider, 4001,
         roomState(true, {"dee", self}), false, false, nonMaster},
        {"members from a moderator of an unsynced room", "S-unsynced-moderated", Who::Moderator, 4002,
         roomState(false, {"bob", self}, {"hash-dee"}), true, true, {}},
        {"text from an outsider of a synced room", "S-synced", Who::Outsider, 1000, text("hi"), false, false,
         "MESSAGE COMMIT: ignoring message from sender, not in secure room: "},
        {"text from an outsider of an unsynced room", "S-unsynced", Who::Outsider, 1000, text("hi"), true, true,
         "MESSAGE COMMIT: received room message for unsynced convo", false, true},
        {"recovery response for a synced room", "S-synced", Who::Moderator, 4007, recoveryResponse(), false, false,
         "MESSAGE COMMIT: Recovery Response Ignored, room already synced. ("},
        {"recovery response for an unsynced room", "S-unsynced", Who::Member, 4007, recoveryResponse(), true, false,
         {}},
        {"group deleted by a member", "G-group", Who::Member, 4005, destroy(), false, false, {}},
        {"group deleted by the user", "G-group", Who::Self, 4005, destroy(), true, true, {}},
        {"unmoderated room deleted by a member", "S-unsynced", Who::Member, 4005, destroy(), false, false, nonMaster},
        {"unmoderated room deleted by its creator", "S-unsynced", Who::Moderator, 4005, destroy(), true, true, {}},
        {"text from an outsider of a one-to-one", direct, Who::Outsider, 1000, text("hi"), false, false,
         "MESSAGE COMMIT: ignoring message from sender, not in 1-To-1: "},
        {"unknown sender", "S-synced", Who::Unknown, 1000, text("hi"), false, false,
         "MESSAGE COMMIT: ignoring message from invalid sender: <unknown user>"},
        {"text for a room not known here", "S-new-text", Who::Member, 1000, text("hi"), true, true,
         "recovering room via Recovery Request.", false, true},
        {"leave for a room not known here", "S-new-leave", Who::Member, 4003,
         [](MessageBody &b) { b.mutable_control()->mutable_leave(); }, false, false,
         "MESSAGE COMMIT: ignoring secure room control message for non-existing convo"},
    };
    for (const Case &c : cases)
        QTest::newRow(c.name) << c;
}

void TstZemvoCommitDispatch::acceptance()
{
    QFETCH(Case, c);
    ZemvoInbox *m = received(c.vGroupID, c.sender, c.type, c.body);
    // Has to be set before the commit, which is when the sender is judged. The flag must not
    // loosen the rule: cy's settings for "S-synced" are refused with it and without it.
    m->recoveryEvent = c.recoveryEvent;
    const int before = m_journal->entries().size();
    // True means the message was dealt with, not that it was kept: the dropped rows return true as
    // well. The false result is covered by messageWithoutParticipantsIsHeld().
    QVERIFY(m_registry.commitMessage(m));
    // Both halves are needed. The size shows that something was journalled in this row, and the
    // last entry shows that it was this message.
    const bool offered = m_journal->entries().size() > before && m_journal->entries().last() == "all:" + m->msgID;
    QCOMPARE(offered, c.kept && c.type != 1000);
    QCOMPARE(ZemvoMsgSubscriberMgr::storedRowOf(m) != nullptr, c.stored);
    // Deletion follows the stored flag and not the kept one. The recovery response for
    // "S-unsynced" is offered to the journal and still ends up deleted.
    QCOMPARE(m->isDeleted(), !c.stored);
    QCOMPARE(m->needsRecovery, c.needsRecovery);
    if (!c.logLine.isEmpty())
        QVERIFY2(StoreTest::LogCapture::instance().count(c.logLine) >= 1, qPrintable(c.logLine));
    if (c.stored)
        QVERIFY(m->getConvo() && m->getConvo()->vGroupID == c.vGroupID);
}

// The room ID is not known beforehand, so the accepted create has to make the conversation. Cy
// sends it, and the creator must come from that sender.
void TstZemvoCommitDispatch::newRoomTakesItsSenderAsCreator()
{
    ZemvoInbox *m = received("S-created-here", Who::Member, 4001, roomState(true, {"cy", getSelfUser()->getUserID()}));
    QVERIFY(m_registry.commitMessage(m));
    ZemvoConvo *convo = getConvoWithVGroupID("S-created-here");
    QVERIFY(convo);
    QCOMPARE(convo->createdBy, m_cy);
    QVERIFY(!convo->createdDate.isEmpty());
    QCOMPARE(convo->pendingNotifyKind, int(ZemvoConvo::NotifyAdded));
    // Its creator may now change it; anyone else may not.
    ZemvoInbox *fromCreator = received("S-created-here", Who::Member, 4002, roomState(false, {"cy"}, {"hash-bob"}));
    QVERIFY(m_registry.commitMessage(fromCreator));
    QVERIFY(!fromCreator->isDeleted());
    // Bob is the master in his own state, and is still refused, because the room made above has cy
    // as its creator.
    ZemvoInbox *fromOther = received("S-created-here", Who::Moderator, 4002, roomState(false, {"bob"}, {"hash-dee"}));
    QVERIFY(m_registry.commitMessage(fromOther));
    QVERIFY(fromOther->isDeleted());
}

// An old state fetched again may predate the user's joining: it is not
// applied, and the room stays, waiting for a newer one.
void TstZemvoCommitDispatch::fetchedStateWithoutSelfKeepsTheRoomForRecovery()
{
    // Uses a room of its own, since the pending recovery set here would otherwise stay on
    // "S-synced" for the tests that follow.
    makeRoom(QStringLiteral("S-left-behind"), ZemvoConvo::Room, true, true);
    // The sender is the moderator, so the message cannot be refused for lack of rights. What stops
    // it is the member list, which names bob but not the user.
    ZemvoInbox *m = received("S-left-behind", Who::Moderator, 4002, roomState(false, {"bob"}, {"hash-cy"}));
    m->fetchedByJob = true;
    QVERIFY(m_registry.commitMessage(m));
    QVERIFY(m->isDeleted());
    ZemvoConvo *convo = getConvoWithVGroupID("S-left-behind");
    QVERIFY(convo);
    QCOMPARE(convo->getPendingRecovery(), 1);
    // The flag is checked in the store too, so that the wait for a newer state is not held in
    // memory alone.
    QCOMPARE(ConvoTest::scalar(QStringLiteral("SELECT pendingRecovery FROM Zemvo_Convo WHERE vGroupID = ?"),
                               {QStringLiteral("S-left-behind")}),
             qint64(1));
    QVERIFY(StoreTest::LogCapture::instance().count("because SELF is not a member of room/group") == 1);
}

void TstZemvoCommitDispatch::messageWithoutParticipantsIsHeld()
{
    // A one-to-one message from nobody known names no participant.
    ZemvoInbox *m = received("Pnobody", Who::Unknown, 1000, text("hi"));
    QString failure;
    // A held message differs from a dropped one: the commit returns false with a reason, and the
    // message is not marked deleted. It still belongs to the test, which releases it at the end.
    QVERIFY(!m_registry.commitMessage(m, &failure));
    QVERIFY(!failure.isEmpty());
    QVERIFY(!m->isDeleted());
    ZemvoDBObject::deferredDelete(m);
}

// Returns null when the registry fails or drops the text, so callers verify the pointer first. The
// message is marked persistent and modified before Save(), as received() switched persistence off.
ZemvoMessage *TstZemvoCommitDispatch::storedText(const QString &vGroupID, Who who)
{
    ZemvoInbox *m = received(vGroupID, who, 1000, text("hello"));
    if (!m_registry.commitMessage(m) || m->isDeleted())
        return nullptr;
    m->setPersist(true);
    m->setModified(true);
    m->Save();
    return m;
}

void TstZemvoCommitDispatch::recallOnlyFromTheSenderDeleteOnlyFromSelf_data()
{
    // The roles travel as int because Who is not declared as a metatype; the test casts them back.
    QTest::addColumn<int>("author");
    QTest::addColumn<int>("requester");
    QTest::addColumn<bool>("isRecall");
    QTest::addColumn<bool>("applied");
    QTest::newRow("recall by its sender") << int(Who::Member) << int(Who::Member) << true << true;
    QTest::newRow("recall by someone else") << int(Who::Member) << int(Who::Moderator) << true << false;
    QTest::newRow("delete by the user") << int(Who::Member) << int(Who::Self) << false << true;
    QTest::newRow("delete by its sender") << int(Who::Member) << int(Who::Member) << false << false;
}

void TstZemvoCommitDispatch::recallOnlyFromTheSenderDeleteOnlyFromSelf()
{
    QFETCH(int, author);
    QFETCH(int, requester);
    QFETCH(bool, isRecall);
    QFETCH(bool, applied);
    ZemvoMessage *m = storedText("S-synced", Who(author));
    QVERIFY(m);
    // Copied before the request, since an applied recall or delete removes the message and the
    // pointer must not be read after that.
    const QString msgID = m->msgID;
    QCOMPARE(ZemvoConvoTest::rowCount(msgID), 1);
    // Calls the subscriber's handler directly, without a commit. For a text by cy, a recall by bob
    // returns false and leaves 1 row, while a recall by cy returns true and leaves 0.
    QCOMPARE(m_journal->onRecvDeleteMessage(user(Who(requester)), "S-synced", msgID, isRecall), applied);
    QCOMPARE(ZemvoConvoTest::rowCount(msgID), applied ? 0 : 1);
    QCOMPARE(getConvoWithVGroupID("S-synced")->getMessageWithMsgID(msgID) == nullptr, applied);
    QVERIFY(!m_journal->onRecvDeleteMessage(user(Who(requester)), "S-nowhere", msgID, isRecall));
}

void TstZemvoCommitDispatch::starsAreWrittenAllOrNone()
{
    ZemvoMessage *first = storedText("S-synced", Who::Member);
    ZemvoMessage *second = storedText("S-synced", Who::Moderator);
    QVERIFY(first && second);
    // The missing ID stands between two good ones. Had the stars been written one by one, the
    // first would already be 1 when the missing one is met; finding 0 shows that nothing was
    // written.
    const QList<ZemvoMessageAttributes> withMissing = {{first->msgID, true}, {"in-missing", true}, {second->msgID, true}};
    QVERIFY(!m_journal->onRecvMessageAttributes(getSelfUser(), "S-synced", withMissing));
    QCOMPARE(ZemvoConvoTest::starred(first->msgID), 0);
    // Only the user's own devices set stars.
    const QList<ZemvoMessageAttributes> both = {{first->msgID, true}, {second->msgID, true}};
    QVERIFY(!m_journal->onRecvMessageAttributes(m_bob, "S-synced", both));
    QCOMPARE(ZemvoConvoTest::starred(first->msgID), 0);
    QVERIFY(m_journal->onRecvMessageAttributes(getSelfUser(), "S-synced", both));
    QCOMPARE(ZemvoConvoTest::starred(first->msgID), 1);
    QCOMPARE(ZemvoConvoTest::starred(second->msgID), 1);
}

void TstZemvoCommitDispatch::recallGoesToAllDeleteToSelf_data()
{
    QTest::addColumn<bool>("isRecall");
    QTest::addColumn<bool>("sent");
    QTest::newRow("recall sent") << true << true;
    QTest::newRow("recall failed") << true << false;
    QTest::newRow("delete sent") << false << true;
    QTest::newRow("delete failed") << false << false;
}

void TstZemvoCommitDispatch::recallGoesToAllDeleteToSelf()
{
    QFETCH(bool, isRecall);
    QFETCH(bool, sent);
    ZemvoMessage *m = storedText("S-synced", Who::Self);
    QVERIFY(m);
    const QString msgID = m->msgID;
    // The recorder is shared by all rows and tests, so it is emptied before the start call to make
    // the count of 1 refer to this send.
    m_sender.sent.clear();
    QSignalSpy errors(m_journal, &ZemvoMsgSubscriber::signalError);
    m_journal->deleteMessageStart(QStringLiteral("S-synced"), msgID, isRecall);
    QCOMPARE(m_sender.sent.size(), 1);
    ZemvoSendContext *context = m_sender.sent.first();
    QCOMPARE(context->msgType, 4011);
    // A recall goes to every member, a delete only to the user's devices.
    QCOMPARE(context->explicitRecipients, isRecall ? QList<ZemvoUser *>() : QList<ZemvoUser *>{getSelfUser()});
    // The message ID travels with the context, so the completion can tell which message to remove.
    QCOMPARE(context->getArgument(ZemvoMsgSubscriber::ArgMsgID).toString(), msgID);
    complete(context, sent);
    // Runs the event loop until the context is gone, so the checks below see the state after
    // completion. The row goes only after a successful send; a refused one leaves it in place and
    // raises one error.
    QTRY_VERIFY(m_sender.sent.first().isNull()); // released once done
    QCOMPARE(ZemvoConvoTest::rowCount(msgID), sent ? 0 : 1);
    QCOMPARE(errors.size(), sent ? 0 : 1);
    if (!sent) {
        QCOMPARE(errors.first().at(0).toString(),
                 isRecall ? QStringLiteral("Message Recall failed.") : QStringLiteral("Message Delete failed."));
        QCOMPARE(errors.first().at(1).toString(), QStringLiteral("refused"));
    }
}

void TstZemvoCommitDispatch::starsGoOnlyToOwnDevices()
{
    ZemvoMessage *m = storedText("S-synced", Who::Member);
    QVERIFY(m);
    m_sender.sent.clear();
    QVERIFY(m_journal->messageAttributesStart(QStringLiteral("S-synced"), {{m->msgID, true}}));
    // The star is pending as soon as the send starts. Completion has to clear the mark again,
    // which is checked after the context is released.
    QVERIFY(m->needsSync);
    QCOMPARE(m_sender.sent.size(), 1);
    ZemvoSendContext *context = m_sender.sent.first();
    QCOMPARE(context->msgType, 4012);
    QCOMPARE(context->explicitRecipients, QList<ZemvoUser *>{getSelfUser()});
    complete(context, true);
    QTRY_VERIFY(m_sender.sent.first().isNull());
    QCOMPARE(ZemvoConvoTest::starred(m->msgID), 1);
    QVERIFY(!m->needsSync);
    QVERIFY(!m_journal->messageAttributesStart(QStringLiteral("S-nowhere"), {{m->msgID, false}}));
}

void TstZemvoCommitDispatch::ownCopyIsStoredAsReceived_data()
{
    QTest::addColumn<QString>("vGroupID");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("stored");
    QTest::newRow("text in a room") << "S-synced" << 1000 << true;
    QTest::newRow("text in a one-to-one conversation") << directID << 1000 << true;
    QTest::newRow("recovery response") << "S-unsynced" << 4007 << false;
    // The state for this row names bob first, and the user is no moderator of "S-synced", so even
    // the user's own message is held to the moderator rule.
    QTest::newRow("refused: settings of a room the user does not moderate") << "S-synced" << 4004 << false;
}

// A message the user sent from another device is kept as it was received,
// in its conversation; its outbox copy goes with it when it is not stored
// or refused.
void TstZemvoCommitDispatch::ownCopyIsStoredAsReceived()
{
    QFETCH(QString, vGroupID);
    QFETCH(int, type);
    QFETCH(bool, stored);
    const Body body = type == 1000 ? text("mine") : type == 4007 ? recoveryResponse()
                                                                 : roomState(false, {"bob", getSelfUser()->getUserID()});
    ZemvoInbox *m = received(vGroupID, Who::Self, type, body);
    m->sentBySelf = true;
    // The copy takes the timestamp, message ID, room and body of the received message, so both
    // describe the same message. Its persistence is off, like that of the message itself.
    auto *copy = new ZemvoOutbox(MsgState_Sent, m->timestamp, 0, type, QByteArray("key"), QString(), 0, 0,
                                 getSelfUser()->userIDHash, QStringLiteral("app-hash"), m->serverMSN);
    copy->setPersist(false);
    copy->msgID = m->msgID;
    copy->vGroupID = vGroupID;
    copy->setBody(m->getBody(), false, false);
    // Linked before the commit, because a dropped message must have let go of its copy by the time
    // commitMessage() returns; the else branch below checks for null.
    m->companion = copy;
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    QVERIFY(convo);
    const int unreadBefore = convo->unreadMessages;
    // Two counts are taken before the commit: the one the conversation keeps in memory and the one
    // the database works out from stored rows. Either could go wrong alone.
    const int storedUnreadBefore = ZemvoDBAdapter::queryUnreadCount(uint(convo->id()), 0);
    QVERIFY(m_registry.commitMessage(m));
    QCOMPARE(m->isDeleted(), !stored);
    QCOMPARE(ZemvoMsgSubscriberMgr::storedRowOf(m), stored ? static_cast<ZemvoMessage *>(m) : nullptr);
    // What the user sent is never unread for the user, neither counted now
    // nor when the conversation is recounted from its stored rows.
    QCOMPARE(convo->unreadMessages, unreadBefore);
    if (stored) {
        QCOMPARE(m->getConvo(), convo);
        // The read mark must be set before the row is saved, because the recount below works from
        // the stored rows.
        QVERIFY(m->isRead);
        m->setPersist(true);
        QVERIFY(m->Save());
        QCOMPARE(ZemvoDBAdapter::queryUnreadCount(uint(convo->id()), 0), storedUnreadBefore);
    } else {
        QVERIFY(!m->companion);
    }
}

// Needs no display, but still provides the event loop that the QTRY checks wait on.
QTEST_GUILESS_MAIN(TstZemvoCommitDispatch)
#include "tst_zemvocommitdispatch.moc"
