// The open conversation's members with an action to take, over a signed-in
// SQLCipher store with real users and conversations: a changed key in a
// one-to-one conversation, a room member whose key the room does not hold,
// inactive members; who may act on them; the sorted view; clearing; the
// verify action through a real key verification manager whose sends are
// kept.
#include "ConvoListTestSupport.h"

#include "SortedUnverifiedUsersHelperModel.h"
#include "UnverifiedUsersHelper.h"

#include "ZemvoNotNowVerificationContext.h"

#include "ZemvoKeyVerificationMgr.h"
#include "ZemvoMessageSender.h"
#include "ZemvoRoomMembership.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserList.h"
#include "ZemvoUserStatusRefreshMgr.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

namespace {

// Keeps the contexts it is given instead of sending them, so a test can look at them after the
// call. It owns them and deletes them in its destructor.
class KeptSends : public ZemvoMessageSender
{
public:
    ~KeptSends() override { qDeleteAll(sent); }
    bool sendControlMessage(ZemvoSendContext *context) override
    {
        sent << context;
        // Reports the message as accepted, so the caller carries on as after a real send.
        return true;
    }
    QList<ZemvoSendContext *> sent;
};

// Writes down the membership changes asked for as text, such as "remove uuh-remove" followed by
// the member's hash, and changes no room.
class Rooms : public ZemvoCore::ZemvoRoomMembership
{
public:
    void reAddVerifiedMember(const QString &vGroupID, const QString &, const QStringList &) override
    {
        calls << QStringLiteral("add ") + vGroupID;
    }
    void removeModeratedMember(const QString &vGroupID, const QString &serverIDHash) override
    {
        calls << QStringLiteral("remove ") + vGroupID + QLatin1Char(' ') + serverIDHash;
    }
    QStringList calls;
};

} // namespace

// The store, the three users and m_status are shared by the tests, while the helper and its model
// tester are new for each. Tests change the users' state, which init() puts back, and build
// conversations that live until cleanupTestCase(), hence the different group ids. A test that
// switches something on in m_status switches it off again at its end.
class TestUnverifiedUsersHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void keyChangedAndInactiveInOneToOne();
    void roomMembersWithoutKey_data();
    void roomMembersWithoutKey();
    void aUserListedOncePerAction();
    void clearEmptiesEverything();
    void verifiedMemberLeavesTheList();
    void removedMemberLeavesTheRoomsAndTheList();
    void fingerPrintOfAUser();
    void notNowOfANameNobodyHasSendsNothing();
    void notNowJobWithoutMemberCompletesOnceAsFailed();

private:
    // Takes any item model, so the same text form serves the helper and the sorted view. An action
    // other than USER_INACTIVE is written as unverified.
    QStringList rows(const QAbstractItemModel &model) const
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            out << index.data(UnverifiedUsersHelper::UserIdRole).toString() + QLatin1Char(' ')
                       + (index.data(UnverifiedUsersHelper::ActionTypeRole).toInt() == UnverifiedUsersHelper::USER_INACTIVE
                              ? QStringLiteral("inactive")
                              : QStringLiteral("unverified"));
        }
        return out;
    }

    ConvoListTest::Store m_store;
    ZemvoUser *m_carl = nullptr;
    ZemvoUser *m_dana = nullptr;
    ZemvoUser *m_erik = nullptr;
    // Declared before m_helper, which is given its address, so it outlives the helper.
    ZemvoUserStatusRefreshMgr m_status;
    std::unique_ptr<UnverifiedUsersHelper> m_helper;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestUnverifiedUsersHelper::initTestCase()
{
    // The store is opened first, as the users and conversations of the tests are made over it.
    QVERIFY(m_store.open(QStringLiteral("ann")));
    m_carl = ConvoTest::user(QStringLiteral("carl"));
    m_dana = ConvoTest::user(QStringLiteral("dana"));
    m_erik = ConvoTest::user(QStringLiteral("erik"));
    QVERIFY(m_carl && m_dana && m_erik);
}

