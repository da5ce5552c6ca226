// Actions on single messages and conversation flows through the front
// controller, over a real SQLCipher store and conversation list, with real
// message subscribers of conversation control whose sends are kept: the
// direction of a reaction from the user's own vote, stars and deletes
// routed by conversation kind, what happens offline or without
// a manager, jumps to a stored message, bot buttons, the sign-in web view;
// group creation (validation texts, an existing member set reopening its
// group), one-to-one expiry changes, deleted conversations and the own
// names. The window is a small QML file that records what the controller
// asks of it.
#include "ConvoListTestSupport.h"
#include "ModelTestSupport.h"

#include "ATORegistrationHelper.h"
#include "ActiveConvoController.h"
#include "ConvoModelMgr.h"
#include "DashboardData.h"
#include "MessageModel.h"
#include "ZemvoDatabaseCacheMessages.h"
#include "ZemvoEditMgr.h"
#include "zemvoQuickMain.h"

#include "ZemvoMessageMetadata.h"
#include "ZemvoOutbox.h"
#include "ZemvoReactionList.h"
#include "ZemvoRoomMembership.h"
#include "ZemvoMessageSender.h"
#include "ZemvoMsgSubscriber.h"
#include "ZemvoOneToOneMgr.h"
#include "ZemvoRegisterUserContext.h"
#include "ZemvoGetUserStatusContext.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoSendContext.h"
#include "ZemvoSyncMsgEvent.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserStatusRefreshMgr.h"
#include "ZemvoUserValidateUpdate.h"
#include "ZemvoUserValidationResponseAndResult.h"
#include "UnverifiedUsersHelper.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ZemvoCore;

namespace {

// A room-state event as a committed create message leaves it.
std::shared_ptr<ZemvoCore::SyncMsgEvent> createEvent(const QString &vGroupID)
{
    // Filled by hand because no server commits a create message here. The tests give the event to
    // a room or group to get it listed, which happens only once its state holds one.
    auto event = std::make_shared<ZemvoCore::SyncMsgEvent>();
    event->vGroupID = vGroupID;
    // Derived from the conversation's ID, so that different conversations get different message
    // IDs. The text is filled up with zeros to 40 characters: "star-2-create-" has 14 and gets 26
    // zeros.
    event->msgID = (vGroupID + QStringLiteral("-create-")).leftJustified(40, QLatin1Char('0'));
    event->msgKey = QByteArray(32, 'k');
    event->senderUserIDHash = QString(32, QLatin1Char('a'));
    event->senderAppIDHash = QString(32, QLatin1Char('b'));
    event->msgType = 4001;
    event->ctlMsgType = 1;
    event->timestamp = 1700000000;
    event->idStateKey = "state";
    return event;
}

// As the controller talks to the window by function name, each function here just notes its name
// and arguments. The code entry joins its values with single blanks, so an empty value shows up as
// two blanks in a row.
const char *const kWindow = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
    property var boxes: []
    property var calls: []
    function showMessageBox(msg, title, buttons, callback, forceDialog) { boxes.push(title + ": " + msg) }
    function gotoMsgId(msgId) { calls.push("gotoMsgId " + msgId) }
    function gotoHistoryMsgId(msgId) { calls.push("gotoHistoryMsgId " + msgId) }
    function showWebViewScreen(url, redirect) { calls.push("web " + url + " " + redirect) }
    function createConvoCreateSucceeded() { calls.push("created") }
    function createConvoCreateFailed() { calls.push("create failed") }
    function showATOEntryScreen(userId, password, notice, userIdHash, devId) {
        calls.push("code entry " + [userId, password, userIdHash, devId].join(" "))
    }
}
)";

// The send path of a manager of conversation control, kept.
class RecordingSender : public ZemvoMessageSender
{
public:
    // Returning true tells the manager that the message is on its way, although it is only kept.
    // The test looks at the kept context in place of a message on the wire.
    bool sendControlMessage(ZemvoSendContext *context) override
    {
        sent.append(context);
        return true;
    }
    bool queueConvoBackup() override { return true; }
    // Contexts that are still in the list are deleted with the sender. A test that hands one back
    // to a manager has to take it out of the list first.
    ~RecordingSender() override { qDeleteAll(sent); }
    QList<ZemvoSendContext *> sent;
};

// The application controller as the front controller reaches it.
class MainController : public QObject
{
    Q_OBJECT
public:
    // One entry for each started message: the conversation's ID, a blank and the text.
    QStringList started;
public slots:
    // The metadata has no name because it is not looked at, but it must stay in the signature that
    // the caller expects.
    void slotMessageStart(QString text, ZemvoCore::ZemvoConvo *convo, ZemvoMessageMetadata)
    {
        started << convo->vGroupID + QLatin1Char(' ') + text;
    }

public:
    QStringList trayCalls;
    Q_INVOKABLE void updateTrayAndNotify(bool newMessage, ZemvoCore::ZemvoMessage *message)
    {
        // A bool is formatted as a number, so the entries read "1 <conversation>" for a message
        // with a notice and "0 -" when there is no message.
        trayCalls << QStringLiteral("%1 %2").arg(newMessage).arg(message ? message->vGroupID : QStringLiteral("-"));
    }
};

} // namespace

// The store and the two users are shared by all the tests; the controllers, managers and senders
// are made anew around each one. Conversations are released after each test, but the store keeps
// its rows, so the tests and data rows mostly use conversation IDs of their own.
class tst_ZemvoQuickMainActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void reactionDirectionFollowsTheOwnVote_data();
    void reactionDirectionFollowsTheOwnVote();
    void reactionWithoutItsMessageSendsNothing();
    void starGoesThroughTheManagerOfItsKind_data();
    void starGoesThroughTheManagerOfItsKind();
    void starThatCannotGoStopsTheSpinner_data();
    void starThatCannotGoStopsTheSpinner();
    void deleteAndRecall();
    void jumpsPageTheMessagesInFirst();
    void botButtonsSendTheirName();
    void draftThatCannotGoStaysWithTheReason_data();
    void draftThatCannotGoStaysWithTheReason();
    void signInPageOpensInTheWebView();
    void takeoverCodeEntryNamesThePendingRegistration();
    void validationErrorsUpgradesFirst_data();
    void validationErrorsUpgradesFirst();
    void groupCreation();
    void validatedGroupIsMadeByTheRoomManager();
    void roomModeratorsAlwaysHoldTheUser();
    void roomExpiryChangesForItsMembers_data();
    void roomExpiryChangesForItsMembers();
    void oneToOneExpiryAndNotification();
    void deletedConversationLeavesForTheLanding_data();
    void deletedConversationLeavesForTheLanding();
    void ownNamesFollowTheUserRow();
    void pendingUserActionsOfTheConversation();
    void removingAMemberWithAPendingAction();
    void inboxNoticesSkipTheConversationOnScreen_data();
    void inboxNoticesSkipTheConversationOnScreen();
    void oneToOneManagerResultsReachTheWindow();
    void theOpenConversationListsItsMembersToActOn();

