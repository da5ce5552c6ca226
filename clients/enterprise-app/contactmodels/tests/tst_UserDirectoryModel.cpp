// The contact directory over a real SQLCipher store, under the model
// tester: rows follow the store's user list (added, changed, deleted), a
// directory search batch marks known users and adds server contacts that
// sort after them and turn into user rows in place; the sort keys,
// sections and match ranks; the sorted proxy's directory types, order and
// member-edit filter.
#include "ConvoListTestSupport.h"

#include "BlockedUsersViewModel.h"
#include "ConvoMembersEditHelperModel.h"
#include "SortedFilteredUserDirectoryModel.h"
#include "UserListModel.h"
#include "ZemvoUserDirectoryModel.h"

#include "DirSearchEntry.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserList.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace ZemvoCore;
using ResultMap = QMap<QString, ZemvoSearchResult *>;

// Keeps one store and three users for the whole run and gives a new model and tester to each test
// function and data row. The users outlive the models, so what a test writes into them stays until
// cleanup() or the test itself sets it back.
class tst_UserDirectoryModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void rowsFollowTheUserList();
    void searchBatchesMarkAndAddAndConvertInPlace();
    void sortKeysAndSections_data();
    void sortKeysAndSections();
    void matchRank_data();
    void matchRank();
    void selectionAndLookUps();
    void proxyTypesAndOrder_data();
    void proxyTypesAndOrder();
    void proxyHidesMembersBeingEdited();
    // It signs in again and so reopens the store. QtTest runs the slots in the order declared
    // here, so a test placed after this one would start from the reopened store.
    void blockedUsersUnblockedWhenThePageCloses();

private:
    // A null user makes the entry a contact that only the server knows. The other texts derive
    // from the name: "gil.zed" gets the hash "gil.zed-hash" and the full name "Found gil.zed".
    static DirSearchEntry *entry(const QString &name, int rank, ZemvoUser *user)
    {
        return new DirSearchEntry(DirSearchEntry::ServerDirectory, rank, name, name + QStringLiteral("-hash"),
                                  QStringLiteral("Found ") + name, true, false, user);
    }
    int rowOf(const QString &userName) const
    {
        for (int i = 0; i < m_model->rowCount(); ++i) {
            if (m_model->index(i).data(UserListModel::userNameRole).toString() == userName)
                return i;
        }
        return -1;
    }
    static QStringList names(const QAbstractItemModel &model)
    {
        QStringList all;
        for (int i = 0; i < model.rowCount(); ++i)
            all << model.index(i, 0).data(UserListModel::userNameRole).toString();
        return all;
    }
    // Queued list notifications reach the model.
    static void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }

    ConvoListTest::Store m_store;
    ZemvoUser *m_carl = nullptr;
    ZemvoUser *m_dana = nullptr;
    ZemvoUser *m_erin = nullptr;
    std::unique_ptr<ZemvoUserDirectoryModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void tst_UserDirectoryModel::initTestCase()
{
    QVERIFY(m_store.open(QStringLiteral("ann")));
    m_carl = ConvoTest::user(QStringLiteral("carl"));
    m_dana = ConvoTest::user(QStringLiteral("dana"));
    m_erin = ConvoTest::user(QStringLiteral("erin"));
    QVERIFY(m_carl && m_dana && m_erin);
    m_dana->firstName = QStringLiteral("Dana");
    m_dana->lastName = QStringLiteral("Ray");
}

void tst_UserDirectoryModel::init()
{
    m_model = std::make_unique<ZemvoUserDirectoryModel>();
    // The tester comes before the list is attached, so the filling of the model is checked as
    // well.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_model->attachUserList(&ZemvoUserList::instance());
}

