// The message cache of conversations over a real SQLCipher store: pages of
// older messages requested through the database service while scrolling,
// single messages fetched outside the window, expiry on the application
// clock's ticks (cached and stored), and unread counts under local reads
// and read syncs from other devices.
#include "ConvoTestStart.h"

#include "ZemvoAppClock.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoDatabaseThread.h"
#include "ZemvoDispatch.h"
#include "ZemvoInbox.h"
#include "ZemvoMessage.h"
#include "ZemvoOutbox.h"

#include <QMap>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

using namespace ZemvoCore;
using ConvoTest::Row;
using ConvoTest::scalar;

namespace {

// In seconds, as the rows store it; conversation times are in microseconds, so message i of a
// history is at (base + i) * 1000000 + 7.
constexpr qint64 base = 1700000000;

QString msgIdAt(const QString &prefix, int i)
{
    // Pads the number to five digits, so msgIdAt("p", 20) is "p-00020" and ids sort as text in the
    // order of their numbers.
    return prefix + QStringLiteral("-%1").arg(i, 5, 10, QLatin1Char('0'));
}

// count messages one second apart; the newest `unread` received ones are
// unread. Mixed: every fifth message was sent from here.
QList<Row> history(ZemvoConvo *convo, const QString &prefix, int count, int unread, bool mixed = false)
{
    const int ttl = 0;
    QList<Row> rows;
    for (int i = 0; i < count; ++i) {
        Row r;
        r.msgID = msgIdAt(prefix, i);
        r.convo = convo->id();
        r.vGroupID = convo->vGroupID;
        // The sent ones are at 4, 9, 14 and so on: of 30 mixed messages 6 are sent and 24
        // received.
        r.msgClass = mixed && i % 5 == 4 ? 2 : 1;
        r.seconds = base + i;
        r.usec = 7;
        // The limit counts positions, not received messages: with 200 and 10 the messages 190 to
        // 199 are unread, while 30 and 30 mixed gives 24 unread, since sent ones always count as
        // read.
        r.isRead = r.msgClass == 2 || i < count - unread;
        r.state = r.msgClass == 2 ? 4 : 1;
        r.ttl = ttl;
        r.destructTime = ttl ? int(ConvoTest::clockNow + ttl) : 0;
        rows << r;
    }
    return rows;
}

// As a set, so that its size falls below the cache's count if an id were listed twice.
QSet<QString> cachedIds(ZemvoConvo *convo)
{
    const QStringList keys = convo->messages.getKeys();
    return QSet<QString>(keys.begin(), keys.end());
}

} // namespace

class tst_ZemvoConvoCache : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pagesWhileScrollingWithoutDuplicates();
    void newerMessagesFromAStoredOneJoinTheWindow();
    void expiryAtTheRightTicks();
    void clockTicksDriveTheExpiry();
    void unreadCountsFollowReadSyncs();
    void newMessagesCountAsUnread_data();
    void newMessagesCountAsUnread();
    void sentMessagesSetTheConversationsTimes_data();
    void sentMessagesSetTheConversationsTimes();
    void conversationFromAMessage();

private:
    // Waits until the database worker has run everything queued so far.
    void drainWorker();
    // A conversation made here is gone after reloaded(), so a test that reloads must go on with
    // the pointer it returns.
    ZemvoConvo *oneToOne(const QString &vGroupID, ZemvoUser *member);
    ZemvoConvo *reloaded(const QString &vGroupID);

    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    ZemvoDatabaseService *m_service = nullptr;
    ZemvoUser *m_bob = nullptr;
};

void tst_ZemvoConvoCache::initTestCase()
{
    if (!ConvoTest::signIn(m_dir, ZemvoEditionEnterprise, m_environment))
        return;
    QVERIFY(getSelfUser());
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    QVERIFY(m_bob);
    m_service = new ZemvoDatabaseService;
}

void tst_ZemvoConvoCache::init()
{
    // The clock is shared by all tests, and the expiry tests move it forward.
    ConvoTest::clockNow = 1800000000;
    // Forgets the last sweep, so that the first pass of the expiry test starts its own 300 second
    // interval, whatever ran before.
    ZemvoConvoDirectory::resetSweepTime();
}

void tst_ZemvoConvoCache::cleanupTestCase()
{
    // The service goes first, because its worker works on the store that the sign-out closes.
    delete m_service;
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_environment;
}

