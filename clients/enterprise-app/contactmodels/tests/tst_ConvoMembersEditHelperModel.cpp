// The members of a conversation by kind (the mention lists) and the member
// edit model over a real SQLCipher store: the rows and counts of
// an existing room, what an edit hands back to the controller (added,
// removed, moderators; never the self user), who cannot be added, and a
// person not known here, added once their contact exists.
#include "ConvoListTestSupport.h"

#include "ConvoMembersEditHelperModel.h"
#include "ConvoPillBoxSortFilterProxyModel.h"
#include "DirectoryModelWithMembershipInfo.h"
#include "ZemvoUserDirectoryModel.h"

#include "ZemvoContactCreateContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserList.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace ZemvoCore;

// One store, with ann signed in, serves all the tests, and so do the three users. What a test
// changes on them is seen by the next one unless it is put back; rooms are made by each test under
// IDs of their own.
class tst_ConvoMembersEditHelperModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void membersByKind_data();
    void membersByKind();
    void editOfAnExistingRoom();
    void whoCannotBeAdded_data();
    void whoCannotBeAdded();
    void typedNames();
    void aPersonNotKnownHereIsMadeAContactFirst();
    void selectionAndRemovalOfSelected();
    void mergeOfThePopupsEdit();
    void pills_data();
    void pills();
    void membershipView();

private:
    // Sorted, so that comparing two joined texts does not depend on their order: "b,a" gives a, b.
    // An empty text gives an empty list, not a list with one empty part.
    static QStringList split(const QVariant &text)
    {
        QStringList parts = text.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        parts.sort();
        return parts;
    }
    // Left in row order on purpose of the comparisons, which check the order of the members as
    // well as who they are.
    static QStringList rowHashes(const ConvoMembersEditHelperModel &model)
    {
        QStringList hashes;
        for (int i = 0; i < model.rowCount(); ++i)
            hashes << model.index(i).data(UserListModel::hashKeyRole).toString();
        return hashes;
    }

    ConvoListTest::Store m_store;
    ZemvoUser *m_carl = nullptr;
    ZemvoUser *m_dana = nullptr;
    ZemvoUser *m_erin = nullptr;
};

void tst_ConvoMembersEditHelperModel::initTestCase()
{
    QVERIFY(m_store.open(QStringLiteral("ann")));
    m_carl = ConvoTest::user(QStringLiteral("carl"));
    m_dana = ConvoTest::user(QStringLiteral("dana"));
    m_erin = ConvoTest::user(QStringLiteral("erin"));
    QVERIFY(m_carl && m_dana && m_erin);
    // Only Dana gets a first and last name. Her rows therefore read "Dana Ray" where the others
    // show their user name, which the display name and pill filter checks rely on.
    m_dana->firstName = QStringLiteral("Dana");
    m_dana->lastName = QStringLiteral("Ray");
}