void tst_UserDirectoryModel::cleanup()
{
    m_tester.reset();
    m_model.reset();
    // Only these three flags are restored, also after a failed test. Names and activity times are
    // left to the tests that change them.
    for (ZemvoUser *user : {m_carl, m_dana, m_erin}) {
        user->isBot = false;
        user->isStarred = false;
        user->isBlocked = false;
    }
    // Objects given to deleteLater() are freed here; the processEvents() calls in settle() leave
    // such events queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_UserDirectoryModel::cleanupTestCase()
{
    m_store.close();
}

void tst_UserDirectoryModel::rowsFollowTheUserList()
{
    const QStringList first = names(*m_model);
    for (ZemvoUser *user : {getSelfUser(), m_carl, m_dana, m_erin})
        QCOMPARE(first.count(user->getUserID()), 1);
    // Attaching again starts over: no row twice.
    m_model->attachUserList(&ZemvoUserList::instance());
    QCOMPARE(names(*m_model), first);

    QSignalSpy count(m_model.get(), &UserListModel::signalCountChanged);
    QSignalSpy changed(m_model.get(), &ZemvoUserDirectoryModel::signalUserChanged);
    ZemvoUser *fay = ConvoTest::user(QStringLiteral("fay"));
    QVERIFY(fay);
    settle();
    QCOMPARE(rowOf(fay->getUserID()), m_model->rowCount() - 1);
    QVERIFY(changed.count() >= 1);
    // A change refreshes the same row; no row is added.
    const int rows = m_model->rowCount();
    fay->setBlocked(true);
    settle();
    QCOMPARE(m_model->rowCount(), rows);
    QVERIFY(m_model->index(rowOf(fay->getUserID())).data(UserListModel::isBlockedRole).toBool());
    // Deleted from the list: exactly its row goes.
    count.clear();
    // The list gives up the user but the object lives on, as its ID is read below. The key here is
    // userIDHash, not the server hash that setDataForUser() takes.
    ZemvoUserList::instance().removeItem(fay->userIDHash);
    settle();
    QCOMPARE(rowOf(fay->getUserID()), -1);
    QCOMPARE(m_model->rowCount(), rows - 1);
    QCOMPARE(count.count(), 1);
    fay->remove();
}

void tst_UserDirectoryModel::searchBatchesMarkAndAddAndConvertInPlace()
{
    SortedFilteredUserDirectoryModel sorted;
    QAbstractItemModelTester sortedTester(&sorted, QAbstractItemModelTester::FailureReportingMode::QtTest);
    sorted.setSourceModel(m_model.get());
    // The query goes to both: the proxy filters by it, while the model builds its sort keys with
    // it.
    sorted.setQuery(QStringLiteral("gil"));
    m_model->setContactSearchQuery(sorted.query());

    const QString gil = QStringLiteral("gil.zed");
    const int users = m_model->rowCount();
    // Carl's entry names a known user and Gil's has none, so the batch should mark one row and add
    // one. Two entries thus raise the row count by one.
    ResultMap batch{{m_carl->getUserID(), entry(m_carl->getUserID(), 0, m_carl)},
                    {gil, entry(gil, 1, nullptr)}};
    m_model->slotSearchItems(batch);
    QCOMPARE(m_model->rowCount(), users + 1);
    const QModelIndex carl = m_model->index(rowOf(m_carl->getUserID()));
    QVERIFY(carl.data(UserListModel::isSearchResultRole).toBool());
    const int gilRow = rowOf(gil);
    QVERIFY(m_model->index(gilRow).data(UserListModel::isServerContactRole).toBool());
    // The key is 8 and then the rank in ten digits, here 0000000001 for Gil's rank of 1. User rows
    // have keys starting with 5 or 6 during a search, so a contact with an 8 follows them, and the
    // padding makes rank 2 sort before rank 10.
    QCOMPARE(m_model->index(gilRow).data(UserListModel::sortKeyRole).toString(), QStringLiteral("80000000001"));
    QCOMPARE(m_model->index(gilRow).data(UserListModel::fullNameRole).toString(), QStringLiteral("Found gil.zed"));
    QCOMPARE(m_model->index(gilRow).data(UserListModel::serverContactSectionRole).toString(),
             QStringLiteral("Directory"));
    // The server contact sorts after every user row the query lets through.
    QCOMPARE(names(sorted).constLast(), gil);
    QCOMPARE(names(sorted).first(), m_carl->getUserID());

    // Gil becomes a known user: the same row turns into his, search marks gone.
    QObject *before = m_model->findItem(gil);
    QVERIFY(before);
    ZemvoUser *known = ConvoTest::user(gil);
    QVERIFY(known);
    QCOMPARE(known->getUserID(), gil);
    settle();
    QCOMPARE(m_model->rowCount(), users + 1);
    QCOMPARE(m_model->findItem(gil), before);
    QCOMPARE(rowOf(gil), gilRow);
    const QModelIndex converted = m_model->index(gilRow);
    QVERIFY(!converted.data(UserListModel::isServerContactRole).toBool());
    QVERIFY(!converted.data(UserListModel::isSearchResultRole).toBool());
    QCOMPARE(converted.data(UserListModel::hashKeyRole).toString(), known->getServerIDHash());

    // An empty batch drops the server contacts and clears every mark.
    m_model->slotSearchItems(ResultMap{{QStringLiteral("hal"), entry(QStringLiteral("hal"), 0, nullptr)}});
    // Gil's converted row is a user row by now, so hal makes users + 2. The empty batch then takes
    // away hal alone and leaves users + 1.
    QCOMPARE(m_model->rowCount(), users + 2);
    m_model->slotSearchItems(ResultMap());
    QCOMPARE(m_model->rowCount(), users + 1);
    QVERIFY(!m_model->index(rowOf(m_carl->getUserID())).data(UserListModel::isSearchResultRole).toBool());
    ZemvoUserList::instance().removeItem(known->userIDHash);
    settle();
    known->remove();
}

// The keyStart column is the key without the upper-case user ID that the test appends. Outside a
// search a leading digit orders the groups: 1 and 2 for favorites, 3 and 4 for bots, the higher of
// each pair for names that do not start with a plain letter. Other users get no digit.
void tst_UserDirectoryModel::sortKeysAndSections_data()
{
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<bool>("starred");
    QTest::addColumn<bool>("bot");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("keyStart");
    QTest::addColumn<QString>("section");
    QTest::newRow("plain") << "Carl" << false << false << "" << "CARL" << "C";
    QTest::newRow("starred") << "Carl" << true << false << "" << "1CARL" << "Favorites";
    // The key starts with group 2, followed by the name 9CARL; it is not a group 29.
    QTest::newRow("starred digit") << "9Carl" << true << false << "" << "29CARL" << "Favorites";
    QTest::newRow("bot") << "Carl" << false << true << "" << "3CARL" << "Bots";
    QTest::newRow("bot accented") << QString::fromUtf8("Émile") << false << true << "" << QString::fromUtf8("4ÉMILE")
                                  << "Bots";
    // The 7 belongs to the name. Such a user has no group digit and falls into the section of
    // names without a plain first letter.
    QTest::newRow("digit") << "7Up" << false << false << "" << "7UP" << "Other";
    // A search replaces the groups: 5 for a plain first letter or 6 for another, then "a", the
    // match rank and the name. "car" matches the first name, rank 1, hence 5a1CARL. The star no
    // longer counts in the key but still decides the section.
    QTest::newRow("search first name") << "Carl" << true << false << "car" << "5a1CARL" << "Favorites";
    QTest::newRow("search accented") << QString::fromUtf8("Émile") << false << false << QString::fromUtf8("ém")
                                     << QString::fromUtf8("6a1ÉMILE") << "Other";
    QTest::newRow("search no match") << "Carl" << false << false << "zz" << "5a0CARL" << "C";
}

void tst_UserDirectoryModel::sortKeysAndSections()
{
    QFETCH(QString, firstName);
    QFETCH(bool, starred);
    QFETCH(bool, bot);
    QFETCH(QString, search);
    QFETCH(QString, keyStart);
    m_carl->firstName = firstName;
    m_carl->lastName.clear();
    m_carl->isStarred = starred;
    m_carl->isBot = bot;
    m_model->setContactSearchQuery(search);
    const QModelIndex carl = m_model->index(rowOf(m_carl->getUserID()));
    const QString key = carl.data(UserListModel::sortKeyRole).toString();
    QVERIFY2(key == keyStart + m_carl->getUserID().toUpper(), qPrintable(key));
    QTEST(carl.data(UserListModel::sectionRole).toString(), "section");
    // The signed-in user heads the list, without a section, while asked to.
    const QModelIndex self = m_model->index(rowOf(getSelfUser()->getUserID()));
    QVERIFY(self.data(UserListModel::sortKeyRole).toString() != QStringLiteral("0"));
    m_model->setSelfUserFirst(true);
    // The key "0" sorts before the group digits and before letters. The index was taken before the
    // switch and still names the same row, as only the key changes and the order is left to the
    // proxy.
    QCOMPARE(self.data(UserListModel::sortKeyRole).toString(), QStringLiteral("0"));
    QCOMPARE(self.data(UserListModel::sectionRole).toString(), QString());
    m_carl->firstName = QStringLiteral("carl");
}

void tst_UserDirectoryModel::matchRank_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("rank");
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("first name") << "da" << 1;
    QTest::newRow("custom name word") << "bo" << 1;
    QTest::newRow("last name") << "ra" << 2;
    QTest::newRow("first piece") << "jo" << 3;
    QTest::newRow("second piece") << "sm" << 4;
    QTest::newRow("domain") << "ex" << 5;
    // The names are compared in lower case but the query is taken as it is, so a caller has to
    // pass it in lower case.
    QTest::newRow("upper case never matches") << "Da" << 0;
    QTest::newRow("nothing") << "zz" << 0;
}