void tst_ZemvoConvoCache::drainWorker()
{
    // Posts an empty call to the worker's thread and blocks until it has run; calls posted earlier
    // run before it. It must not be called from the worker itself, which would wait for itself
    // forever. The caller's event loop does not run meanwhile, so results delivered by queued
    // signals are not yet visible on return.
    QMetaObject::invokeMethod(m_service->worker(), [] {}, Qt::BlockingQueuedConnection);
}

ZemvoConvo *tst_ZemvoConvoCache::oneToOne(const QString &vGroupID, ZemvoUser *member)
{
    return new ZemvoConvo(vGroupID, QString(), {member}, 3600, ZemvoConvo::OneToOne, true, 0, false);
}

// As after the next sign-in: the store closed, every object gone, users
// and conversations loaded again (with the unread messages cached).
ZemvoConvo *tst_ZemvoConvoCache::reloaded(const QString &vGroupID)
{
    RowTest::signOut();
    // Null here and an unknown conversation look the same to the caller, which checks the pointer
    // before using it.
    if (!RowTest::signIn())
        return nullptr;
    loadAllUsers(false);
    // The old user object went with the sign-out, so the member is pointed at the newly loaded one
    // before a later test uses it.
    m_bob = getUserWithUserID(QStringLiteral("bob"));
    ZemvoConvo::loadAllConvos(true, false);
    return getConvoWithVGroupID(vGroupID);
}

void tst_ZemvoConvoCache::pagesWhileScrollingWithoutDuplicates()
{
    ZemvoConvo *convo = oneToOne(QStringLiteral("paging"), m_bob);
    QVERIFY(convo->isFullyCached()); // made here: nothing older to ask for
    QVERIFY(ConvoTest::storeRows(history(convo, QStringLiteral("p"), 200, 10)));
    convo = reloaded(QStringLiteral("paging"));
    QVERIFY(convo);
    QCOMPARE(convo->messages.count(), 10); // the unread ones
    QVERIFY(!convo->isFullyCached());

    // A message far back, fetched by id, then reached again by paging.
    ZemvoMessage *far = convo->getMessageWithMsgID(msgIdAt(QStringLiteral("p"), 20));
    // The fetched message is counted in messages as well as in directCache, which is why the
    // totals below contain a separate 1.
    QVERIFY(far);
    QCOMPARE(convo->directCache.size(), 1);
    QCOMPARE(convo->oldestCachedMsgID, msgIdAt(QStringLiteral("p"), 190)); // the window did not move

    // Captures the log while paging, so that the test can assert at the end that no duplicate was
    // reported.
    StoreTest::LogCapture &log = StoreTest::LogCapture::instance();
    log.install();
    log.clear();
    // Loads the first page on the worker: the 25 messages just older than the window, 165 to 189.
    // Together with the 10 unread and the one fetched by id that makes 36.
    convo->prepareActivation(true);
    drainWorker();
    QCOMPARE(convo->messages.count(), 10 + 1 + 25);
    // A row well inside the window asks for nothing.
    convo->prefetchForRow(5);
    drainWorker();
    QCOMPARE(convo->messages.count(), 36);
    // A row beyond the cached ones fails the unsigned test.
    convo->prefetchForRow(1000);
    drainWorker();
    QCOMPARE(convo->messages.count(), 36);
    int pages = 0;
    // The limit of 20 pages ends the loop if the conversation never reports itself fully cached.
    while (!convo->isFullyCached() && pages < 20) {
        const int before = convo->messages.count();
        // Takes the direct message out of the count, since it is not part of the continuous
        // window. At first that is 36 - 1 - 2 = 33, the last but one of the 35 window rows (0 to
        // 34), near enough to the end to request the next page.
        convo->prefetchForRow(before - convo->directCache.size() - 2);
        drainWorker();
        QVERIFY(convo->messages.count() > before);
        ++pages;
    }
    qInstallMessageHandler(nullptr);
    // Five pages bring the count from 36 to 161. The remaining 40 messages take two more, but one
    // of them, number 20, is already cached, so they add 39 and the total is 200.
    QCOMPARE(pages, 7); // 165 older messages, 25 a page
    QCOMPARE(convo->messages.count(), 200);
    QCOMPARE(cachedIds(convo).size(), 200);
    QCOMPARE(convo->oldestCachedMsgID, msgIdAt(QStringLiteral("p"), 0));
    // Paging over the message must keep the object already handed out; a new object under the same
    // id would leave the earlier pointer behind.
    QCOMPARE(convo->messages.getItem(msgIdAt(QStringLiteral("p"), 20)), far);
    QCOMPARE(log.count(QStringLiteral("DUPLICATE RECORD DETECTED")), 0);
    QVERIFY(!convo->cacheLoadRequested);
}