// Runs after each test function and each data row, also after a failed one. The queue is reset
// because a test's own queue function captures that test's local variables, which are gone by now.
void tst_ConvoMembersEditHelperModel::cleanup()
{
    ConvoMembersEditHelperModel::setRequestQueue({});
    m_erin->Verified = ZemvoUser::StateUnverified;
    ZemvoConvo::releaseAllConvos();
    // Objects given to deleteLater wait for an event loop, and none runs between tests, so their
    // deletion is forced here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_ConvoMembersEditHelperModel::cleanupTestCase()
{
    m_store.close();
}

// Erin is a bot in each row. She is therefore listed among everyone, missing from the people and
// alone among the bots. The "all" entry comes first and appears only where allUsersRow is set.
void tst_ConvoMembersEditHelperModel::membersByKind_data()
{
    QTest::addColumn<bool>("allUsersRow");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("everyone") << false << int(ConvoMembersModel::AllMembers)
                              << QStringList({"carl", "erin", "ann"});
    QTest::newRow("people to mention") << true << int(ConvoMembersModel::People)
                                       << QStringList({"all", "carl", "ann"});
    QTest::newRow("bots to mention") << false << int(ConvoMembersModel::Bots) << QStringList({"erin"});
}

void tst_ConvoMembersEditHelperModel::membersByKind()
{
    QFETCH(bool, allUsersRow);
    QFETCH(int, kind);
    m_erin->isBot = true;
    // The tag makes the room ID differ for each data row, for example "room-everyone".
    const QString vgroupID = QStringLiteral("room-") + QLatin1String(QTest::currentDataTag());
    ConvoListTest::room(vgroupID, QStringLiteral("Ops"), {m_carl, m_erin});
    ConvoMembersModel model(nullptr, allUsersRow, kind);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy loaded(&model, &ConvoMembersModel::convoChanged);
    // Setting no conversation on an empty model must not announce a change.
    model.setZemvoConvo(nullptr);
    QCOMPARE(loaded.count(), 0);
    // Setting the same room again loads it again, hence the two signals expected below, but must
    // not list its members twice.
    for (int twice = 0; twice < 2; ++twice)
        model.setConvo(vgroupID);
    QStringList names;
    for (int i = 0; i < model.rowCount(); ++i) {
        // Cuts a user name at the "@", so that "carl@host" compares as "carl" whatever the domain
        // is.
        names << model.index(i).data(UserListModel::userNameRole).toString().section(QLatin1Char('@'), 0, 0);
        // The "all" entry stands for everyone and is not a participant itself; every other row
        // must be one.
        QCOMPARE(model.index(i).data(UserListModel::currentRoomParticipantRole).toBool(), names.last() != "all");
    }
    QTEST(names, "rows");
    QCOMPARE(loaded.count(), 2);
    m_erin->isBot = false;
}

// Follows a single edit from loading to reset. The steps build on each other: each count and hash
// list checked includes what the earlier steps left behind.
void tst_ConvoMembersEditHelperModel::editOfAnExistingRoom()
{
    ZemvoUser *self = getSelfUser();
    ZemvoConvo *convo = ConvoListTest::room(QStringLiteral("room-1"), QStringLiteral("Launch"), {m_carl, m_dana});
    QVERIFY(convo);
    convo->addModerator(m_dana, false);
    convo->addModerator(self, false);

    ConvoMembersEditHelperModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Before a room is set, the signed-in user already counts as a member and is the one group
    // moderator.
    QCOMPARE(model.memberCount(), 1);
    QCOMPARE(model.getGroupModHashes().toString(), self->getServerIDHash());
    model.setConvo(QStringLiteral("room-1"));
    QCOMPARE(rowHashes(model), QStringList({m_carl->getServerIDHash(), m_dana->getServerIDHash(),
                                             self->getServerIDHash()}));
    QCOMPARE(model.memberCount(), 3);
    // The hash list leaves out the signed-in user while the count includes them: Dana and ann are
    // both moderators, which gives one hash but a count of 2.
    QCOMPARE(model.getModeratorHashes().toString(), m_dana->getServerIDHash());
    QCOMPARE(model.moderatorCount(), 2);
    QCOMPARE(model.index(1).data(UserListModel::displayNameRole).toString(), QStringLiteral("Dana Ray"));
    QVERIFY(model.index(1).data(UserListModel::currentRoomMasterRole).toBool());
    // Members loaded from the room are not additions; only what the edit itself adds is recorded.
    QCOMPARE(model.getAddedUserHashs().toString(), QString());

    // Carl leaves and comes back, Erin joins and leaves within the edit.
    model.removeMember(m_carl->getServerIDHash());
    QCOMPARE(model.memberCount(), 2);
    QCOMPARE(model.getRemovedUserHashs().toString(), m_carl->getServerIDHash());
    QCOMPARE(model.addMember(QStringLiteral("carl"), m_carl->getServerIDHash(), false, true, false, false),
             ConvoMembersEditHelperModel::NoError);
    QCOMPARE(model.getRemovedUserHashs().toString(), QString());
    // Carl was in the room when the edit began, yet coming back records him as added. His removal
    // is struck out, so he never stands in both lists.
    QCOMPARE(model.getAddedUserHashs().toString(), m_carl->getServerIDHash());
    const int before = model.memberCount();
    model.addMember(QStringLiteral("erin"), m_erin->getServerIDHash(), false, true, false, false);
    QCOMPARE(model.memberCount(), before + 1);
    model.removeMember(m_erin->getServerIDHash());
    // Erin was not in the room before, so joining and leaving cancel out and she is in neither
    // list. Carl's earlier addition must survive this.
    QCOMPARE(split(model.getAddedUserHashs()), QStringList({m_carl->getServerIDHash()}));
    QCOMPARE(model.getRemovedUserHashs().toString(), QString());

    // Promoting Carl: a moderator of the room, and of no one twice.
    QSignalSpy moderators(&model, &ConvoMembersEditHelperModel::moderatorsChanged);
    QVERIFY(model.setModeratorOfRoom(m_carl->getServerIDHash(), true));
    // Repeating a promotion returns false and sends no signal, so the spy below still counts one.
    QVERIFY(!model.setModeratorOfRoom(m_carl->getServerIDHash(), true));
    QCOMPARE(moderators.count(), 1);
    QCOMPARE(split(model.getModeratorHashes()), split(m_carl->getServerIDHash() + "," + m_dana->getServerIDHash()));
    // Dana, ann and now Carl make 3, while the hash list above holds two because ann is left out
    // of it.
    QCOMPARE(model.moderatorCount(), 3);

    // Saving empties the record of additions but keeps the three rows, so a further edit would
    // start from the saved state. Only reset takes the rows away.
    model.saveComplete();
    QCOMPARE(model.getAddedUserHashs().toString(), QString());
    QCOMPARE(model.rowCount(), 3);
    model.reset();
    QCOMPARE(model.rowCount(), 0);
}

// The result alone does not tell whether somebody was added: the signed-in user gives NoError and
// still no row. That is why rows and refusals are columns of their own.
void tst_ConvoMembersEditHelperModel::whoCannotBeAdded_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<bool>("keyChanged");
    QTest::addColumn<bool>("isRoom");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("refusals");
    QTest::newRow("the self user") << "self" << false << true << int(ConvoMembersEditHelperModel::NoError) << 0 << 0;
    // The same changed key is refused for a room and accepted for a group, so these two rows
    // differ only in isRoom. Only the refusal sends verifiedFailedUser.
    QTest::newRow("changed key, room") << "erin" << true << true
                                       << int(ConvoMembersEditHelperModel::VerificationError) << 0 << 1;
    QTest::newRow("changed key, group") << "erin" << true << false << int(ConvoMembersEditHelperModel::NoError) << 1
                                        << 0;
    QTest::newRow("a person") << "erin" << false << true << int(ConvoMembersEditHelperModel::NoError) << 1 << 0;
}