void tst_UserDirectoryModel::matchRank()
{
    QFETCH(QString, query);
    QTEST(UserItem::matchRank(query, QStringLiteral("Dana"), QStringLiteral("Ray"),
                              QStringLiteral("jo.smith@example.org"), QStringLiteral("Big Boss")),
          "rank");
}

void tst_UserDirectoryModel::selectionAndLookUps()
{
    const QString carlHash = m_carl->getServerIDHash();
    QVERIFY(!m_model->setDataForUser(carlHash, QVariant(), UserListModel::SelectedRole));
    QVERIFY(!m_model->setDataForUser(QStringLiteral("no such hash"), true, UserListModel::SelectedRole));
    QVERIFY(!m_model->setDataForUser(carlHash, true, UserListModel::firstNonBotRole));
    // Created after the refused calls. The count is read without settle(), as an accepted change
    // has to be signalled during the call.
    QSignalSpy data(m_model.get(), &QAbstractItemModel::dataChanged);
    QVERIFY(m_model->setDataForUser(carlHash, true, UserListModel::SelectedRole));
    QCOMPARE(data.count(), 1);
    QVERIFY(m_model->index(rowOf(m_carl->getUserID())).data(UserListModel::SelectedRole).toBool());
    // A room's members get selected; clearing forgets every mark.
    ConvoListTest::room(QStringLiteral("room-select"), QStringLiteral("Ops"), {m_dana});
    m_model->selectParticipants(QStringLiteral("room-select"));
    QVERIFY(m_model->index(rowOf(m_dana->getUserID())).data(UserListModel::SelectedRole).toBool());
    QVERIFY(!m_model->index(rowOf(m_erin->getUserID())).data(UserListModel::SelectedRole).toBool());
    m_model->clearTemporaryData();
    for (int i = 0; i < m_model->rowCount(); ++i)
        QVERIFY(!m_model->index(i).data(UserListModel::SelectedRole).toBool());
    ZemvoConvo::releaseAllConvos();

    QCOMPARE(m_model->findItem(QStringLiteral("   ")), nullptr);
    QCOMPARE(m_model->findItem(m_carl->getUserID().toUpper()), nullptr);
    auto *carl = qobject_cast<UserItem *>(m_model->findItem(m_carl->getUserID()));
    QVERIFY(carl);
    QCOMPARE(carl->hashKey(), carlHash);
    QCOMPARE(m_model->getDisplayNameFromUserId(QStringLiteral("nobody")), QString());

    // All blocked but one: the signed-in user's row alone is not.
    QVERIFY(!m_model->allContactsBlocked());
    for (ZemvoUser *user : {m_carl, m_dana, m_erin})
        user->isBlocked = true;
    // Four rows are the signed-in user and the three blocked here, and then the answer must be
    // true. With more rows somebody else is not blocked, and it must be false. There is no
    // settle() before it, so the answer has to follow the users' fields at once.
    QVERIFY(m_model->allContactsBlocked() == (m_model->rowCount() == 4));
}