private:
    QStringList windowList(const char *name) const
    {
        return zemvoQuickMain::mainWindow()->property(name).toStringList();
    }
    // Null when nothing was sent and also when more than one message was, so a QVERIFY on the
    // result covers both.
    static ZemvoSendContext *onlySend(const RecordingSender &sends);

    ConvoListTest::Store m_store;
    QTemporaryDir m_dir;
    // The users outlive the tests that change them. A hash or a verification state set in one test
    // is seen by the next, so tests put back what would disturb others.
    ZemvoUser *m_carl = nullptr;
    ZemvoUser *m_dana = nullptr;
    std::unique_ptr<DashboardData> m_dashboard;
    std::unique_ptr<MainController> m_mainController;
    std::unique_ptr<zemvoQuickMain> m_quick;
    // Each sender is declared ahead of the manager that keeps a raw pointer to it, and is
    // therefore destroyed after it.
    std::unique_ptr<RecordingSender> m_oneToOneSends;
    std::unique_ptr<ZemvoOneToOneMgr> m_realOneToOne;
    std::unique_ptr<RecordingSender> m_roomSends;
    std::unique_ptr<ZemvoSecureRoomMgr> m_realRoomMgr;
    std::unique_ptr<RecordingSender> m_editSends;
    std::unique_ptr<ZemvoEditMgr> m_edits;
    // Plain pointers that cleanup deletes. A request whose handler releases it has to be taken out
    // of this list, or it would be deleted twice.
    QList<ZemvoRequestContext *> m_queued;
};

void tst_ZemvoQuickMainActions::initTestCase()
{
    QVERIFY(m_store.open(QStringLiteral("ann")));
    m_carl = ConvoTest::user(QStringLiteral("carl"));
    m_dana = ConvoTest::user(QStringLiteral("dana"));
    QVERIFY(m_carl && m_dana);
    QFile window(m_dir.filePath(QStringLiteral("window.qml")));
    QVERIFY(window.open(QIODevice::WriteOnly));
    window.write(kWindow);
}

void tst_ZemvoQuickMainActions::init()
{
    m_dashboard = std::make_unique<DashboardData>();
    m_mainController = std::make_unique<MainController>();
    m_quick = std::make_unique<zemvoQuickMain>(m_mainController.get(), m_store.settings.get(), m_dashboard.get());
    m_oneToOneSends = std::make_unique<RecordingSender>();
    m_realOneToOne = std::make_unique<ZemvoOneToOneMgr>();
    m_realOneToOne->setMessageSender(m_oneToOneSends.get());
    // The managers come from the test, so a star, a delete or an expiry change runs the real
    // manager code and ends in a recording sender.
    m_quick->setOneToOneMgr(m_realOneToOne.get());
    m_roomSends = std::make_unique<RecordingSender>();
    m_realRoomMgr = std::make_unique<ZemvoSecureRoomMgr>();
    m_realRoomMgr->setMessageSender(m_roomSends.get());
    m_quick->setSecureRoomMgr(m_realRoomMgr.get());
    m_editSends = std::make_unique<RecordingSender>();
    m_edits = std::make_unique<ZemvoEditMgr>();
    m_edits->setMessageSender(m_editSends.get());
    m_quick->setEditMgr(m_edits.get());
    m_queued.clear();
    // Requests are kept and not run. A test answers one by setting its result fields and emitting
    // signalRequestCompleted.
    m_quick->setTaskQueue([this](ZemvoRequestContext *context) {
        m_queued << context;
        return true;
    });
    QVERIFY(m_quick->loadMainWindow(false, QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("window.qml"))), {}));
    // The model follows the shared conversation list from here on. Rows appear with a delay, which
    // is why the tests wait with QTRY_VERIFY for a conversation before they open it.
    m_quick->convoModelMgr()->attachConvos(&ZemvoConvoList::instance());
    // Without a connection, stars and deletes would stop at a box, so the tests start connected
    // and two of them switch it off.
    m_dashboard->setIsServerConnected(true);
}

void tst_ZemvoQuickMainActions::cleanup()
{
    // The model lets go of the shared list first, while the front controller that owns it still
    // exists. The controller goes next, then each manager ahead of its sender.
    m_quick->convoModelMgr()->detachConvos();
    m_quick.reset();
    m_realOneToOne.reset();
    m_oneToOneSends.reset();
    m_realRoomMgr.reset();
    m_roomSends.reset();
    m_edits.reset();
    m_editSends.reset();
    qDeleteAll(m_queued);
    m_queued.clear();
    m_mainController.reset();
    m_dashboard.reset();
    ConvoModel::deleteAllConvoItems();
    // Objects waiting for a deferred delete are freed here, before the conversations they may
    // still refer to are released in the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZemvoConvo::releaseAllConvos();
}

void tst_ZemvoQuickMainActions::cleanupTestCase()
{
    m_store.close();
}

ZemvoSendContext *tst_ZemvoQuickMainActions::onlySend(const RecordingSender &sends)
{
    return sends.sent.size() == 1 ? sends.sent.first() : nullptr;
}

// The window's add or remove is only a wish: a vote the user already gave
// is taken back, one never given is added.
void tst_ZemvoQuickMainActions::reactionDirectionFollowsTheOwnVote_data()
{
    // A comma-separated list, in which "self" is the signed-in user and any other name counts as
    // carl; empty means that the message has no reaction list at all.
    QTest::addColumn<QString>("votes"); // who voted for the thumbs-up before
    QTest::addColumn<bool>("askAdd");
    QTest::addColumn<bool>("sentAdded");
    QTest::newRow("add, no reactions") << "" << true << true;
    // The wish is to add, but the vote is already there, so a removal is sent.
    QTest::newRow("add, own vote there") << "self" << true << false;
    QTest::newRow("remove, own vote there") << "self,carl" << false << false;
    // Another user's vote does not count as one's own: the wish to remove turns into an addition.
    QTest::newRow("remove, only another's vote") << "carl" << false << true;
    QTest::newRow("remove, no reactions") << "" << false << true;
}

void tst_ZemvoQuickMainActions::reactionDirectionFollowsTheOwnVote()
{
    QFETCH(QString, votes);
    QFETCH(bool, askAdd);
    const QString up = QStringLiteral("128077");
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("react-") + QTest::currentDataTag(), m_carl);
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(convo->vGroupID));
    QVERIFY(m_quick->convoActivator()->activateConvo(convo->vGroupID));
    ZemvoMessage *target = ModelTest::inbox(convo, m_carl, QStringLiteral("react-1"), 1700000000,
                                            ModelTest::textBody("like me"));
    // The reaction looks its message up in the conversation, so it has to be inserted there first.
    convo->messages.insertItem(target->getMsgID(), target);
    // Skipping empty parts matters for the rows without votes: the loop doesn't run, and the list
    // of reactions is never created.
    for (const QString &voter : votes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!target->reactions)
            target->createReactionList();
        ZemvoUser *user = voter == QLatin1String("self") ? getSelfUser() : m_carl;
        QVERIFY(target->reactions->addReaction(target->getMsgID(), up, user->getServerIDHash()));
    }
    // The peer's key changes while the reaction is out: the send's end
    // lists the conversation's members to act on again.
    m_carl->Verified = ZemvoUser::StateKeyChanged;

    m_quick->slotSendReactionEdit(target->getMsgID(), up, askAdd);
    QCOMPARE(m_editSends->sent.size(), 1);
    // Taken out of the recording sender, because the context is handed back to the edit manager
    // below and must not stay with the sender's own.
    ZemvoSendContext *sent = m_editSends->sent.takeFirst();
    QCOMPARE(sent->msgType, 9100);
    QVERIFY(sent->outbox());
    const MessageBody_ReactionMessage &reaction = sent->outbox()->body.reactionmessage();
    QCOMPARE(QString::fromStdString(reaction.messageid()), target->getMsgID());
    QCOMPARE(QString::fromStdString(reaction.identifier()), up);
    // Compares with the "sentAdded" column of the row, which can differ from what was asked.
    QTEST(reaction.added(), "sentAdded");
    QCOMPARE(m_quick->unverifiedUsersHelper()->unverifiedUserCount(), 0);

    QSignalSpy done(m_edits.get(), &ZemvoEditMgr::signalEditSent);
    m_edits->sendEditDone(sent); // not confirmed: the row's reactions stay
    QCOMPARE(done.size(), 1);
    QCOMPARE(m_quick->unverifiedUsersHelper()->unverifiedUserCount(), 1);
    // The message may still have no reaction list, which counts as no own vote. The vote must be
    // as it was before, since the send was not confirmed.
    QCOMPARE(target->reactions && target->reactions->hasSelfVoted(up), votes.contains(QLatin1String("self")));
    m_carl->Verified = ZemvoUser::StateVerified;
}