void tst_ConvoMembersEditHelperModel::whoCannotBeAdded()
{
    QFETCH(QString, who);
    QFETCH(bool, keyChanged);
    QFETCH(bool, isRoom);
    ZemvoUser *user = who == "self" ? getSelfUser() : m_erin;
    // This alters the shared user, not a copy; cleanup sets Erin back to unverified for the next
    // row.
    if (keyChanged)
        user->Verified = ZemvoUser::StateKeyChanged;
    ConvoMembersEditHelperModel model;
    QSignalSpy refused(&model, &ConvoMembersEditHelperModel::verifiedFailedUser);
    QTEST(int(model.addMember(user->getUserID(), user->getServerIDHash(), false, isRoom, false, false)), "result");
    QTEST(model.rowCount(), "rows");
    QTEST(int(refused.count()), "refusals");
    // The record of additions must agree with the rows: a person who was refused or skipped may
    // not be handed to the controller as added.
    QCOMPARE(model.getAddedUserHashs().toString(), model.rowCount() ? user->getServerIDHash() : QString());
}

void tst_ConvoMembersEditHelperModel::typedNames()
{
    ConvoMembersEditHelperModel model;
    // Blanks around a typed name are ignored: " dana " finds the user dana.
    QCOMPARE(model.addMemberByName(QStringLiteral(" dana "), false), int(ConvoMembersEditHelperModel::NoError));
    QCOMPARE(rowHashes(model), QStringList({m_dana->getServerIDHash()}));
    // An unknown name gives a result code of its own and leaves the rows as they were, so Dana is
    // still the only one.
    QCOMPARE(model.addMemberByName(QStringLiteral("nobody-here"), false), ConvoMembersEditHelperModel::kUserNotFound);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.getUserNames().toString(), m_dana->getUserID());
}