void TestUnverifiedUsersHelper::init()
{
    // Earlier tests leave users with a changed key or marked inactive. Without this reset they
    // would bring extra rows into the next test.
    for (ZemvoUser *user : {m_carl, m_dana, m_erik}) {
        user->Verified = ZemvoUser::StateVerified;
        user->isInactiveFlag = false;
    }
    m_helper = std::make_unique<UnverifiedUsersHelper>();
    m_helper->setUserStatusRefreshMgr(&m_status);
    m_tester = std::make_unique<QAbstractItemModelTester>(m_helper.get(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestUnverifiedUsersHelper::cleanup()
{
    m_tester.reset();
    m_helper.reset();
}

void TestUnverifiedUsersHelper::cleanupTestCase()
{
    // Conversations are released while the store is still open.
    ZemvoConvo::releaseAllConvos();
    m_store.close();
}

// Two rows for one member, unverified first as found, inactive first once
// sorted; nobody can act in a one-to-one conversation.
void TestUnverifiedUsersHelper::keyChangedAndInactiveInOneToOne()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("uuh-carl"), m_carl);
    // Two separate reasons on one user: the changed key gives the unverified row and the flag
    // gives the inactive one.
    m_carl->Verified = ZemvoUser::StateKeyChanged;
    m_carl->isInactiveFlag = true;
    QSignalSpy counts(m_helper.get(), &UnverifiedUsersHelper::countChanged);
    // The last argument says that the user moderates. It is passed as true here to show that
    // canTakeAction() stays false in a one-to-one conversation even so.
    m_helper->setConvo(convo, convo->membership().memberSnapshot(), true);
    QCOMPARE(rows(*m_helper), (QStringList{"carl unverified", "carl inactive"}));
    QCOMPARE(m_helper->count(), 2);
    QCOMPARE(m_helper->unverifiedUserCount(), 1);
    QCOMPARE(m_helper->convoType(), UnverifiedUsersHelper::OneOnOne);
    QCOMPARE(m_helper->vgroupId(), convo->vGroupID);
    QVERIFY(m_helper->roomModerator());
    QVERIFY(!m_helper->canTakeAction());
    QVERIFY(counts.count() > 0);
    SortedUnverifiedUsersHelperModel sorted;
    sorted.setSourceModel(m_helper.get());
    sorted.sort(0);
    QCOMPARE(rows(sorted), (QStringList{"carl inactive", "carl unverified"}));
    // Row 0 of the unsorted helper is the unverified one; its sort key is a 1 followed by the
    // display name.
    QCOMPARE(m_helper->getData(0, UnverifiedUsersHelper::SortKeyRole).toString(),
             QLatin1Char('1') + m_carl->getDisplayName(true));
    // Two rows exist, so row 2 is the first one past the end.
    QVERIFY(!m_helper->getData(2, UnverifiedUsersHelper::UserIdRole).isValid());
}

void TestUnverifiedUsersHelper::roomMembersWithoutKey_data()
{
    QTest::addColumn<bool>("master");
    QTest::newRow("the user moderates the room") << true;
    QTest::newRow("a plain member") << false;
}

// A member whose key the room holds empty is listed, one with a key is not;
// only a moderator may act on them.
void TestUnverifiedUsersHelper::roomMembersWithoutKey()
{
    QFETCH(bool, master);
    // The flag becomes part of the id, giving uuh-room-1 and uuh-room-0, so the second data row
    // does not meet the room of the first.
    ZemvoConvo *room = ConvoListTest::room(QStringLiteral("uuh-room-%1").arg(master), QStringLiteral("Ops"),
                                           {m_carl, m_dana, m_erik});
    room->masterOfRoom = master;
    // Carl has no key in the room and is listed as unverified. Dana and Erik have one, so Erik's
    // row comes from his inactive flag alone and Dana gets none.
    room->updateMemberSigningKey(m_carl, QByteArray());
    room->updateMemberSigningKey(m_dana, QByteArray("key of dana"));
    room->updateMemberSigningKey(m_erik, QByteArray("key of erik"));
    m_erik->isInactiveFlag = true;
    m_helper->setConvo(room, room->membership().memberSnapshot(), master);
    QCOMPARE(m_helper->convoType(), UnverifiedUsersHelper::Room);
    QStringList listed = rows(*m_helper);
    // Sorted because the order in which the room hands out its members is not what is tested.
    listed.sort();
    QCOMPARE(listed, (QStringList{"carl unverified", "erik inactive"}));
    QCOMPARE(m_helper->canTakeAction(), master);
    QCOMPARE(m_helper->roomModerator(), master);
}

void TestUnverifiedUsersHelper::aUserListedOncePerAction()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("uuh-dana"), m_dana);
    m_dana->Verified = ZemvoUser::StateKeyChanged;
    // The member list is written by hand to name Dana twice. A repeated user and action give one
    // row, whereas one user with two different actions keeps two.
    m_helper->setConvo(convo, {m_dana, m_dana}, true);
    QCOMPARE(rows(*m_helper), QStringList{"dana unverified"});
}