void tst_ZemvoQuickMainActions::reactionWithoutItsMessageSendsNothing()
{
    const QString up = QStringLiteral("128077");
    m_quick->slotSendReactionEdit(QStringLiteral("m-1"), up, true); // no conversation open
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("react-gone"), m_carl);
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(convo->vGroupID));
    QVERIFY(m_quick->convoActivator()->activateConvo(convo->vGroupID));
    // Now a conversation is open but does not hold this message. Both cases end silently, with
    // nothing sent and no box.
    m_quick->slotSendReactionEdit(QStringLiteral("no-such-message"), up, true);
    QCOMPARE(m_editSends->sent.size(), 0);
    QCOMPARE(windowList("boxes"), QStringList());
}

void tst_ZemvoQuickMainActions::starGoesThroughTheManagerOfItsKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("viaRoomManager");
    QTest::newRow("room") << int(ZemvoConvo::Room) << true;
    // Only a room takes the room manager's way here; a group shares the one-to-one manager's,
    // although it is made by the room manager.
    QTest::newRow("group") << int(ZemvoConvo::Group) << false;
    QTest::newRow("one-to-one") << int(ZemvoConvo::OneToOne) << false;
}

void tst_ZemvoQuickMainActions::starGoesThroughTheManagerOfItsKind()
{
    QFETCH(int, kind);
    QFETCH(bool, viaRoomManager);
    const QString id = QStringLiteral("star-%1").arg(kind);
    // Stays null for a one-to-one conversation, which is listed without a room-state event.
    ZemvoConvo *shared = nullptr;
    if (kind == ZemvoConvo::Room)
        shared = ConvoListTest::room(id, QStringLiteral("Stars"), {m_carl, m_dana});
    else if (kind == ZemvoConvo::Group)
        shared = ConvoListTest::group(id, {m_carl, m_dana});
    else
        ConvoListTest::oneToOne(id, m_carl);
    // A room or group is listed once its room state holds an event.
    if (shared)
        QVERIFY(shared->addNonAuthoritativeCtlMessageEvent(createEvent(id)));
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(id));
    // The conversation is not opened first, and it holds no message "m-1": the star goes by the
    // two IDs alone.
    m_quick->slotMessageStarTagMessage(id, QStringLiteral("m-1"), 0, true);
    // The data row decides which sender must hold the message and which must stay empty, so a
    // message sent through both managers would be noticed.
    const RecordingSender &used = viaRoomManager ? *m_roomSends : *m_oneToOneSends;
    const RecordingSender &unused = viaRoomManager ? *m_oneToOneSends : *m_roomSends;
    ZemvoSendContext *sent = onlySend(used);
    QVERIFY(sent);
    QCOMPARE(sent->msgType, 4012);
    QCOMPARE(sent->getArgument(ZemvoMsgSubscriber::ArgVGroupID).toString(), id);
    QCOMPARE(sent->explicitRecipients, QList<ZemvoUser *>{getSelfUser()}); // the own devices only
    QCOMPARE(unused.sent.size(), 0);
    QCOMPARE(windowList("boxes"), QStringList());
}

void tst_ZemvoQuickMainActions::starThatCannotGoStopsTheSpinner_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("managers");
    QTest::addColumn<QString>("box");
    // The two columns are independent: offline with the managers in place, and connected with the
    // one-to-one manager missing. Each has a box text of its own.
    QTest::newRow("offline") << false << true
                             << "Connection Issue: Currently can not connect to server. Please try again at a later time.";
    QTest::newRow("no manager") << true << false
                                << "Could Not Star Message: Encountered issue attempting to star message. Please try again.";
}

void tst_ZemvoQuickMainActions::starThatCannotGoStopsTheSpinner()
{
    QFETCH(bool, connected);
    QFETCH(bool, managers);
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("spin-") + QTest::currentDataTag(), m_carl);
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(convo->vGroupID));
    QVERIFY(m_quick->convoActivator()->activateConvo(convo->vGroupID));
    convo->messages.insertItem(QStringLiteral("spin-1"), ModelTest::inbox(convo, m_carl, QStringLiteral("spin-1"),
                                                                           1700000000, ModelTest::textBody("star me")));
    MessageModel *messages = m_quick->convoModelMgr()->findByVGroupId(convo->vGroupID)->getMessageModel();
    QTRY_COMPARE(messages->rowCount(), 1);
    // The row shows its spinner from here on. With no message sent, no answer will ever come to
    // stop it, so the slot has to clear the role itself.
    messages->setData(messages->index(0), true, MessageModel::ProcessingRole); // as QML does on the click
    m_dashboard->setIsServerConnected(connected);
    // Taking away this one manager is enough, as the conversation is one-to-one.
    if (!managers)
        m_quick->setOneToOneMgr(nullptr);

    m_quick->slotMessageStarTagMessage(convo->vGroupID, QStringLiteral("spin-1"), 0, true);
    QVERIFY(!messages->data(messages->index(0), MessageModel::ProcessingRole).toBool());
    // value(0) gives an empty text when there was no box, so the comparison fails cleanly and
    // doesn't read past the end.
    QTEST(windowList("boxes").value(0), "box");
    QCOMPARE(m_oneToOneSends->sent.size(), 0);
}

