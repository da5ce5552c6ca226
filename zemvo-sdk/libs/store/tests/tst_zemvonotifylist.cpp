/*
 * Exercises a keyed list of row pointers that announces additions, changes and removals through
 * signals. Most tests fill a local list and count its signals with QSignalSpy; the threading test
 * runs four producers against one list and counts on a Receiver living in another thread. The rows
 * belong to the tests, many of them on the stack, so the list may only hold the pointers and must
 * not delete them. A walk started with lockAndGetItems(false) keeps other threads out until the
 * same thread calls unlock().
 */
#include <QSemaphore>
#include <QSignalSpy>
#include <QStringListModel>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

#include "ZemvoConvoList.h"
#include "ZemvoMessageList.h"
#include "ZemvoNotifyList.h"
#include "ZemvoSearchResult.h"
#include "ZemvoUser.h"
#include "ZemvoUserList.h"

namespace {

// Bare row whose notify flag alone decides whether the list announces it; loading it has no
// effect, so the tests need no stored data behind it.
class Row : public ZemvoDBObject
{
public:
    explicit Row(int id, bool notify = true)
    {
        setId(id);
        setNotify(notify);
    }
    void onRowLoaded() override {}
};

// Counts the signals it receives on its own thread.
class Receiver : public QObject
{
    Q_OBJECT

public:
    std::atomic<int> added{0};
    std::atomic<int> changed{0};
    std::atomic<int> deleted{0};
    // Once set it stays set, so a single slot call on the wrong thread is enough to fail the test
    // at the end.
    std::atomic<bool> offThread{false};
    // Must be assigned before the receiving thread starts, because note() reads it there without
    // any lock.
    QThread *home = nullptr;

public slots:
    void slotAdded(ZemvoDBObject *) { note(added); }
    void slotChanged(ZemvoDBObject *) { note(changed); }
    void slotDeleted(ZemvoDBObject *) { note(deleted); }

private:
    // Runs on whichever thread invoked the slot. The counters are atomic because the test thread
    // polls them while this thread is still counting.
    void note(std::atomic<int> &counter)
    {
        if (QThread::currentThread() != home)
            offThread = true;
        ++counter;
    }
};

} // namespace

class TestZemvoNotifyList : public QObject
{
    Q_OBJECT

private slots:
    void signalsFollowTheNotifyFlag_data();
    void signalsFollowTheNotifyFlag();
    void replaceAndRenameAreSilent();
    void keysAndItemsInKeyOrder();
    void heldWalkAllowsSameThreadAndBlocksOthers();
    void directReceiverMayCallBack();
    void signalsCrossThreadsOnceEach();
    void rolesAndData();
    void globalListsExistBeforeMain();
    void searchResultsArePassedOn();
};

void TestZemvoNotifyList::signalsFollowTheNotifyFlag_data()
{
    QTest::addColumn<bool>("notify");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("expected"); // each of added, changed, deleted
    // Changed needs its own column because force reaches only notifyChangedItem(): a silent row
    // that is forced gives 0 added, 1 changed and 0 deleted.
    QTest::addColumn<int>("expectedChanged");
    QTest::newRow("announced") << true << false << 1 << 1;
    QTest::newRow("silent") << false << false << 0 << 0;
    QTest::newRow("silent but forced") << false << true << 0 << 1;
}