void TestUnverifiedUsersHelper::clearEmptiesEverything()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("uuh-erik"), m_erik);
    m_erik->isInactiveFlag = true;
    m_helper->setConvo(convo, convo->membership().memberSnapshot(), true);
    QCOMPARE(m_helper->count(), 1);
    // The spies start after setConvo(), so they count what clear() signals and nothing from the
    // filling.
    QSignalSpy type(m_helper.get(), &UnverifiedUsersHelper::convoTypeChanged);
    QSignalSpy qr(m_helper.get(), &UnverifiedUsersHelper::fingerPrintQRChanged);
    m_helper->clear();
    QCOMPARE(m_helper->count(), 0);
    QCOMPARE(m_helper->vgroupId(), QString());
    QCOMPARE(m_helper->convoType(), UnverifiedUsersHelper::None);
    QCOMPARE(type.count(), 1);
    QCOMPARE(qr.count(), 1);
    QVERIFY(m_helper->roomModerator()); // kept, as the next conversation sets it
    // False although roomModerator() is still true: with the conversation type back at None there
    // is no room to act in.
    QVERIFY(!m_helper->canTakeAction());
}

// The verify action marks the key verified on the user's own devices and
// drops the member's pending action and row; a name nobody has changes
// nothing.
void TestUnverifiedUsersHelper::verifiedMemberLeavesTheList()
{
    // Declared before the manager that points to it, so the manager is destroyed first.
    KeptSends sends;
    ZemvoCore::ZemvoKeyVerificationMgr keys;
    keys.setMessageSender(&sends);
    m_helper->setKeyVerificationMgr(&keys);
    m_helper->setUserList(&ZemvoUserList::instance());
    m_status.setSecureRoomManagerPresent(true);
    m_dana->Verified = ZemvoUser::StateKeyChanged;
    // The id is generated from the member instead of being fixed text. The uuh-dana conversation
    // of another test is still alive at this point.
    ZemvoConvo *convo = ConvoListTest::oneToOne(ZemvoConvo::generateVGroupID({m_dana}, 0), m_dana);
    m_helper->setConvo(convo, convo->membership().memberSnapshot(), true);
    QCOMPARE(rows(*m_helper), QStringList{"dana unverified"});
    // Checked beforehand, so that its absence after the verification proves the action was
    // dropped.
    QVERIFY(m_status.hasUnverifiedAction(m_dana));

    m_helper->verifyUser(QStringLiteral("nobody"));
    QCOMPARE(sends.sent.size(), 0);
    // Takes the user ID, whereas slotUsersActionsRemove() and getFingerPrint() take the user's ID
    // hash.
    m_helper->verifyUser(m_dana->getUserID());
    QCOMPARE(sends.sent.size(), 1);
    QCOMPARE(sends.sent.first()->msgType, ZemvoCore::ZemvoKeyVerificationMgr::messageType);
    QCOMPARE(m_dana->Verified, int(ZemvoUser::StateVerified));
    // The conversation carries its own verification state, which has to follow the user's.
    QCOMPARE(convo->guiVerificationState, int(ZemvoCore::ZemvoKeyVerificationMgr::StateVerified));
    QVERIFY(!m_status.hasUnverifiedAction(m_dana));
    // The row goes without another setConvo(), so the helper itself must take it out.
    QCOMPARE(rows(*m_helper), QStringList());
    m_status.setSecureRoomManagerPresent(false);
}

// A moderator's remove: the member is taken out of the rooms the user
// moderates, its pending action is done and its row goes; an unknown hash
// changes nothing.
void TestUnverifiedUsersHelper::removedMemberLeavesTheRoomsAndTheList()
{
    // The rooms of earlier tests live until cleanupTestCase(), and one of them is moderated by the
    // user. A member shared with it could be removed there as well and add a second entry to
    // rooms.calls.
    ZemvoUser *fay = ConvoTest::user(QStringLiteral("fay")); // in no room of the other tests
    QVERIFY(fay);
    Rooms rooms;
    m_status.setSecureRoomManagerPresent(true);
    m_status.setRoomMembership(&rooms);
    m_helper->setUserList(&ZemvoUserList::instance());
    ZemvoConvo *room = ConvoListTest::room(QStringLiteral("uuh-remove"), QStringLiteral("Ops"), {fay, m_dana});
    room->masterOfRoom = true;
    // With keys for both members nobody is listed as unverified, which leaves Fay's inactive row
    // as the only one.
    room->updateMemberSigningKey(fay, QByteArray("key of fay"));
    room->updateMemberSigningKey(m_dana, QByteArray("key of dana"));
    fay->isInactiveFlag = true;
    // Added by hand, so that there is a pending action for the removal to finish.
    m_status.addUnverifiedPendingAction(fay);
    m_helper->setConvo(room, room->membership().memberSnapshot(), true);
    QCOMPARE(rows(*m_helper), QStringList{"fay inactive"});

    m_helper->slotUsersActionsRemove(QStringLiteral("nobody"), UnverifiedUsersHelper::USER_INACTIVE);
    QCOMPARE(rooms.calls, QStringList());
    m_helper->slotUsersActionsRemove(fay->userIDHash, UnverifiedUsersHelper::USER_INACTIVE);
    // The slot was given userIDHash, but the room is asked to remove the server's hash of the same
    // user.
    QCOMPARE(rooms.calls, QStringList{"remove uuh-remove " + fay->getServerIDHash()});
    QVERIFY(!m_status.hasPendingActionForUser(fay));
    QCOMPARE(rows(*m_helper), QStringList());
    // rooms is local to this test while m_status lives on, so the pointer has to be taken back.
    m_status.setRoomMembership(nullptr);
    m_status.setSecureRoomManagerPresent(false);
}