// No user has the hash: the contact is made first (a request), and when it
// ends without such a user only the edit's record of the hash remains.
void tst_ConvoMembersEditHelperModel::aPersonNotKnownHereIsMadeAContactFirst()
{
    QList<ZemvoRequestContext *> queued;
    // Takes the place of the network: the request is kept and reported as accepted, but nothing is
    // sent. The test decides when it ends.
    ConvoMembersEditHelperModel::setRequestQueue([&](ZemvoRequestContext *context) {
        queued << context;
        return true;
    });
    ConvoMembersEditHelperModel model;
    QSignalSpy added(&model, &ConvoMembersEditHelperModel::memberAdded);
    QCOMPARE(model.addMember(QStringLiteral("finn"), QStringLiteral("hash-of-no-one"), false, true, false, false),
             ConvoMembersEditHelperModel::NoError);
    QCOMPARE(queued.size(), 1);
    auto *context = qobject_cast<ZemvoContactCreateContext *>(queued.first());
    QVERIFY(context);
    // While the request is pending, the hash is not yet recorded as added.
    QCOMPARE(model.getAddedUserHashs().toString(), QString());
    // Ends the request by hand. No user with the hash has appeared meanwhile, so neither a row nor
    // memberAdded may follow.
    emit context->signalRequestCompleted(context);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(added.count(), 0);
    QCOMPARE(model.getAddedUserHashs().toString(), QStringLiteral("hash-of-no-one"));
    // Deferred deletions run here, while the model and the list of queued requests still exist; in
    // cleanup both would already be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Covers two separate ways to choose members: by hash through selectMember, and by the
// SelectedRole flag on a row. Each has its own removal method, and only the first sends
// memberRemoved.
void tst_ConvoMembersEditHelperModel::selectionAndRemovalOfSelected()
{
    ConvoListTest::room(QStringLiteral("room-sel"), QStringLiteral("Ops"), {m_carl, m_dana, m_erin});
    ConvoMembersEditHelperModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setConvo(QStringLiteral("room-sel"));
    QSignalSpy removed(&model, &ConvoMembersEditHelperModel::memberRemoved);
    model.selectMember(m_carl->getServerIDHash());
    model.selectMember(m_dana->getServerIDHash());
    // A hash without a row does no harm. With Dana unselected again, Carl is the only one left to
    // remove, so one signal is expected.
    model.selectMember(QStringLiteral("no row"));
    model.unselectMember(m_dana->getServerIDHash());
    model.removeSelected();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.getRemovedUserHashs().toString(), m_carl->getServerIDHash());
    // Emptied by the removal: a second one removes nothing.
    model.removeSelected();
    QCOMPARE(removed.count(), 1);

    // Rows flagged selected go at once, without the member signals.
    QVERIFY(model.setData(model.index(0), true, UserListModel::SelectedRole));
    // The hash is read before the removal, since row 0 belongs to somebody else afterwards.
    const QString first = model.index(0).data(UserListModel::hashKeyRole).toString();
    model.removeSelectedMembers();
    QCOMPARE(removed.count(), 1);
    QVERIFY(!model.contains(first));
    // The record adds up over both removals: Carl from the first, the flagged member from the
    // second.
    QCOMPARE(split(model.getRemovedUserHashs()), split(m_carl->getServerIDHash() + "," + first));

    // A moderator set back: the flag goes, the count waits for the list.
    model.setConvo(QStringLiteral("room-sel"));
    QVERIFY(model.setModeratorOfRoom(m_erin->getServerIDHash(), true));
    QSignalSpy toggled(&model, &ConvoMembersEditHelperModel::moderatorToggled);
    model.removeModerator(m_erin->getServerIDHash());
    QCOMPARE(toggled.count(), 1);
    // The room itself has no other moderator, so the list is empty again once Erin's promotion is
    // taken back.
    QCOMPARE(model.getModeratorHashes().toString(), QString());
    ZemvoConvo::releaseAllConvos();
}