void TestZemvoNotifyList::signalsFollowTheNotifyFlag()
{
    QFETCH(bool, notify);
    QFETCH(bool, force);
    QFETCH(int, expected);
    QFETCH(int, expectedChanged);
    ZemvoNotifyList list;
    QSignalSpy added(&list, &ZemvoNotifyList::addedItem);
    QSignalSpy changed(&list, &ZemvoNotifyList::changedItem);
    QSignalSpy deleted(&list, &ZemvoNotifyList::deletedItem);
    Row row(1, notify);
    list.insertItem(QStringLiteral("k"), &row);
    list.notifyChangedItem(&row, force);
    QCOMPARE(list.removeItem(QStringLiteral("k")), &row);
    // The second removal finds no entry, returns null and must not emit, which is why the deleted
    // count below is still one at most.
    QCOMPARE(list.removeItem(QStringLiteral("k")), nullptr);
    QCOMPARE(added.count(), expected);
    QCOMPARE(changed.count(), expectedChanged);
    QCOMPARE(deleted.count(), expected);
    // The spy is empty for silent rows, and first() on an empty list is not allowed.
    if (expected)
        QCOMPARE(added.first().first().value<ZemvoDBObject *>(), static_cast<ZemvoDBObject *>(&row));
    // Null items are stored without a signal.
    list.insertItem(QStringLiteral("null"), nullptr);
    // Force overrides a silent row but not a null pointer, so the changed count stays as it was.
    // The null entry still counts as one item, "k" being gone already.
    list.notifyChangedItem(nullptr, true);
    QCOMPARE(added.count(), expected);
    QCOMPARE(changed.count(), expectedChanged);
    QCOMPARE(list.count(), 1);
}

void TestZemvoNotifyList::replaceAndRenameAreSilent()
{
    ZemvoNotifyList list;
    Row first(1), second(2), third(3);
    list.insertItem(QStringLiteral("a"), &first);
    // The spies start after the first insert, so the one added signal counted next belongs to the
    // replacement. The row pushed out of "a" gets no deleted signal.
    QSignalSpy added(&list, &ZemvoNotifyList::addedItem);
    QSignalSpy deleted(&list, &ZemvoNotifyList::deletedItem);
    list.insertItem(QStringLiteral("a"), &second);
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.first().first().value<ZemvoDBObject *>(), static_cast<ZemvoDBObject *>(&second));
    QCOMPARE(deleted.count(), 0);
    list.insertItem(QStringLiteral("b"), &third);
    list.renameItem(QStringLiteral("b"), QStringLiteral("a")); // replaces silently
    // Renaming a key that does not exist does nothing and creates no "c". The list went from
    // a=second, b=third to the single entry a=third.
    list.renameItem(QStringLiteral("missing"), QStringLiteral("c"));
    QCOMPARE(list.getKeys(), QStringList{QStringLiteral("a")});
    QCOMPARE(list.getItem(QStringLiteral("a")), &third);
    QCOMPARE(list.count(), 1);
    QCOMPARE(deleted.count(), 0);
    // Clearing drops the entries without a deleted signal, even for rows whose notify flag is on.
    list.clear();
    QCOMPARE(list.count(), 0);
    QCOMPARE(deleted.count(), 0);
}

void TestZemvoNotifyList::keysAndItemsInKeyOrder()
{
    ZemvoNotifyList list;
    Row b(2), a(1), c(3);
    list.insertItem(QStringLiteral("b"), &b);
    list.insertItem(QStringLiteral("a"), &a);
    list.insertItem(QStringLiteral("c"), &c);
    QCOMPARE(list.getKeys(), QStringList({"a", "b", "c"}));
    // With true the test owes no unlock() afterwards; the calls with false elsewhere are each
    // paired with one.
    const QList<ZemvoDBObject *> items = list.lockAndGetItems(true);
    QCOMPARE(items, (QList<ZemvoDBObject *>{&a, &b, &c}));
}

void TestZemvoNotifyList::heldWalkAllowsSameThreadAndBlocksOthers()
{
    ZemvoNotifyList list;
    Row row(1);
    list.insertItem(QStringLiteral("k"), &row);
    const QList<ZemvoDBObject *> items = list.lockAndGetItems(false);
    QCOMPARE(items.size(), 1);
    QCOMPARE(list.getItem(QStringLiteral("k")), &row); // same thread: no block
    // Writing is allowed during the thread's own walk too, and the items already fetched are a
    // separate list that does not grow.
    list.insertItem(QStringLiteral("k2"), &row);

    QSemaphore looked;
    QThread *other = QThread::create([&] {
        list.getItem(QStringLiteral("k"));
        looked.release();
    });
    other->start();
    // The wait has to time out: if getItem() did not block, the other thread would release the
    // semaphore well within 100 ms.
    QVERIFY(!looked.tryAcquire(1, 100)); // waits for the walk to end
    list.unlock();
    QVERIFY(looked.tryAcquire(1, 10000));
    QVERIFY(other->wait(10000));
    delete other;
}