void tst_ZemvoConvoCache::newerMessagesFromAStoredOneJoinTheWindow()
{
    ZemvoConvo *convo = oneToOne(QStringLiteral("forward"), m_bob);
    QVERIFY(ConvoTest::storeRows(history(convo, QStringLiteral("f"), 120, 0)));
    // A conversation with hidden messages only.
    ZemvoConvo *hidden = oneToOne(QStringLiteral("forward-hidden"), m_bob);
    QList<Row> hiddenRows = history(hidden, QStringLiteral("h"), 3, 0);
    for (Row &r : hiddenRows)
        r.isHidden = true;
    QVERIFY(ConvoTest::storeRows(hiddenRows));
    convo = reloaded(QStringLiteral("forward"));
    QVERIFY(convo);
    hidden = getConvoWithVGroupID(QStringLiteral("forward-hidden"));
    QVERIFY(hidden);
    int count = 0;
    // Nothing cached: the range query is refused, and the call still
    // succeeds.
    QCOMPARE(hidden->messages.count(), 0);
    QVERIFY(ZemvoConvo::cacheMessagesForConvo(msgIdAt(QStringLiteral("h"), 1), hidden->vGroupID, 0, count));
    QCOMPARE(count, 0);
    // All read: the sign-in cached only the newest, for the preview.
    QCOMPARE(convo->messages.count(), 1);
    // The window starts at the newest message, and the calls below each extend it downwards from
    // its oldest end.
    QCOMPARE(convo->oldestCachedMsgID, msgIdAt(QStringLiteral("f"), 119));
    QVERIFY(ZemvoConvo::cacheMessagesForConvo(msgIdAt(QStringLiteral("f"), 100), convo->vGroupID, 0, count));
    // Message 119 is already in the window and is not counted, so the range adds 19 and not 20.
    QCOMPARE(count, 19); // 100..118
    // Called directly instead of through the service, so the result can be checked without waiting
    // for the worker.
    convo->cacheOlderMessages(0, 10); // the next ten: 90..99
    QCOMPARE(convo->oldestCachedMsgID, msgIdAt(QStringLiteral("f"), 90));
    QVERIFY(ZemvoConvo::cacheMessagesForConvo(msgIdAt(QStringLiteral("f"), 60), convo->vGroupID, 0, count));
    QCOMPARE(count, 30); // 60..89, the lower bound included
    QCOMPARE(convo->oldestCachedMsgID, msgIdAt(QStringLiteral("f"), 60));
    // The third argument limits how many messages are loaded: 1 allows a single one although more
    // lie in the range, while 0 in the other calls sets no limit.
    QVERIFY(ZemvoConvo::cacheMessagesForConvo(msgIdAt(QStringLiteral("f"), 3), convo->vGroupID, 1, count));
    QCOMPARE(count, 1);
    convo->cacheOlderMessages(0, 0); // everything older than the window
    QCOMPARE(convo->messages.count(), 120);
    QVERIFY(convo->isFullyCached());
    // With everything cached there is nothing to load and the call returns false, as it does for
    // an unknown conversation. That differs from the hidden conversation above, where it returns
    // true with a count of 0.
    QVERIFY(!ZemvoConvo::cacheMessagesForConvo(msgIdAt(QStringLiteral("f"), 1), convo->vGroupID, 0, count));
    QVERIFY(!ZemvoConvo::cacheMessagesForConvo(QString(), QStringLiteral("no such convo"), 0, count));
}