// Two models edit the same room and one takes over the other's changes. What counts is that
// additions, removals and promotions all arrive, and that the rows follow them.
void tst_ConvoMembersEditHelperModel::mergeOfThePopupsEdit()
{
    ConvoListTest::room(QStringLiteral("room-merge"), QStringLiteral("Ops"), {m_carl, m_dana});
    ConvoMembersEditHelperModel panel;
    QAbstractItemModelTester tester(&panel, QAbstractItemModelTester::FailureReportingMode::QtTest);
    panel.setConvo(QStringLiteral("room-merge"));
    // The popup starts from the panel's edit, adds Erin, removes Carl,
    // makes Dana a moderator.
    ConvoMembersEditHelperModel popup;
    popup.setConvo(QStringLiteral("room-merge"));
    popup.merge(&panel);
    QCOMPARE(popup.addMember(QStringLiteral("erin"), m_erin->getServerIDHash(), false, true, false, false),
             ConvoMembersEditHelperModel::NoError);
    popup.removeMember(m_carl->getServerIDHash());
    QVERIFY(popup.setModeratorOfRoom(m_dana->getServerIDHash(), true));
    const QString self = getSelfUser()->getServerIDHash();
    // The signed-in user is added on purpose, to show below that their hash still stays out of the
    // text for the room edit.
    popup.addMember(getSelfUser()->getUserID(), self, false, true, false, false);

    panel.merge(&popup);
    // Merging a model with itself or with null must change nothing; the checks that follow would
    // show a doubled or lost entry.
    panel.merge(&panel);
    panel.merge(nullptr);
    QCOMPARE(panel.getAddedUserHashs().toString(), m_erin->getServerIDHash());
    QCOMPARE(panel.getRemovedUserHashs().toString(), m_carl->getServerIDHash());
    QCOMPARE(panel.getModeratorHashes().toString(), m_dana->getServerIDHash());
    QVERIFY(!panel.contains(m_carl->getServerIDHash()));
    QVERIFY(panel.contains(m_erin->getServerIDHash()));
    // The strings the room edit takes: hashes joined by ",", never the self user.
    QVERIFY(!panel.getUserHashs().toString().contains(self));
    // The room had Carl and Dana. Carl is removed and Erin added, which leaves Dana and Erin.
    QCOMPARE(split(panel.getUserHashs()), split(m_dana->getServerIDHash() + "," + m_erin->getServerIDHash()));
    ZemvoConvo::releaseAllConvos();
}

// Each row starts from the same edit: Carl and Dana are in the room with Dana as moderator, and
// Erin is added and promoted in the edit. An include of 0 shows everyone, 1 leaves out the
// moderators and 2 shows only them.
void tst_ConvoMembersEditHelperModel::pills_data()
{
    QTest::addColumn<bool>("existingMembers");
    QTest::addColumn<bool>("existingModerators");
    QTest::addColumn<int>("include");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    // Dana is hidden although existing moderators are shown, because she is also an existing
    // member. Only Erin came with this edit.
    QTest::newRow("added in this edit") << false << true << 0 << "" << QStringList{"erin"};
    // The signed-in user is ann: first by name.
    QTest::newRow("everyone by name") << true << true << 0 << "" << QStringList{"self", "carl", "Dana Ray", "erin"};
    QTest::newRow("moderators") << true << true << 2 << "" << QStringList{"Dana Ray", "erin"};
    // Dana was a moderator before the edit and is left out; Erin was promoted in it and stays.
    QTest::newRow("promoted in this edit") << true << false << 2 << "" << QStringList{"erin"};
    QTest::newRow("members without moderators") << true << true << 1 << "" << QStringList{"self", "carl"};
    QTest::newRow("filter in other capitals") << true << true << 0 << "RAY" << QStringList{"Dana Ray"};
    // "Dana Ray" and "dana" run together without the space read "danaraydana", which contains
    // "raydana". Neither the name nor the user name contains it alone.
    QTest::newRow("filter across name and user name") << true << true << 0 << "raydana" << QStringList{"Dana Ray"};
}