void tst_ZemvoQuickMainActions::deleteAndRecall()
{
    // The room gets no room-state event, so it is never listed. The delete still finds it by its
    // ID.
    ConvoListTest::room(QStringLiteral("del-room"), QStringLiteral("Deletes"), {m_carl});
    m_quick->slotMessageDeleteMessage(QStringLiteral("del-room"), QStringLiteral("m-9"), true);
    ZemvoSendContext *sent = onlySend(*m_roomSends);
    QVERIFY(sent);
    QCOMPARE(sent->getArgument(ZemvoMsgSubscriber::ArgMsgID).toString(), QStringLiteral("m-9"));
    // Follows the last argument of the slot: true asks for a recall from all members.
    QCOMPARE(sent->getArgument(ZemvoMsgSubscriber::ArgIsRecall).toBool(), true);
    QVERIFY(sent->explicitRecipients.isEmpty()); // a recall goes to every member

    // A conversation that doesn't exist is passed over without a word, while being offline shows a
    // box. The single box below belongs to the second case.
    m_quick->slotMessageDeleteMessage(QStringLiteral("no-such-convo"), QStringLiteral("m-9"), false);
    m_dashboard->setIsServerConnected(false);
    m_quick->slotMessageDeleteMessage(QStringLiteral("del-room"), QStringLiteral("m-9"), false);
    // Still the one recall from the start, counted over both senders, so neither of the two later
    // attempts was sent some other way.
    QCOMPARE(m_roomSends->sent.size() + m_oneToOneSends->sent.size(), 1);
    QCOMPARE(windowList("boxes"),
             QStringList{"Connection Issue: Currently can not connect to server. Please try again at a later time."});
}

// The window scrolls once the load of the stored messages down to the
// target is done; a load that fails leaves the window where it is.
void tst_ZemvoQuickMainActions::jumpsPageTheMessagesInFirst()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("jump-carl"), m_carl);
    QList<QPointer<ZemvoDatabaseCacheMessages>> queued;
    // The queue below captures this by reference, so switching it later changes how the next load
    // ends.
    bool fail = false;
    m_quick->setDatabaseQueue([&](ZemvoRequestContext *context) {
        auto *load = static_cast<ZemvoDatabaseCacheMessages *>(context);
        queued << load;
        if (fail) {
            // A result of 0 marks the load as failed. The completion signal is still emitted, so
            // the handler runs and has to tell the two apart.
            load->result = 0;
            emit load->signalRequestCompleted(load);
            return true;
        }
        // The load runs right here, inside the slot's own call, so the window's calls can be
        // compared afterwards without waiting.
        return load->executeJob();
    });
    m_quick->slotGotoMsgId(QStringLiteral("jump-0"), convo->vGroupID);
    QCOMPARE(queued.size(), 1);
    // A jump inside the conversation loads down to the target message, and a jump in the history
    // loads all older ones.
    QCOMPARE(queued.first()->mode, int(ZemvoDatabaseCacheMessages::DownToMessage));
    m_quick->slotGotoHistoryMsgId(QStringLiteral("jump-1"), convo->vGroupID);
    QCOMPARE(queued.last()->mode, int(ZemvoDatabaseCacheMessages::AllOlder));
    fail = true;
    m_quick->slotGotoMsgId(QStringLiteral("jump-2"), convo->vGroupID);
    // The third jump is missing from the list because its load failed.
    QCOMPARE(windowList("calls"), (QStringList{"gotoMsgId jump-0", "gotoHistoryMsgId jump-1"}));
    // All three loads must be released in the end, the failed one included.
    QTRY_VERIFY(std::all_of(queued.cbegin(), queued.cend(), [](const auto &load) { return load.isNull(); }));
}

// The limit holds for the text as it is sent (emoticons converted); a
// draft that cannot go stays in the entry, with its edit target, and a box
// says why.
void tst_ZemvoQuickMainActions::draftThatCannotGoStaysWithTheReason_data()
{
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QString>("editOf");
    QTest::addColumn<QString>("box"); // empty: the draft went
    const QString tooLong = QStringLiteral("This message is too long to send.");
    // The blank and the smiley take 4 characters as typed, but 3 UTF-16 units once converted. The
    // draft is 10000 long as typed and 9999 as sent, and it goes.
    QTest::newRow("fits once converted") << QString(9996, 'a') + " :-)" << QString() << QString();
    // One letter more makes 10000 units after the conversion, and the draft stays.
    QTest::newRow("too long once converted") << QString(9997, 'a') + " :-)" << QString() << ": " + tooLong;
    QTest::newRow("edit target gone") << QStringLiteral("fixed text") << QStringLiteral("no-such-message")
                                      << ": The message you are editing is no longer available.";
}

void tst_ZemvoQuickMainActions::draftThatCannotGoStaysWithTheReason()
{
    QFETCH(QString, draft);
    QFETCH(QString, editOf);
    QFETCH(QString, box);
    // Each row makes its conversation under an ID of its own: one made again
    // under the ID of a conversation released before is not released with
    // the others at cleanup, and the leak checker would report it.
    const QString vGroupID = QStringLiteral("draft-carl-") + QString::fromLatin1(QTest::currentDataTag());
    ConvoListTest::oneToOne(vGroupID, m_carl);
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(vGroupID));
    ActiveConvoController *open = m_quick->convoActivator();
    QVERIFY(open->activateConvo(vGroupID));
    open->setDraftMessage(draft, true);
    // The edit target is set only for the row that has one; for the others the final comparison
    // expects it to be empty.
    if (!editOf.isEmpty())
        open->setDraftEditToMsgId(editOf);
    m_quick->msgEntered();
    if (box.isEmpty()) {
        QCOMPARE(m_mainController->started.size(), 1);
        // The entry starts with the conversation's ID, so only its end is compared: the letters, a
        // blank and the converted smiley.
        QVERIFY(m_mainController->started.first().endsWith(QString(9996, 'a') + " \U0001F642"));
        QVERIFY(windowList("boxes").isEmpty());
        // A draft that was sent leaves the entry empty. For the rows below, the length must be
        // unchanged instead.
        QCOMPARE(open->getDraftMessageLength(), 0);
        return;
    }
    QVERIFY(m_mainController->started.isEmpty());
    QCOMPARE(windowList("boxes"), QStringList{box});
    QCOMPARE(open->getDraftMessageLength(), draft.size());
    QCOMPARE(open->draftEditToMsgId(), editOf);
}

void tst_ZemvoQuickMainActions::botButtonsSendTheirName()
{
    ConvoListTest::oneToOne(QStringLiteral("bot-carl"), m_carl);
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(QStringLiteral("bot-carl")));
    QVERIFY(m_quick->convoActivator()->activateConvo(QStringLiteral("bot-carl")));
    // There to be left alone: the button's text is sent as a message of its own and must not
    // replace or use up the draft.
    m_quick->convoActivator()->setDraftMessage(QStringLiteral("my own words"));
    m_quick->processButtonResponse(QStringLiteral("Yes, order it"), QStringLiteral("bot-carl"));
    // An empty ID and an ID of no conversation are both ignored; neither falls back to the
    // conversation that is open.
    m_quick->processButtonResponse(QStringLiteral("No"), QString());
    m_quick->processButtonResponse(QStringLiteral("No"), QStringLiteral("bot-gone"));
    QCOMPARE(m_mainController->started, QStringList{QStringLiteral("bot-carl Yes, order it")});
    QCOMPARE(DString::toString(m_quick->convoActivator()->getDraftMessage(), 0), QStringLiteral("my own words"));
}

void tst_ZemvoQuickMainActions::signInPageOpensInTheWebView()
{
    m_quick->slotGotoUrl(QUrl(QStringLiteral("https://idp.example.org/auth?x=1")), QStringLiteral("zemvoent://done"));
    // The address and the redirect reach the window unchanged, including the query part.
    QCOMPARE(windowList("calls"), QStringList{"web https://idp.example.org/auth?x=1 zemvoent://done"});
}