void tst_UserDirectoryModel::proxyTypesAndOrder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("shown");
    // Carl blocked, Dana starred and recent, Erin a bot and new.
    QTest::newRow("all") << int(SortedFilteredUserDirectoryModel::ALL) << QStringList{"dana", "erin"};
    QTest::newRow("favourites") << int(SortedFilteredUserDirectoryModel::FAVORITES) << QStringList{"dana"};
    QTest::newRow("blocked") << int(SortedFilteredUserDirectoryModel::BLOCKED) << QStringList{"carl"};
    QTest::newRow("recents, newest first") << int(SortedFilteredUserDirectoryModel::RECENTS)
                                           << QStringList{"erin", "dana"};
    // Carl's key has no group digit and starts with a letter; digits sort before letters, so he
    // follows even the bot.
    QTest::newRow("mentions keep the blocked") << int(SortedFilteredUserDirectoryModel::MENTIONS)
                                               << QStringList{"dana", "erin", "carl"};
}

void tst_UserDirectoryModel::proxyTypesAndOrder()
{
    QFETCH(int, type);
    // The fields are written before the proxy gets its source, so its first pass already sees them
    // and nothing has to be notified.
    m_carl->isBlocked = true;
    m_dana->isStarred = true;
    m_dana->timeLastActive = QDateTime::currentSecsSinceEpoch() - 60;
    m_erin->isBot = true;
    m_erin->timeLastActive = QDateTime::currentSecsSinceEpoch() - 10;
    SortedFilteredUserDirectoryModel sorted;
    QAbstractItemModelTester tester(&sorted, QAbstractItemModelTester::FailureReportingMode::QtTest);
    sorted.setSourceModel(m_model.get());
    sorted.setDynamicSortFilter(true);
    sorted.setDirType(type);
    sorted.setFilterSelf(true);
    sorted.setUsername(getSelfUser()->getUserID());
    QStringList shown;
    for (const QString &name : names(sorted)) {
        // An ID such as dana@host is cut to dana, and rows of other users in the store are passed
        // over, so the expected lists hold for the three alone.
        const QString bare = name.section(QLatin1Char('@'), 0, 0);
        if (QStringList{"carl", "dana", "erin"}.contains(bare))
            shown << bare;
    }
    QVERIFY(!names(sorted).contains(getSelfUser()->getUserID()));
    QTEST(shown, "shown");
    // The first person who is not a bot is marked, and only that one.
    if (type == SortedFilteredUserDirectoryModel::ALL) {
        QVERIFY(!sorted.getFirstNonBot());
        int marked = 0;
        // Counted in the source model, so a second mark on a row the proxy hides would be noticed
        // as well.
        for (int i = 0; i < m_model->rowCount(); ++i)
            marked += m_model->index(i).data(UserListModel::firstNonBotRole).toBool() ? 1 : 0;
        QCOMPARE(marked, 1);
        QCOMPARE(sorted.at(0).value("userName").toString(), m_dana->getUserID().toLower());
        QVERIFY(sorted.at(sorted.rowCount()).isEmpty());
    }
    // cleanup() leaves the times alone; without this Dana and Erin would still be recent in later
    // tests.
    m_dana->timeLastActive = 0;
    m_erin->timeLastActive = 0;
}