void tst_ConvoMembersEditHelperModel::pills()
{
    QFETCH(bool, existingMembers);
    QFETCH(bool, existingModerators);
    QFETCH(int, include);
    QFETCH(QString, filter);
    // Each row makes a room of its own: a second room object with the ID
    // of the first would never be released.
    const QString vGroupID = QStringLiteral("room-pills-") + QLatin1String(QTest::currentDataTag());
    ZemvoConvo *convo = ConvoListTest::room(vGroupID, QStringLiteral("Ops"), {m_carl, m_dana});
    convo->addModerator(m_dana, false);
    ConvoMembersEditHelperModel edit;
    edit.setConvo(vGroupID);
    ConvoPillBoxSortFilterProxyModel pills;
    QAbstractItemModelTester tester(&pills, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Without a source model the proxy is simply empty.
    QCOMPARE(pills.rowCount(), 0);
    // Set twice, as a screen does when its model is bound and completed.
    pills.setSourceConvoModel(&edit);
    pills.setSourceConvoModel(&edit);
    // Erin is added and promoted after the proxy got its source, so the pills must follow later
    // changes and not just the state at the time of binding.
    edit.addMember(QStringLiteral("erin"), m_erin->getServerIDHash(), false, true, false, false);
    edit.setModeratorOfRoom(m_erin->getServerIDHash(), true);
    pills.setShowExistingMembers(existingMembers);
    pills.setShowExistingModerators(existingModerators);
    pills.setIncludeModerators(ConvoPillBoxSortFilterProxyModel::IncludeModerators(include));
    pills.setFilter(filter);
    QStringList shown;
    for (int i = 0; i < pills.rowCount(); ++i) {
        const QModelIndex at = pills.index(i, 0);
        // The signed-in user is recognised by hash and written as "self", so the expected lists do
        // not depend on that account's display name.
        shown << (at.data(UserListModel::hashKeyRole).toString() == getSelfUser()->getServerIDHash()
                      ? QStringLiteral("self")
                      : at.data(UserListModel::displayNameRole).toString().section(QLatin1Char('@'), 0, 0));
    }
    // The order counts too. "Dana Ray" is expected between "carl" and "erin", so sorting ignores
    // case; by character code the capital D would come first.
    QTEST(shown, "shown");
    ZemvoConvo::releaseAllConvos();
}

// The view shows the rows of the application's directory and marks those who are members of the
// edit associated with it.
void tst_ConvoMembersEditHelperModel::membershipView()
{
    ZemvoUserDirectoryModel directory;
    directory.attachUserList(&ZemvoUserList::instance());
    // Set before the view is created, because the view is given no directory and takes the shared
    // one.
    ZemvoUserDirectoryModel::setApplicationDirectory(&directory);
    DirectoryModelWithMembershipInfo view;
    QAbstractItemModelTester tester(&view, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(view.rowCount(), directory.rowCount());
    // Finds a row by hash, since the order of the view is not fixed here. Without a match it
    // returns an invalid index, whose data reads as false.
    auto rowOf = [&](ZemvoUser *user) {
        for (int i = 0; i < view.rowCount(); ++i) {
            if (view.index(i, 0).data(UserListModel::hashKeyRole).toString() == user->getServerIDHash())
                return view.index(i, 0);
        }
        return QModelIndex();
    };
    QVERIFY(!rowOf(m_erin).data(UserListModel::currentRoomParticipantRole).toBool());
    ConvoMembersEditHelperModel edit;
    view.setAssociatedModel(&edit);
    // Associating the same edit twice must not connect it twice: adding Erin would then be
    // announced by two dataChanged signals and not the one expected below.
    view.setAssociatedModel(&edit);
    QSignalSpy changed(&view, &QAbstractItemModel::dataChanged);
    edit.addMember(QStringLiteral("erin"), m_erin->getServerIDHash(), false, true, false, false);
    QCOMPARE(changed.count(), 1);
    QVERIFY(rowOf(m_erin).data(UserListModel::currentRoomParticipantRole).toBool());
    edit.removeMember(m_erin->getServerIDHash());
    // Taking Erin out of the edit clears the mark but not the row, since she is still a user in
    // the directory.
    QVERIFY(!rowOf(m_erin).data(UserListModel::currentRoomParticipantRole).toBool());
    // The directory is local to this test, so it is withdrawn before it goes out of scope and
    // later tests find none.
    ZemvoUserDirectoryModel::setApplicationDirectory(nullptr);
}

// The test class is declared in a .cpp file, so its moc output has to be included here; without it
// the meta-object would be undefined at link time.
QTEST_MAIN(tst_ConvoMembersEditHelperModel)
#include "tst_ConvoMembersEditHelperModel.moc"