// The code entry names the user and device of the registration that waits
// for the code, and nothing once none waits; the password stays native
// (the waiting registration holds it).
void tst_ZemvoQuickMainActions::takeoverCodeEntryNamesThePendingRegistration()
{
    ATORegistrationHelper helper;
    m_quick->setATORegistrationHelper(&helper);
    auto *pending = new ZemvoRegisterUserContext(QStringLiteral("ann"), QStringLiteral("pw"), QString(),
                                                 QStringLiteral("dev"), QStringLiteral("laptop"), false, false, false,
                                                 false, ZemvoCore::RegistrationIdentity(), false, 0, false, QString());
    // The two values that the window needs are set by hand, as no server has answered this
    // registration.
    pending->serverUserId = QStringLiteral("a1b2c3");
    pending->deviceIdHex = QStringLiteral("d4e5f6");
    helper.setPendingRegistration(pending);
    m_quick->showATOEntryScreen(QStringLiteral("ann"), QStringLiteral("pw"));
    // Taking the registration hands it over to the caller, so the test deletes it. From then on
    // none is waiting.
    delete helper.takePendingRegistration();
    m_quick->showATOEntryScreen(QStringLiteral("ann"), QStringLiteral("pw"));
    // The two blanks after "ann" stand around an empty password, though the slot was given one. In
    // the second entry the hash and the device are empty as well, which leaves three blanks at the
    // end.
    QCOMPARE(windowList("calls"), (QStringList{"code entry ann  a1b2c3 d4e5f6", "code entry ann   "}));
}

void tst_ZemvoQuickMainActions::validationErrorsUpgradesFirst_data()
{
    QTest::addColumn<int>("carlCode");
    QTest::addColumn<int>("danaCode");
    QTest::addColumn<QString>("text");
    // Code 0 means that the user passed, so two of them give no text at all.
    QTest::newRow("none") << 0 << 0 << QString();
    // The failed user comes first in the results and the one who needs an upgrade second, yet the
    // text starts with the upgrade. Code 51 is the upgrade; 7 and 3 both end up among the errors.
    QTest::newRow("an upgrade and a failure")
        << 7 << 51
        << "The following users need to upgrade their Zemvo Me app for you to communicate with them:\ndana\n"
           "Error verifying the following users:\ncarl\n";
    QTest::newRow("failures only") << 7 << 3 << "Error verifying the following users:\ncarl\ndana\n";
}

void tst_ZemvoQuickMainActions::validationErrorsUpgradesFirst()
{
    QFETCH(int, carlCode);
    QFETCH(int, danaCode);
    ZemvoUserValidateUpdate context({m_carl, m_dana}, false, true, 0);
    // Both users get a result, also the ones that passed, so the text has to sort out the codes
    // itself.
    for (const auto &[user, code] : {std::pair{m_carl, carlCode}, std::pair{m_dana, danaCode}}) {
        auto *result = new ZemvoUserValidationResponseAndResult;
        result->user = user;
        result->response.insert(QStringLiteral("ret_code"), code);
        context.results << result;
    }
    QTEST(zemvoQuickMain::userValidationErrors(&context), "text");
}

// The members of an existing group open it again, with nothing sent; new
// members are validated first, and a failure is shown.
void tst_ZemvoQuickMainActions::groupCreation()
{
    // The slots take members as comma-separated server hashes, so the users get hashes that the
    // test can spell out.
    m_carl->serverIDHash = QStringLiteral("hash-carl");
    m_dana->serverIDHash = QStringLiteral("hash-dana");
    ZemvoConvo *group = ConvoListTest::group(QStringLiteral("grp-cd"), {m_carl, m_dana});
    // Without this event the group would not be listed and could not be opened again.
    QVERIFY(group->addNonAuthoritativeCtlMessageEvent(createEvent(group->vGroupID)));
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(group->vGroupID));
    QList<ZemvoUserValidateUpdate *> queued;
    // Replaces the queue from init for this test, so the requests arrive in the local list and
    // m_queued stays empty.
    m_quick->setTaskQueue([&queued](ZemvoRequestContext *context) {
        queued << static_cast<ZemvoUserValidateUpdate *>(context);
        return true;
    });

    // The hashes come in another order than the group was made with. The members are matched as a
    // set, and the group opens with nothing queued.
    m_quick->slotCreateGroupConvo(QStringLiteral("hash-dana,hash-carl"), 3600, 0);
    QCOMPARE(m_quick->convoActivator()->vgroupID(), group->vGroupID);
    QCOMPARE(windowList("calls"), QStringList{"created"});
    QCOMPARE(queued.size(), 0);

    // A list without any hash is refused with a general text. One unknown hash among known ones
    // also stops the whole creation and is named in the box.
    m_quick->slotCreateGroupConvo(QStringLiteral(","), 3600, 0);
    m_quick->slotCreateGroupConvo(QStringLiteral("hash-carl,hash-nobody"), 3600, 0);
    QCOMPARE(windowList("boxes"),
             (QStringList{": Error creating conversation", ": Error finding user record for hash-nobody"}));

    // Carl alone is not the group of carl and dana, so this is a new one and its member has to be
    // validated first.
    m_quick->slotCreateGroupConvo(QStringLiteral("hash-carl"), 600, 30);
    QCOMPARE(queued.size(), 1);
    ZemvoUserValidateUpdate *validation = queued.takeFirst();
    QCOMPARE(validation->users, QList<ZemvoUser *>{m_carl});
    // The two expiry values travel with the request as arguments, so that they are still at hand
    // when the answer comes.
    QCOMPARE(validation->getArgument(10).toInt(), 600);
    QCOMPARE(validation->getArgument(18).toInt(), 30);
    auto *result = new ZemvoUserValidationResponseAndResult;
    result->user = m_carl;
    result->response.insert(QStringLiteral("ret_code"), 51);
    validation->results << result;
    emit validation->signalRequestCompleted(validation);
    // The window gets the box as markup: the line breaks as breaks.
    QCOMPARE(windowList("boxes").last(),
             QStringLiteral(": The following users need to upgrade their Zemvo Me app for you to communicate with "
                            "them:<br>carl<br>"));
    // The window hears of the failure besides the box, so that its panel for new conversations can
    // react.
    QCOMPARE(windowList("calls").last(), QStringLiteral("create failed"));
}