void tst_ZemvoConvoCache::expiryAtTheRightTicks()
{
    const qint64 now = ConvoTest::clockNow;
    ZemvoConvo *convo = oneToOne(QStringLiteral("expiry"), m_bob);
    QList<Row> rows;
    auto row = [&](const QString &id, qint64 seconds, int ttl, int destruct, bool read) {
        Row r;
        r.msgID = id;
        r.convo = convo->id();
        r.vGroupID = convo->vGroupID;
        r.seconds = seconds;
        r.ttl = ttl;
        r.destructTime = destruct;
        r.isRead = read;
        rows << r;
    };
    // Being read and older than the others, it is not cached at the reload. Although due at now +
    // 10, before all others, it can only be removed by the sweep over the stored messages.
    row(QStringLiteral("old-stored"), now - 5000, 60, int(now + 10), true); // outside the window
    // Has no ttl and -1 as destruct time, so it never falls due.
    row(QStringLiteral("keeps-forever"), now - 30, 0, -1, false);
    row(QStringLiteral("in-50"), now - 20, 3600, int(now + 50), false);
    row(QStringLiteral("in-150"), now - 10, 3600, int(now + 150), false);
    QVERIFY(ConvoTest::storeRows(rows));
    // Rows stored directly do not touch the conversation's own counters, so these are written by
    // hand for the reload to pick up.
    QVERIFY(ConvoTest::exec(QStringLiteral("UPDATE Zemvo_Convo SET unreadMessages = 3, lastInboxTimestamp = ? WHERE _id = ?"),
                            {(now - 10) * 1000000, convo->id()}));
    convo = reloaded(QStringLiteral("expiry"));
    QVERIFY(convo);
    QCOMPARE(convo->messages.count(), 3);
    QCOMPARE(convo->unreadMessages, 3);
    // The earliest time among the cached messages: now + 50, not the now + 10 of the stored one
    // outside the window.
    QCOMPARE(convo->earliestCleanupTime, qint32(now + 50));

    QSignalSpy expired(ZemvoDispatch::instance(), &ZemvoDispatch::signalMessageExpired);
    // Each expiring inbox closes its decode context once, and shows the
    // expired state while its expiry is announced.
    QMap<QString, int> closed;
    ConvoTest::environment().closedContext = [&closed](const QString &id) { ++closed[id]; };
    QMap<QString, int> stateAtSignal;
    // Looks the message up while the signal is being sent, so it also proves that an expiring
    // message is still in the cache at that moment.
    QMetaObject::Connection watch = connect(ZemvoDispatch::instance(), &ZemvoDispatch::signalMessageExpired, this,
                                            [&](const QString &id) {
                                                if (auto *m = dynamic_cast<ZemvoMessage *>(convo->messages.getItem(id)))
                                                    stateAtSignal[id] = m->expiryState();
                                            });
    // The hook and the connection refer to local variables. The guard removes them on every way
    // out, including a failed check that returns early, and before those variables are destroyed.
    auto restore = qScopeGuard([&] {
        ConvoTest::environment().closedContext = nullptr;
        disconnect(watch);
    });
    // Runs one expiry pass on the test's own thread at a chosen time, without the application
    // clock or the worker, so each result can be checked at once.
    auto pass = [&](qint64 at) {
        ConvoTest::clockNow = at;
        ZemvoConvo::processExpirations(at, ZemvoConvo::sweepIntervalSeconds);
    };
    auto stored = [&](const QString &id) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Message WHERE msgID = ?"), {id});
    };
    pass(now + 49); // nothing due; the first pass only notes the sweep time
    QCOMPARE(expired.count(), 0);
    QCOMPARE(stored(QStringLiteral("old-stored")), 1);
    // The time is inclusive: a message due at now + 50 expires in the pass at now + 50, not in the
    // next one.
    pass(now + 50);
    QCOMPARE(expired.count(), 1);
    QCOMPARE(expired.first().first().toString(), QStringLiteral("in-50"));
    QCOMPARE(stored(QStringLiteral("in-50")), 0);
    QCOMPARE(closed.value(QStringLiteral("in-50")), 1);
    QCOMPARE(stateAtSignal.value(QStringLiteral("in-50")), 2);
    // Only the expired message is taken off. The one that never expires also leaves the cache in
    // this pass but still counts, so the number is not simply that of the cached unread messages.
    QCOMPARE(convo->unreadMessages, 2);
    // The message that never expires left the cache and stays stored.
    QVERIFY(!convo->messages.getItem(QStringLiteral("keeps-forever")));
    QCOMPARE(stored(QStringLiteral("keeps-forever")), 1);
    QCOMPARE(stored(QStringLiteral("old-stored")), 1); // the sweep waits 300 s
    pass(now + 150);
    QCOMPARE(expired.count(), 2);
    QCOMPARE(stored(QStringLiteral("in-150")), 0);
    QCOMPARE(closed.value(QStringLiteral("in-150")), 1);
    // A later pass must not close the context of a message that has already expired.
    QCOMPARE(closed.value(QStringLiteral("in-50")), 1);
    QVERIFY(!closed.contains(QStringLiteral("keeps-forever")));
    // The one left is "keeps-forever", and the lower count has reached the store as well as the
    // object.
    QCOMPARE(scalar(QStringLiteral("SELECT unreadMessages FROM Zemvo_Convo WHERE _id = ?"), {convo->id()}), 1);
    // The first pass was at now + 49, so this one comes 299 seconds later, one second short of the
    // sweep interval.
    pass(now + 348);
    QCOMPARE(stored(QStringLiteral("old-stored")), 1);
    pass(now + 349); // 300 s after the first pass
    QCOMPARE(stored(QStringLiteral("old-stored")), 0);
    QCOMPARE(expired.count(), 2); // stored messages expire without the signal
}