void tst_UserDirectoryModel::proxyHidesMembersBeingEdited()
{
    ConvoListTest::room(QStringLiteral("room-edit"), QStringLiteral("Ops"), {m_carl});
    ConvoMembersEditHelperModel edit;
    edit.setConvo(QStringLiteral("room-edit"));
    SortedFilteredUserDirectoryModel sorted;
    QAbstractItemModelTester tester(&sorted, QAbstractItemModelTester::FailureReportingMode::QtTest);
    sorted.setSourceModel(m_model.get());
    sorted.setDirType(SortedFilteredUserDirectoryModel::NOT_IN_ROOM);
    sorted.setConvoMembersHelperModel(&edit);
    QVERIFY(!names(sorted).contains(m_carl->getUserID()));
    QVERIFY(names(sorted).contains(m_dana->getUserID()));
    edit.removeMember(m_carl->getServerIDHash());
    // Taking the helper away and giving it back makes the proxy judge its rows anew, now with Carl
    // removed in the helper.
    sorted.setConvoMembersHelperModel(nullptr);
    sorted.setConvoMembersHelperModel(&edit);
    // Removed in this edit: still not offered again as "not in the room".
    QVERIFY(!names(sorted).contains(m_carl->getUserID()));
    ZemvoConvo::releaseAllConvos();
}