void TestZemvoNotifyList::directReceiverMayCallBack()
{
    ZemvoNotifyList list;
    Row row(1);
    int seen = -1;
    // A direct connection runs this lambda inside insertItem(), so a lock that the same thread
    // could not take again would deadlock on the first call here.
    connect(&list, &ZemvoNotifyList::addedItem, &list, [&](ZemvoDBObject *item) {
        // Runs under the list's exclusive hold.
        seen = list.getKeys().size();
        list.notifyChangedItem(item);
        QCOMPARE(list.getItem(QStringLiteral("k")), item);
    }, Qt::DirectConnection);
    QSignalSpy changed(&list, &ZemvoNotifyList::changedItem);
    list.insertItem(QStringLiteral("k"), &row);
    // One key was visible from within the signal, so the row is stored before it is announced.
    QCOMPARE(seen, 1);
    QCOMPARE(changed.count(), 1);
}

void TestZemvoNotifyList::signalsCrossThreadsOnceEach()
{
    ZemvoNotifyList list;
    QThread receiverThread;
    receiverThread.setObjectName(QStringLiteral("receiver"));
    Receiver receiver;
    // Home and thread affinity are both settled before start(), so no slot can run with a null
    // home.
    receiver.home = &receiverThread;
    receiver.moveToThread(&receiverThread);
    connect(&list, &ZemvoNotifyList::addedItem, &receiver, &Receiver::slotAdded, Qt::QueuedConnection);
    connect(&list, &ZemvoNotifyList::changedItem, &receiver, &Receiver::slotChanged, Qt::QueuedConnection);
    connect(&list, &ZemvoNotifyList::deletedItem, &receiver, &Receiver::slotDeleted, Qt::QueuedConnection);
    receiverThread.start();

    constexpr int producers = 4;
    constexpr int rowsEach = 200;
    // All 800 rows exist before the producers start and outlive the queued signals that carry
    // their pointers. The vector is not resized meanwhile, so the threads can read it without a
    // lock.
    std::vector<std::unique_ptr<Row>> rows;
    for (int i = 0; i < producers * rowsEach; ++i)
        rows.push_back(std::make_unique<Row>(i));
    QList<QThread *> threads;
    for (int p = 0; p < producers; ++p) {
        threads << QThread::create([&, p] {
            for (int i = 0; i < rowsEach; ++i) {
                // Each producer has its own block of rows and its own keys: p=2, i=5 uses row 405
                // under "2-5", so producers never replace each other's entries.
                Row *row = rows[size_t(p * rowsEach + i)].get();
                const QString key = QStringLiteral("%1-%2").arg(p).arg(i);
                list.insertItem(key, row);
                // This key belongs to producer 0 and may be present or gone, so the call only adds
                // contention and its result is ignored.
                list.getItem(QStringLiteral("0-0"));
                list.notifyChangedItem(row);
                const QList<ZemvoDBObject *> walk = list.lockAndGetItems(false);
                list.getKeys();
                // Ends the walk on the thread that began it; without this the other producers
                // would stay blocked.
                list.unlock();
                Q_UNUSED(walk);
                list.removeItem(key);
            }
        });
    }
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        QVERIFY(t->wait(60000));
        delete t;
    }
    const int total = producers * rowsEach;
    // Every producer posts added, changed and deleted for a row in that order, so once all 800
    // deletions have arrived the other two counts are complete as well.
    QTRY_COMPARE(receiver.deleted.load(), total);
    QTRY_COMPARE(receiver.added.load(), total);
    QTRY_COMPARE(receiver.changed.load(), total);
    QVERIFY(!receiver.offThread.load());
    QCOMPARE(list.count(), 0);
    // The event loop must end before the locals go out of scope, since destroying a QThread that
    // is still running aborts the program.
    receiverThread.quit();
    QVERIFY(receiverThread.wait(10000));
}