void tst_ZemvoConvoCache::clockTicksDriveTheExpiry()
{
    const qint64 now = ConvoTest::clockNow;
    ZemvoConvo *convo = oneToOne(QStringLiteral("ticking"), m_bob);
    Row due = ConvoTest::row(QStringLiteral("tick-3"), convo->id(), convo->vGroupID, now - 1);
    due.ttl = 3600;
    due.destructTime = int(now + 3);
    QVERIFY(ConvoTest::storeRows({due}));
    convo = reloaded(QStringLiteral("ticking"));
    QVERIFY(convo && convo->messages.count() == 1);
    // A tick counter that moves one second per call: each tick of the
    // clock adds one second and queues the expiry on the database worker.
    // The messages' own clock follows it.
    std::atomic<quint32> ms{0};
    QStringList expired;
    // The receiver lives in the test's thread, so a signal sent from the worker is queued and
    // delivered there; the list is then touched by one thread only.
    connect(ZemvoDispatch::instance(), &ZemvoDispatch::signalMessageExpired, this,
            [&expired](const QString &id) { expired << id; });
    {
        // The function is the clock's tick source. fetch_add returns the old value, so the first
        // call gives 1000 and the next 2000, and raising clockNow in the same call keeps the
        // messages' clock in step.
        ZemvoAppClock clock(long(now), 1, 5, m_service, [&ms] {
            ++ConvoTest::clockNow;
            return ms.fetch_add(1000) + 1000;
        });
        // Runs the event loop while waiting, which the queued signal needs to arrive; 20 seconds
        // is the upper bound, not the expected duration.
        QTRY_VERIFY_WITH_TIMEOUT(!expired.isEmpty(), 20000);
        // Blocks until the timer has been stopped in its own thread, so no further tick is counted
        // while the time is read and the clock destroyed.
        QMetaObject::invokeMethod(clock.worker(), "stoptimer", Qt::BlockingQueuedConnection);
        QVERIFY(clock.currentTime() >= now + 3);
    }
    // Expiry passes queued by the last ticks may still be running; they have to finish before the
    // store is checked.
    drainWorker();
    // The connected function refers to a local list, so it must not outlive this test.
    disconnect(ZemvoDispatch::instance(), nullptr, this, nullptr);
    // Comparing the whole list also shows that the message was announced once, although more ticks
    // may have followed.
    QCOMPARE(expired, QStringList{QStringLiteral("tick-3")});
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Message WHERE msgID = 'tick-3'")), 0);
}