// The members pass the server's check, their status is brought up to date,
// then the room manager makes the group with the user as a moderator and
// it opens.
void tst_ZemvoQuickMainActions::validatedGroupIsMadeByTheRoomManager()
{
    m_carl->serverIDHash = QStringLiteral("hash-carl");
    m_quick->slotCreateGroupConvo(QStringLiteral("hash-carl"), 600, 30);
    QCOMPARE(m_queued.size(), 1);
    // Taken out of the list, because the handler releases the request once it is answered.
    auto *validation = qobject_cast<ZemvoUserValidateUpdate *>(m_queued.takeFirst());
    QVERIFY(validation);
    // The answer carries success in both fields and no result for a single user, so there is
    // nothing to complain about.
    validation->apiStatus = 0;
    validation->result = 1;
    emit validation->signalRequestCompleted(validation);
    // Passing the check sends nothing yet: the next step is a second request, for the members'
    // status.
    QVERIFY(m_roomSends->sent.isEmpty());
    QCOMPARE(m_queued.size(), 1);
    auto *status = qobject_cast<ZemvoGetUserStatusContext *>(m_queued.takeFirst());
    QVERIFY(status);
    emit status->signalRequestCompleted(status);
    // Delivers the deferred deletes of the two answered requests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(m_roomSends->sent.size(), 1);
    // The group opens once listed, when its create message left a state.
    ZemvoConvo *group = m_roomSends->sent.first()->convo;
    QVERIFY(group);
    // The test adds the state that a committed create message would leave. Until then the group
    // exists but is not listed, so it cannot open.
    QVERIFY(group->addNonAuthoritativeCtlMessageEvent(createEvent(group->vGroupID)));
    QTRY_COMPARE(m_quick->convoActivator()->vgroupID(), group->vGroupID);
    QCOMPARE(group->convoType, int(ZemvoConvo::Group));
    // The user does not appear among the members, only among the moderators checked below.
    QCOMPARE(group->membership().memberSnapshot(), QList<ZemvoUser *>{m_carl});
    // The 600 and 30 from the first call have come through both requests unchanged.
    QCOMPARE(group->destructTime, 600);
    QCOMPARE(group->bor, 30);
    QVERIFY(group->getModeratorHashes().contains(getSelfUser()->getServerIDHash()));
    QCOMPARE(windowList("calls"), QStringList{"created"});
}

// Unmoderated, every member moderates (and it is a group); moderated, the
// given moderators do. Either way the user is one of them, and only once,
// and the window hears of each one made.
void tst_ZemvoQuickMainActions::roomModeratorsAlwaysHoldTheUser()
{
    m_carl->serverIDHash = QStringLiteral("hash-carl");
    m_dana->serverIDHash = QStringLiteral("hash-dana");
    const QString self = getSelfUser()->getServerIDHash();
    // The last argument says whether the room is moderated. Here it isn't, so the given moderator
    // "hash-dana" makes no difference and all the members moderate.
    m_quick->slotCreateSecureRoom(QStringLiteral("hash-carl,hash-dana"), QStringLiteral("hash-dana"), 3600,
                                  QStringLiteral("Plans"), QStringLiteral("Talk"), 0, false, false);
    // The user is already in the list of moderators and must not be added a second time.
    m_quick->slotCreateSecureRoom(QStringLiteral("hash-carl,hash-dana"), "hash-dana," + self, 3600,
                                  QStringLiteral("Board"), QString(), 0, false, true);
    m_quick->slotCreateSecureRoom(QStringLiteral("hash-carl"), QString(), 3600, QString(), QString(), 0, false, true);
    QCOMPARE(m_queued.size(), 2); // the room without a title asks nothing
    for (ZemvoRequestContext *context : m_queued) {
        auto *status = qobject_cast<ZemvoGetUserStatusContext *>(context);
        QVERIFY(status);
        emit status->signalRequestCompleted(status);
    }
    // Cleared before the deferred deletes run, so that cleanup doesn't delete the two answered
    // requests again.
    m_queued.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_roomSends->sent.size(), 2);
    // The order of moderators is of no interest, so both sides are sorted before they are
    // compared. A doubled entry would still show.
    const auto sorted = [](QStringList hashes) {
        hashes.sort();
        return hashes;
    };
    QList<QStringList> moderators;
    for (ZemvoSendContext *sent : m_roomSends->sent) {
        QVERIFY(sent->convo);
        // One list for each room: its title, its type as a number and its sorted moderators, so
        // that a single comparison covers both rooms.
        moderators << (QStringList{sent->convo->getVGroupTag(), QString::number(sent->convo->convoType)}
                       + sorted(sent->convo->getModeratorHashes()));
    }
    // Unmoderated, it is made as a group.
    const QList<QStringList> expected{QStringList{"Plans", "2"} + sorted({"hash-carl", "hash-dana", self}),
                                      QStringList{"Board", "1"} + sorted({"hash-dana", self})};
    QCOMPARE(moderators, expected);
    // Each one made closes the window's panel and opens once listed: the
    // last is current.
    QCOMPARE(windowList("calls"), (QStringList{"created", "created"}));
    // Both get their create event, and the second one made must end up as the open conversation.
    for (ZemvoSendContext *sent : m_roomSends->sent)
        QVERIFY(sent->convo->addNonAuthoritativeCtlMessageEvent(createEvent(sent->convo->vGroupID)));
    QTRY_COMPARE(m_quick->convoActivator()->vgroupID(), m_roomSends->sent.last()->convo->vGroupID);
}

// A room's or group's expiry goes to its members as a settings change; a
// time-to-live below the burn-on-read lowers both.
void tst_ZemvoQuickMainActions::roomExpiryChangesForItsMembers_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("change"); // "ttl" or "bor"
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("sentTTL");
    QTest::addColumn<int>("sentBOR");
    // The conversations start with a time-to-live of 3600 and a burn-on-read of 1800. 600 is below
    // 1800, so both are sent as 600; with 7200 in the next row the burn-on-read keeps its 1800.
    QTest::newRow("room ttl below its bor") << int(ZemvoConvo::Room) << "ttl" << 600 << 600 << 600;
    QTest::newRow("room ttl above its bor") << int(ZemvoConvo::Room) << "ttl" << 7200 << 7200 << 1800;
    // A new burn-on-read of 60 leaves the time-to-live at 3600.
    QTest::newRow("room bor") << int(ZemvoConvo::Room) << "bor" << 60 << 3600 << 60;
    QTest::newRow("group ttl below its bor") << int(ZemvoConvo::Group) << "ttl" << 600 << 600 << 600;
}

void tst_ZemvoQuickMainActions::roomExpiryChangesForItsMembers()
{
    QFETCH(int, type);
    QFETCH(QString, change);
    QFETCH(int, value);
    // The row's name makes the ID unique, with its blanks turned into dashes.
    const QString id = QStringLiteral("exp-room-%1").arg(QTest::currentDataTag()).replace(' ', '-');
    ZemvoConvo *convo = type == ZemvoConvo::Room ? ConvoListTest::room(id, QStringLiteral("Plans"), {m_carl, m_dana})
                                                 : ConvoListTest::group(id, {m_carl, m_dana});
    // The user is made a moderator who holds the room, so that the settings are the user's to
    // change.
    convo->addModerator(getSelfUser(), false);
    convo->masterOfRoom = true;
    convo->bor = 1800;
    convo->saveAndNotifyChanged();
    if (change == QLatin1String("ttl"))
        m_quick->slotChangeTTL(id, value);
    else
        m_quick->slotChangeBOR(id, value);
    // Asks for the value the conversation already has. A second request in the queue would fail
    // the next check.
    m_quick->slotChangeTTL(id, int(convo->destructTime)); // no change: nothing asked
    QCOMPARE(m_queued.size(), 1);
    // The change waits for the members' status, as making a group does, and the room manager sends
    // it only after this answer.
    auto *status = qobject_cast<ZemvoGetUserStatusContext *>(m_queued.takeFirst());
    QVERIFY(status);
    emit status->signalRequestCompleted(status);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_roomSends->sent.size(), 1);
    ZemvoSendContext *sent = m_roomSends->sent.first();
    QCOMPARE(sent->getArgument(ZemvoSecureRoomMgr::ArgVGroupID).toString(), id);
    // The message carries both values even when just one was changed.
    QTEST(sent->getArgument(ZemvoSecureRoomMgr::ArgTtl).toInt(), "sentTTL");
    QTEST(sent->getArgument(ZemvoSecureRoomMgr::ArgBor).toInt(), "sentBOR");
}