// Blocking goes through the row to the store; the page's marks reach the
// store only when it closes, never for the signed-in user or a user gone.
void tst_UserDirectoryModel::blockedUsersUnblockedWhenThePageCloses()
{
    // The page sits on a proxy of its own, which sits on the model: a user's change passes from
    // the row through the blocked filter to the page.
    SortedFilteredUserDirectoryModel blocked;
    blocked.setSourceModel(m_model.get());
    blocked.setDynamicSortFilter(true);
    blocked.setDirType(SortedFilteredUserDirectoryModel::BLOCKED);
    BlockedUsersViewModel page;
    QAbstractItemModelTester tester(&page, QAbstractItemModelTester::FailureReportingMode::QtTest);
    page.setSourceModel(&blocked);
    page.reset();
    QCOMPARE(page.rowCount(), 0);
    page.toggleBlockedUser(QStringLiteral("nobody's hash"));

    for (ZemvoUser *user : {m_carl, m_dana, m_erin}) {
        // The row item's setter is used here, not the user's field as in other tests, because the
        // row must tell the proxy and pass the change on to the user.
        auto *item = qobject_cast<UserItem *>(m_model->findItem(user->getUserID()));
        QVERIFY(item);
        item->setIsBlocked(true);
    }
    settle();
    QCOMPARE(page.rowCount(), 3);
    QVERIFY(m_carl->isBlocked);
    // Carl marked and unmarked, Dana marked, and the signed-in user.
    page.toggleBlockedUser(m_carl->getServerIDHash());
    page.toggleBlockedUser(m_carl->getServerIDHash());
    page.toggleBlockedUser(m_dana->getServerIDHash());
    page.toggleBlockedUser(getSelfUser()->getServerIDHash());
    // The page answers for a marked user as if already unblocked, while the user still is blocked;
    // that makes one of three rows.
    int unmarked = 0;
    for (int i = 0; i < page.rowCount(); ++i)
        unmarked += page.index(i, 0).data(UserListModel::isBlockedRole).toBool() ? 0 : 1;
    QCOMPARE(unmarked, 1);
    QVERIFY(m_dana->isBlocked); // nothing reaches the store before the page closes
    page.unblockPendingUsers();
    QVERIFY(!m_dana->isBlocked);
    QVERIFY(m_carl->isBlocked && m_erin->isBlocked);
    for (int i = 0; i < page.rowCount(); ++i)
        QVERIFY(page.index(i, 0).data(UserListModel::isBlockedRole).toBool());
    settle();
    QCOMPARE(page.rowCount(), 2);

    // Kept in the store: read back after signing in again.
    ZemvoConvo *unused = m_store.reopened(QString());
    Q_UNUSED(unused);
    // Looked up again after the sign-in, so that the flags come from the store and not from the
    // objects set above.
    ZemvoUser *carl = getUserWithUserID(m_carl->getUserID());
    QVERIFY(carl && carl->isBlocked);
    ZemvoUser *dana = getUserWithUserID(m_dana->getUserID());
    QVERIFY(dana && !dana->isBlocked);
}

QTEST_MAIN(tst_UserDirectoryModel)
#include "tst_UserDirectoryModel.moc"