void tst_ZemvoConvoCache::unreadCountsFollowReadSyncs()
{
    ZemvoConvo *convo = oneToOne(QStringLiteral("reads"), m_bob);
    const QList<Row> rows = history(convo, QStringLiteral("r"), 30, 30, true);
    QVERIFY(ConvoTest::storeRows(rows));
    const qint64 newest = (base + 29) * 1000000 + 7;
    // Message 29 is a sent one (29 % 5 is 4), so the newest received message is 28, one second
    // earlier. That is why the last inbox time is newest - 1000000, and markAllRead is expected to
    // read up to there.
    QVERIFY(ConvoTest::exec(QStringLiteral("UPDATE Zemvo_Convo SET unreadMessages = 24, lastInboxTimestamp = ? WHERE _id = ?"),
                            {newest - 1000000, convo->id()}));
    convo = reloaded(QStringLiteral("reads"));
    QVERIFY(convo);
    QCOMPARE(convo->unreadMessages, 24); // 30 rows, every fifth one sent
    auto storedUnread = [&] {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Message WHERE convo = ? AND class = 1 AND isRead = 0"),
                      {convo->id()});
    };
    // Another device read up to message 9 (its time, microseconds).
    const qint64 read9 = (base + 9) * 1000000 + 7;
    QVERIFY(convo->setLastReadTimestamp(ConvoTest::clockNow - 100, read9));
    drainWorker();
    // Messages 10 to 29 are 20, of which 14, 19, 24 and 29 were sent, leaving 16.
    QCOMPARE(convo->unreadMessages, 16); // received after message 9, as the store counts them
    QCOMPARE(storedUnread(), 16);
    QVERIFY(convo->readSyncApplied);
    QCOMPARE(scalar(QStringLiteral("SELECT unreadMessages FROM Zemvo_Convo WHERE _id = ?"), {convo->id()}), 16);
    // An older read point is refused; the same one with a later view too.
    QVERIFY(!convo->setLastReadTimestamp(ConvoTest::clockNow, read9 - 1000000));
    QVERIFY(!convo->setLastReadTimestamp(ConvoTest::clockNow, read9));
    // The same read point is accepted with an earlier view time, which replaces the later one:
    // lastViewTimestamp goes from clockNow - 100 back to clockNow - 200.
    QVERIFY(convo->setLastReadTimestamp(ConvoTest::clockNow - 200, read9));
    drainWorker();
    QCOMPARE(convo->lastViewTimestamp, ConvoTest::clockNow - 200);
    // Reading everything here clears the rest.
    const int others = getTotalUnreadCount() - convo->unreadMessages;
    QVERIFY(convo->markAllRead());
    drainWorker();
    QCOMPARE(convo->unreadMessages, 0);
    QCOMPARE(storedUnread(), 0);
    // With nothing left to read the call reports that it changed nothing.
    QVERIFY(!convo->markAllRead());
    QCOMPARE(getTotalUnreadCount(), others);
    convo = reloaded(QStringLiteral("reads"));
    QCOMPARE(convo->unreadMessages, 0);
    QCOMPARE(convo->lastReadTimestamp, newest - 1000000);
}

void tst_ZemvoConvoCache::newMessagesCountAsUnread_data()
{
    // Being read and being counted are separate: calls and room control messages arrive as read,
    // while a key verification stays unread but does not raise the count.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("unreadDelta");
    QTest::addColumn<bool>("read");
    QTest::newRow("text") << 1000 << 1 << false;
    QTest::newRow("file") << 6000 << 1 << false;
    QTest::newRow("call") << 7000 << 0 << true;
    QTest::newRow("room control") << 4002 << 0 << true;
    QTest::newRow("key verification") << 3000 << 0 << false;
}

void tst_ZemvoConvoCache::newMessagesCountAsUnread()
{
    QFETCH(int, type);
    QFETCH(int, unreadDelta);
    QFETCH(bool, read);
    // Each data row gets its own conversation and message id, because those of the earlier rows
    // remain in the store.
    static int n = 0;
    ZemvoConvo *convo = oneToOne(QStringLiteral("arrivals-%1").arg(++n), m_bob);
    const int before = convo->unreadMessages;
    auto *inbox = new ZemvoInbox(MsgState_Ready, false, QStringLiteral("arrival-%1").arg(n), convo->vGroupID, type, 0,
                                 int(ConvoTest::clockNow), 0, QString(), m_bob->userIDHash, n, nullptr);
    // Takes the message into the conversation: it caches this very object, stores its row and
    // updates the count and times, which the checks below verify one by one.
    convo->updateFromMessage(inbox);
    QCOMPARE(convo->unreadMessages - before, unreadDelta);
    QCOMPARE(inbox->isRead, read);
    QCOMPARE(convo->messages.getItem(inbox->getMsgID()), inbox);
    QVERIFY(inbox->id() > 0);
    QCOMPARE(convo->lastTimestamp, ConvoTest::clockNow * 1000000);
    QCOMPARE(scalar(QStringLiteral("SELECT unreadMessages FROM Zemvo_Convo WHERE _id = ?"), {convo->id()}),
             qint64(convo->unreadMessages));
}