// A shorter time-to-live than the burn-on-read lowers both; the open
// conversation's values follow.
void tst_ZemvoQuickMainActions::oneToOneExpiryAndNotification()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("exp-carl"), m_carl);
    convo->bor = 1800;
    convo->saveAndNotifyChanged();
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(convo->vGroupID));
    ActiveConvoController *open = m_quick->convoActivator();
    QVERIFY(open->activateConvo(convo->vGroupID));
    // The open conversation's values follow with a delay, so this waits until the 1800 has arrived
    // before the next change is made.
    QTRY_COMPARE(open->convoBOR(), 1800);
    // 600 is below the 1800 set above, so the burn-on-read comes down to 600 with it. Unlike a
    // room's, this change is in the conversation at once, without a request to answer first.
    m_quick->slotChangeTTL(convo->vGroupID, 600);
    QCOMPARE(convo->destructTime, 600);
    QCOMPARE(convo->bor, 600);
    QTRY_COMPARE(open->convoTTL(), 600);
    QTRY_COMPARE(open->convoBOR(), 600);
    // Lowering the burn-on-read alone is allowed, as 60 stays below the time-to-live of 600.
    m_quick->slotChangeBOR(convo->vGroupID, 60);
    QTRY_COMPARE(open->convoBOR(), 60);
    QVERIFY(!open->convoNotifyMe());
    m_quick->slotSetConvoNotification(convo->vGroupID, true);
    QVERIFY(convo->getNotifyMe());
    QTRY_VERIFY(open->convoNotifyMe());
}

void tst_ZemvoQuickMainActions::deletedConversationLeavesForTheLanding_data()
{
    QTest::addColumn<int>("reason");
    // Whether the user did it on this device. If so, no box is needed, because the user knows
    // already.
    QTest::addColumn<bool>("here");
    QTest::addColumn<QString>("box");
    QTest::newRow("room deleted by another") << int(ZemvoConvo::RoomDeleted) << false << ": This room has been deleted";
    QTest::newRow("room deleted here") << int(ZemvoConvo::RoomDeleted) << true << "";
    QTest::newRow("removed") << int(ZemvoConvo::RemovedFromRoom) << false << ": You've been removed from this room";
    QTest::newRow("left") << int(ZemvoConvo::LeftRoom) << true << "";
}

void tst_ZemvoQuickMainActions::deletedConversationLeavesForTheLanding()
{
    QFETCH(int, reason);
    QFETCH(bool, here);
    ZemvoConvo *room = ConvoListTest::room(QStringLiteral("gone-") + QTest::currentDataTag(), QStringLiteral("Gone"),
                                           {m_carl});
    QVERIFY(room->addNonAuthoritativeCtlMessageEvent(createEvent(room->vGroupID)));
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(room->vGroupID));
    QVERIFY(m_quick->convoActivator()->activateConvo(room->vGroupID));
    room->deleteReason = reason;
    room->deletedLocally = here;
    // The second argument tells whether the conversation is on screen. Without it the landing page
    // must not appear, even though this room is the open one.
    m_quick->slotConvoDeleted(room, false);
    QVERIFY(!m_quick->convoActivator()->displayLanding()); // not on screen: nothing
    m_quick->slotConvoDeleted(room, true);
    QVERIFY(m_quick->convoActivator()->displayLanding());
    QTEST(windowList("boxes").value(0), "box");
}

void tst_ZemvoQuickMainActions::ownNamesFollowTheUserRow()
{
    ZemvoUser *self = getSelfUser();
    self->firstName = QStringLiteral(" Ann ");
    self->lastName = QStringLiteral("Lee");
    // The own names have changed already, but this is another user's row. The dashboard must not
    // pick them up until the user's own row is reported.
    m_quick->slotUserChanged(m_carl);
    QCOMPARE(m_dashboard->myFirstName(), QString());
    m_quick->slotUserChanged(self);
    // The blanks around the stored first name are gone in the dashboard.
    QCOMPARE(m_dashboard->myFirstName(), QStringLiteral("Ann"));
    QCOMPARE(m_dashboard->myLastName(), QStringLiteral("Lee"));
    QCOMPARE(m_dashboard->myDisplayName(), self->getDisplayName(true));
}

// A member to verify again is listed for the moderated room it is in, and
// for no other.
void tst_ZemvoQuickMainActions::pendingUserActionsOfTheConversation()
{
    // The manager is local to the test, so the front controller's pointer to it is taken back
    // before the test ends.
    ZemvoUserStatusRefreshMgr statusMgr;
    statusMgr.setSecureRoomManagerPresent(true);
    m_quick->setUserStatusRefreshMgr(&statusMgr);
    // Both rooms are moderated by the user, so what sets them apart is which member they have.
    ConvoListTest::room(QStringLiteral("act-carl"), QStringLiteral("Carl's"), {m_carl})->masterOfRoom = true;
    ConvoListTest::room(QStringLiteral("act-dana"), QStringLiteral("Dana's"), {m_dana})->masterOfRoom = true;
    statusMgr.addUnverifiedPendingAction(m_carl);
    QStringList added;
    connect(m_dashboard.get(), &DashboardData::userActionAdded, this,
            [&added](int type, const QString &hash, const QString &id, const QString &) {
                added << QStringLiteral("%1 %2 %3").arg(type).arg(hash, id);
            });
    m_quick->slotUsersActionsRefresh(QStringLiteral("act-dana"));
    // The pending action is carl's and he isn't in this room, so refreshing it lists nothing.
    QCOMPARE(added, QStringList());
    m_quick->slotUsersActionsRefresh(QStringLiteral("act-carl"));
    QCOMPARE(added, QStringList{QStringLiteral("1 %1 carl").arg(m_carl->userIDHash)});
    m_quick->setUserStatusRefreshMgr(nullptr);
}