// An empty hash changes nothing; a user's card shows its name and state at
// once (the texts follow the key refresh); a hash of no user clears it all.
void TestUnverifiedUsersHelper::fingerPrintOfAUser()
{
    m_helper->setUserList(&ZemvoUserList::instance());
    QSignalSpy ids(m_helper.get(), &UnverifiedUsersHelper::fingerPrintUserIdChanged);
    QSignalSpy qr(m_helper.get(), &UnverifiedUsersHelper::fingerPrintQRChanged);
    m_helper->getFingerPrint(QString());
    // An empty hash returns without any signal, unlike an unknown hash, which resets the card and
    // signals.
    QCOMPARE(ids.count(), 0);
    QCOMPARE(qr.count(), 0);

    m_carl->Verified = ZemvoUser::StateKeyChanged;
    m_helper->getFingerPrint(m_carl->userIDHash);
    QCOMPARE(m_helper->fingerPrintUserId(), m_carl->getUserID());
    QCOMPARE(m_helper->fingerPrintUserDisplayName(), m_carl->getDisplayName(true));
    // A changed key is shown as Failed, not as Unverified, which is the state of an empty card.
    QCOMPARE(m_helper->fingerPrintUserVerification(), UnverifiedUsersHelper::Failed);
    QCOMPARE(ids.count(), 1);
    // At least one, because the texts that follow the key refresh may signal again.
    QVERIFY(qr.count() >= 1);

    m_helper->getFingerPrint(QStringLiteral("no such hash"));
    QCOMPARE(m_helper->fingerPrintUserId(), QString());
    QCOMPARE(m_helper->fingerPrintUserDisplayName(), QString());
    QCOMPARE(m_helper->fingerPrintQR(), QString());
    QCOMPARE(m_helper->fingerPrintHumanReadable(), QString());
    QCOMPARE(m_helper->fingerPrintUserVerification(), UnverifiedUsersHelper::Unverified);
    // The second change is the user ID going back to empty.
    QCOMPARE(ids.count(), 2);
}

void TestUnverifiedUsersHelper::notNowOfANameNobodyHasSendsNothing()
{
    KeptSends sends;
    ZemvoCore::ZemvoKeyVerificationMgr keys;
    keys.setMessageSender(&sends);
    m_helper->setKeyVerificationMgr(&keys);
    m_helper->notnowUnverifiedUser(QStringLiteral("nobody"));
    QCOMPARE(sends.sent.size(), 0);
}

// A job that cannot take its first step still answers, once, as failed,
// so its creator releases it.
void TestUnverifiedUsersHelper::notNowJobWithoutMemberCompletesOnceAsFailed()
{
    // Built without a member and run directly on this thread, so its first step has nothing to
    // work on.
    ZemvoNotNowVerificationContext job(nullptr, false, 0);
    QVERIFY(job.localJob);
    QVERIFY(!job.user);
    QVERIFY(!job.keyChanged);
    QSignalSpy done(&job, &ZemvoNotNowVerificationContext::signalRequestCompleted);
    job.executeJob();
    // Called after the job has already run, to show that the error path does not report completion
    // a second time.
    job.processError();
    QCOMPARE(done.count(), 1);
    // Success would be result 1 together with apiStatus 0; a difference in either one counts as
    // failed.
    QVERIFY(job.result != 1 || job.apiStatus != 0);
}

QTEST_GUILESS_MAIN(TestUnverifiedUsersHelper)
#include "tst_UnverifiedUsersHelper.moc"