void tst_ZemvoConvoCache::sentMessagesSetTheConversationsTimes_data()
{
    // The conversations are made with 3600. A message's ttl of 7200 replaces that in one-to-one
    // and group conversations, a ttl of 30 leaves 3600 in place, and a room is not changed by the
    // message at all.
    QTest::addColumn<int>("convoType");
    QTest::addColumn<int>("ttl");
    QTest::addColumn<int>("destructTime");
    QTest::newRow("one-to-one, below the minimum") << int(ZemvoConvo::OneToOne) << 30 << 3600;
    QTest::newRow("one-to-one, an hour") << int(ZemvoConvo::OneToOne) << 7200 << 7200;
    QTest::newRow("group") << int(ZemvoConvo::Group) << 7200 << 7200;
    QTest::newRow("room keeps its own") << int(ZemvoConvo::Room) << 7200 << 3600;
}

void tst_ZemvoConvoCache::sentMessagesSetTheConversationsTimes()
{
    QFETCH(int, convoType);
    QFETCH(int, ttl);
    QFETCH(int, destructTime);
    static int n = 0;
    // The id's prefix is chosen to agree with the conversation type passed to the constructor.
    const QString prefix = QString::fromLatin1(convoType == ZemvoConvo::Room ? "S" : convoType == ZemvoConvo::Group ? "G" : "d");
    auto *convo = new ZemvoConvo(prefix + QStringLiteral("-sent-%1").arg(++n), QStringLiteral("Sent"), {m_bob}, 3600,
                                 convoType, true, 0, false);
    auto *outbox = new ZemvoOutbox(MsgState_Waiting, int(ConvoTest::clockNow), 0, 1000, QByteArray(),
                                   QStringLiteral("pending-%1").arg(n), ttl, 0, QString(), QString(), 0);
    // The message is still waiting to be sent, yet it already sets the conversation's destruct and
    // sorting times.
    convo->updateFromMessage(outbox);
    QCOMPARE(convo->destructTime, destructTime);
    QCOMPARE(scalar(QStringLiteral("SELECT destructTime FROM Zemvo_Convo WHERE _id = ?"), {convo->id()}),
             qint64(destructTime));
    QCOMPARE(convo->unreadMessages, 0);
    QCOMPARE(convo->lastSortingTimestamp, ConvoTest::clockNow * 1000000);
    QCOMPARE(convo->messages.getItem(QStringLiteral("pending-%1").arg(n)), outbox);
}

// A message that makes its conversation known: the row is stored once and
// the message is its first cached one.
void tst_ZemvoConvoCache::conversationFromAMessage()
{
    auto *inbox = new ZemvoInbox(MsgState_Ready, false, QStringLiteral("first-words"), QStringLiteral("from-message"),
                                 1000, 0, int(ConvoTest::clockNow), 0, QString(), m_bob->userIDHash, 77, nullptr);
    // The message exists before its conversation, and the constructor does the rest: it stores the
    // conversation, registers it under its id, and caches and counts the message.
    auto *convo = new ZemvoConvo(QStringLiteral("from-message"), inbox, {m_bob}, ZemvoConvo::OneToOne, true);
    QVERIFY(convo->id() > 0);
    QCOMPARE(getConvoWithVGroupID(QStringLiteral("from-message")), convo);
    QCOMPARE(convo->messages.getItem(QStringLiteral("first-words")), inbox);
    QCOMPARE(convo->unreadMessages, 1);
    // The message row must point to the conversation's row, whose id exists only once the
    // conversation has been stored.
    QCOMPARE(scalar(QStringLiteral("SELECT convo FROM Zemvo_Message WHERE msgID = 'first-words'")), qint64(convo->id()));
    QCOMPARE(scalar(QStringLiteral("SELECT unreadMessages FROM Zemvo_Convo WHERE _id = ?"), {convo->id()}), 1);
    // The conversation was made here, so the store holds nothing older to page in.
    QVERIFY(convo->isFullyCached());
}

QTEST_GUILESS_MAIN(tst_ZemvoConvoCache)
#include "tst_zemvoconvocache.moc"