void TestZemvoNotifyList::rolesAndData()
{
    ZemvoUserList users;
    QCOMPARE(users.roleNames(), (QHash<int, QByteArray>{{257, "userId"}, {258, "userName"}}));
    QCOMPARE(ZemvoConvoList().roleNames(), (QHash<int, QByteArray>{{257, "convoid"}}));
    QCOMPARE(ZemvoMessageList().roleNames(), (QHash<int, QByteArray>{{257, "msgid"}}));
    Row row(5);
    users.insertItem(QStringLiteral("h"), &row);
    // Only supplies valid indexes for rows 0 and 1; its strings play no part in the checks.
    QStringListModel rowsModel(QStringList{QStringLiteral("0"), QStringLiteral("1")});
    QVERIFY(!users.data(rowsModel.index(1), 257).isValid()); // one past the end
    QVERIFY(!users.data(rowsModel.index(0), 300).isValid()); // unknown role
    QVERIFY(!users.data(rowsModel.index(0), 257).isValid()); // not a user row
    // User rows in key order: the lowest key first.
    ZemvoCore::ZemvoUser ann;
    ann.setId(11);
    ann.userID = QStringLiteral("ann@example.org");
    // "a-hash" sorts before "h", so this user becomes row 0 and the plain row moves to row 1. Role
    // 257 then yields the numeric row ID 11, while 258 yields the userID string.
    users.insertItem(QStringLiteral("a-hash"), &ann);
    QCOMPARE(users.data(rowsModel.index(0), 257), QVariant(11));
    QCOMPARE(users.data(rowsModel.index(0), 258), QVariant(QStringLiteral("ann@example.org")));
    QVERIFY(!users.data(rowsModel.index(1), 258).isValid()); // the plain row
    // Drops the pointers while the rows still exist, since both rows are destroyed before the
    // list.
    users.clear();
    QVERIFY(!ZemvoConvoList().data(rowsModel.index(0), 257).isValid());
}

void TestZemvoNotifyList::globalListsExistBeforeMain()
{
    // The shared lists are expected empty, so the other tests must keep to local lists and leave
    // no rows in these.
    QCOMPARE(ZemvoUserList::instance().count(), 0);
    QCOMPARE(ZemvoConvoList::instance().count(), 0);
    QCOMPARE(ZemvoNotifyList::appList().count(), 0);
    QVERIFY(&ZemvoUserList::instance() == &ZemvoUserList::instance());
    // Cast to the common base so that both addresses compare as the same type; the conversation
    // list and the application list must be separate objects.
    QVERIFY(static_cast<ZemvoNotifyList *>(&ZemvoConvoList::instance()) != &ZemvoNotifyList::appList());
}

void TestZemvoNotifyList::searchResultsArePassedOn()
{
    ZemvoUserList users;
    QSignalSpy spy(&users, &ZemvoNotifyList::searchItems);
    ZemvoSearchResult result;
    users.emitSearchItems({{QStringLiteral("alice"), &result}});
    QCOMPARE(spy.count(), 1);
    const auto map = spy.first().first().value<QMap<QString, ZemvoSearchResult *>>();
    // Compares addresses: the receiver gets the very result object the test still owns, not a copy
    // of it.
    QCOMPARE(map.value(QStringLiteral("alice")), &result);
}

QTEST_GUILESS_MAIN(TestZemvoNotifyList)
#include "tst_zemvonotifylist.moc"