// The window's remove of a member with a pending action: the member leaves
// the rooms the user moderates and the window hears of it; once the action
// is done, or for a user nobody has, the window hears that nothing was
// removed.
void tst_ZemvoQuickMainActions::removingAMemberWithAPendingAction()
{
    struct Rooms : ZemvoRoomMembership
    {
        // Adding a member back plays no part here, so it is not recorded.
        void reAddVerifiedMember(const QString &, const QString &, const QStringList &) override {}
        // Keeps the call instead of changing a room, so the test sees which rooms the member would
        // leave.
        void removeModeratedMember(const QString &vGroupID, const QString &hash) override
        {
            calls << vGroupID + QLatin1Char(' ') + hash;
        }
        QStringList calls;
    } rooms;
    ZemvoUserStatusRefreshMgr statusMgr;
    statusMgr.setSecureRoomManagerPresent(true);
    statusMgr.setRoomMembership(&rooms);
    m_quick->setUserStatusRefreshMgr(&statusMgr);
    ZemvoConvo *moderated = ConvoListTest::room(QStringLiteral("rm-mod"), QStringLiteral("Ours"), {m_carl, m_dana});
    moderated->masterOfRoom = true;
    // Carl is in this room too, but the user does not moderate it, so no removal may be asked for
    // it.
    ConvoListTest::room(QStringLiteral("rm-member"), QStringLiteral("Theirs"), {m_carl});
    statusMgr.addUnverifiedPendingAction(m_carl);
    QVERIFY(statusMgr.hasPendingActionForUser(m_carl));
    QStringList removed;
    connect(m_dashboard.get(), &DashboardData::userActionRemoved, this,
            [&removed](int type, const QString &hash, const QString &id, bool ok) {
                removed << QStringLiteral("%1 %2 %3 %4").arg(type).arg(hash, id).arg(ok);
            });

    // The window names the member by the user ID hash, while the rooms are asked with the server's
    // hash. The two must not be mixed up.
    m_quick->slotUsersActionsRemove(m_carl->userIDHash, 1);
    const QStringList removal{moderated->vGroupID + QLatin1Char(' ') + m_carl->getServerIDHash()};
    QCOMPARE(rooms.calls, removal);
    QVERIFY(!statusMgr.hasPendingActionForUser(m_carl));
    // The first call has used up the pending action, so the second reports 0 at the end of its
    // entry.
    m_quick->slotUsersActionsRemove(m_carl->userIDHash, 1);
    // With no such user there is no name to report, which leaves the two blanks in "0 nobody  0".
    m_quick->slotUsersActionsRemove(QStringLiteral("nobody"), 0);
    QCOMPARE(removed, (QStringList{QStringLiteral("1 %1 carl 1").arg(m_carl->userIDHash),
                                   QStringLiteral("1 %1 carl 0").arg(m_carl->userIDHash), "0 nobody  0"}));
    QCOMPARE(rooms.calls, removal);
    m_quick->setUserStatusRefreshMgr(nullptr);
    // Carl is shared with the tests that follow, so the flag is put back.
    m_carl->isInactiveFlag = false;
}

QTEST_MAIN(tst_ZemvoQuickMainActions)
#include "tst_zemvoQuickMainActions.moc"

void tst_ZemvoQuickMainActions::inboxNoticesSkipTheConversationOnScreen_data()
{
    // An empty value means that no message is given at all; the tray is then called with a 0 and a
    // dash.
    QTest::addColumn<QString>("from"); // whose conversation, or none
    QTest::addColumn<bool>("windowActive");
    QTest::addColumn<QStringList>("trayCalls"); // "carl" and "dana" stand for their conversations
    QTest::newRow("no message: the badge only") << QString() << true << QStringList{"0 -"};
    QTest::newRow("another conversation") << "dana" << true << QStringList{"1 dana"};
    QTest::newRow("the one on screen") << "carl" << true << QStringList{};
    // The same open conversation as in the row before. Only the inactive window makes the
    // difference, and the notice is shown.
    QTest::newRow("the one open, window behind") << "carl" << false << QStringList{"1 carl"};
}

// A message of the conversation on screen while the window is active makes
// no call at all; any other reaches the tray with its notice.
void tst_ZemvoQuickMainActions::inboxNoticesSkipTheConversationOnScreen()
{
    QFETCH(QString, from);
    QFETCH(bool, windowActive);
    QFETCH(QStringList, trayCalls);
    const QString tag = QString::number(qHash(QTest::currentDataTag()));
    ZemvoConvo *carl = ConvoListTest::oneToOne(QStringLiteral("note-carl-") + tag, m_carl);
    ZemvoConvo *dana = ConvoListTest::oneToOne(QStringLiteral("note-dana-") + tag, m_dana);
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(dana->vGroupID));
    m_dashboard->setLoginCompleted(true);
    QVERIFY(m_quick->convoActivator()->activateConvo(carl->vGroupID));
    QQuickWindow *window = zemvoQuickMain::mainWindow();
    if (windowActive) {
        // Becoming active takes the window system some time, so the test waits for it. In the
        // other row the window is never shown and cannot be active.
        window->show();
        window->requestActivate();
        QTRY_VERIFY(m_quick->isMainWindowActive());
    }
    // Drops what opening the conversation may have caused, so that just the notice below is
    // counted.
    m_mainController->trayCalls.clear();
    ZemvoConvo *convo = from == QLatin1String("dana") ? dana : carl;
    ZemvoUser *sender = convo == dana ? m_dana : m_carl;
    // The message stays the test's own, and the slot is lent a plain pointer, which is null for
    // the row without a message.
    std::unique_ptr<ZemvoInbox> inbox(from.isEmpty() ? nullptr
                                                     : ModelTest::inbox(convo, sender, QStringLiteral("n-1"),
                                                                        1700000000, ModelTest::textBody("hi")));
    m_quick->showInboxNotification(inbox.get());
    // Puts the real conversation IDs in place of the short names, as they carry a number that
    // differs from row to row.
    for (QString &call : trayCalls)
        call.replace(QLatin1String("carl"), carl->vGroupID).replace(QLatin1String("dana"), dana->vGroupID);
    QCOMPARE(m_mainController->trayCalls, trayCalls);
    window->hide();
}

// A one-to-one conversation the manager made opens and tells the window;
// a failure names itself in a box.
void tst_ZemvoQuickMainActions::oneToOneManagerResultsReachTheWindow()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("made-carl"), m_carl);
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(convo->vGroupID));
    // The manager's signal is emitted by the test. The conversation is listed by now, so it is
    // open as soon as the signal returns.
    emit m_realOneToOne->oneToOneCreated(convo->vGroupID);
    QCOMPARE(windowList("calls").last(), QStringLiteral("created"));
    QVERIFY(m_quick->convoActivator()->currentItem());
    QCOMPARE(m_quick->convoActivator()->currentItem()->getConvo(), convo);
    // A failure has two effects, like a failed group: a box with the text as given and a call that
    // tells the window.
    emit m_realOneToOne->signalCreationFailure(QStringLiteral("Error verifying carl"));
    QCOMPARE(windowList("boxes").last(), QStringLiteral(": Error verifying carl"));
    QCOMPARE(windowList("calls").last(), QStringLiteral("create failed"));
}

// Opening a conversation lists its members with an action to take; opening
// another lists that one's instead.
void tst_ZemvoQuickMainActions::theOpenConversationListsItsMembersToActOn()
{
    ZemvoConvo *changed = ConvoListTest::oneToOne(QStringLiteral("key-carl"), m_carl);
    ZemvoConvo *calm = ConvoListTest::oneToOne(QStringLiteral("key-dana"), m_dana);
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(calm->vGroupID));
    // Set before the conversation is opened, as the list of members to act on is made up at that
    // moment.
    m_carl->Verified = ZemvoUser::StateKeyChanged;
    UnverifiedUsersHelper *members = m_quick->unverifiedUsersHelper();
    QVERIFY(m_quick->convoActivator()->activateConvo(changed->vGroupID));
    QCOMPARE(members->vgroupId(), changed->vGroupID);
    QCOMPARE(members->unverifiedUserCount(), 1);
    // Carl's key is still changed, but he isn't in this conversation, so the list has to be
    // emptied and not just added to.
    QVERIFY(m_quick->convoActivator()->activateConvo(calm->vGroupID));
    QCOMPARE(members->vgroupId(), calm->vGroupID);
    QCOMPARE(members->count(), 0);
    // Back to verified, as later tests use the same user.
    m_carl->Verified = ZemvoUser::StateVerified;
}
