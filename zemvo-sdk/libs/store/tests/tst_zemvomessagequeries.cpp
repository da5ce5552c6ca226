// The adapter's message queries over a real SQLCipher store: cache pages
// over 10,000 messages, the bounds of a page, the sign-in deletions with
// pending outboxes present, the unread count and the look-ups.
#include "MessageTestSupport.h"
#include "StoreTestSupport.h"

#include "ZemvoAccount.h"
#include "ZemvoMessagePersistence.h"
#include "TestMessageEnvironment.h"

#include <QSet>
#include <QSqlRecord>
#include <QtTest>

using namespace ZemvoCore;
using MessageTest::Convo;

namespace {

// Seconds and microseconds become one comparable number, so 12 s and 500000 us give 12500000. The
// cast comes before the multiplication because 1700000000 * 1000000 does not fit in an int.
qint64 clockOf(int timestamp, int usec)
{
    return qint64(timestamp) * 1000000 + usec;
}

// The clock is what the page bounds are compared with. msgID holds the pending id when the row has
// no server id yet.
struct Row
{
    QString msgID;
    qint64 clock;
};

// Executes an already prepared query and keeps its row order. A failed exec gives an empty list,
// the same as no rows, so callers must check the content or size they expect.
QList<Row> run(QSqlQuery &query)
{
    QList<Row> rows;
    if (!query.exec())
        return rows;
    const QSqlRecord record = query.record();
    // Columns are found by name, so the order in which a query selects them does not matter here.
    const int id = record.indexOf(QStringLiteral("msgID"));
    const int ts = record.indexOf(QStringLiteral("timestamp"));
    const int us = record.indexOf(QStringLiteral("usec"));
    const int pending = record.indexOf(QStringLiteral("tMsgID"));
    while (query.next()) {
        const QString msgID = query.value(id).toString();
        // An outbox that was never posted has no msgID, so its tMsgID stands in and the row can
        // still be named in a comparison.
        rows.append({msgID.isEmpty() ? query.value(pending).toString() : msgID,
                     clockOf(query.value(ts).toInt(), query.value(us).toInt())});
    }
    return rows;
}

QStringList ids(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &row : rows)
        out << row.msgID;
    return out;
}

} // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so every run opens the
// store and closes it again, and the same ids and counts can be used each time.
class tst_ZemvoMessageQueries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pagesOverTenThousandMessages();
    void pageBoundsAndLimits_data();
    void pageBoundsAndLimits();
    void signInDeletions();
    void unreadCountAndLookUps();

private:
    QTemporaryDir m_dir;
    MessageTest::Store m_store;
    // Both pointers are borrowed from m_store and set again by each init(); they are not deleted
    // here.
    ZemvoAccount *m_account = nullptr;
    Convo *m_convo = nullptr;
    // Owns every message a test creates, including on an early return from a failed check;
    // cleanup() deletes them.
    QList<ZemvoMessage *> m_messages;
};

void tst_ZemvoMessageQueries::initTestCase()
{
    StoreTest::LogCapture::instance().install();
    QVERIFY(m_dir.isValid());
    StoreTest::useDataDirectory(m_dir.path());
    // The lambda captures this and reads m_account when called, so one installation here serves
    // the account of whichever store init() opened last.
    TestMessageEnvironment::shared().accountRow = [this] { return m_account; };
}

void tst_ZemvoMessageQueries::init()
{
    // 3 is the conversation id that the queries below pass, and S-paging is the group id that the
    // clientMSN look-up returns.
    QVERIFY(m_store.open(3, QStringLiteral("S-paging")));
    m_account = m_store.account;
    m_convo = m_store.convo;
}

void tst_ZemvoMessageQueries::cleanup()
{
    // The messages were created with a pointer to the conversation, so they are deleted before the
    // store that supplied it is closed.
    qDeleteAll(m_messages);
    m_messages.clear();
    m_store.close();
}

// Several messages share each second, so the seconds-and-microseconds
// comparisons are exercised at every page edge.
void tst_ZemvoMessageQueries::pagesOverTenThousandMessages()
{
    const int total = 10000;
    // Seven messages fall in each second, 1000 us apart: m6 is at 1700000000.006000, m7 at
    // 1700000001.000000 and m9999 at 1700001428.003000. No two clocks are equal, which the strict
    // ordering check below needs.
    for (int i = 0; i < total; ++i)
        m_messages << MessageTest::inbox(m_convo, QStringLiteral("m%1").arg(i), 1700000000 + i / 7, (i % 7) * 1000,
                                         i + 1);
    QCOMPARE(bulkInsertMessages(m_messages, true), total);

    // Backwards from the newest, 100 at a time.
    QStringList seen;
    // -1 means no upper bound, so the first page starts at the newest message.
    qint64 before = -1;
    // Starts at the maximum so that the first row passes the comparison.
    qint64 previous = std::numeric_limits<qint64>::max();
    // 100 full pages hold the 10,000 rows, and the next, empty page ends the loop. A failed exec
    // would end it too, but then the size check after the loop fails.
    for (;;) {
        QSqlQuery query;
        QVERIFY(ZemvoDBAdapter::queryCacheMessages(query, 3, before, 0, 100));
        const QList<Row> page = run(query);
        if (page.isEmpty())
            break;
        QVERIFY(page.size() <= 100);
        for (const Row &row : page) {
            // previous is not reset between pages, so a row repeated or out of order across a page
            // edge fails as well.
            QVERIFY2(row.clock < previous, "pages come newest first without repeats");
            previous = row.clock;
        }
        seen << ids(page);
        // The bound is exclusive, so the oldest row of this page is not returned again by the
        // next.
        before = page.last().clock;
    }
    QCOMPARE(seen.size(), total);
    // As many distinct ids as rows means that no id came twice.
    QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), total);
    QCOMPARE(seen.first(), QStringLiteral("m9999"));

    // Forwards: windows from a message up to the next window's first
    // message cover the range without gaps or repeats.
    QStringList forward;
    const int step = 333;
    for (int start = 0; start < total; start += step) {
        const int end = start + step;
        // The upper bound is the clock of the next window's first message: for end = 333 that is
        // 1700000047.004000. The last window starts at 9990 and has no next message, so it takes a
        // time later than all of them and holds 10 rows.
        const qint64 upper = end < total ? clockOf(1700000000 + end / 7, (end % 7) * 1000) : clockOf(1800000000, 0);
        QSqlQuery query;
        QVERIFY(ZemvoDBAdapter::queryCacheMessagesFrom(query, 3, upper, QStringLiteral("m%1").arg(start)));
        QStringList window = ids(run(query));
        // The query answers newest first; reversed, the window begins with its start message,
        // which is included.
        std::reverse(window.begin(), window.end());
        QCOMPARE(window.size(), qMin(step, total - start));
        QCOMPARE(window.first(), QStringLiteral("m%1").arg(start));
        forward << window;
    }
    // Turned newest first again, the joined windows must match the backward pages id for id.
    std::reverse(forward.begin(), forward.end());
    QCOMPARE(forward, seen);
}

void tst_ZemvoMessageQueries::pageBoundsAndLimits_data()
{
    // before and after are clock values from clockOf(). Without a lower bound, a positive limit
    // caps the page, 0 returns everything and -1 returns only unread rows.
    QTest::addColumn<qint64>("before");
    QTest::addColumn<qint64>("after");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected"); // empty list and "none" for no query
    // Messages: a (10.0, read), b (10.5), c (11.0, read), d (12.0), e (12.5).
    QTest::newRow("newest two") << qint64(-1) << qint64(0) << 2 << QStringList{"e", "d"};
    QTest::newRow("all") << qint64(-1) << qint64(0) << 0 << QStringList{"e", "d", "c", "b", "a"};
    QTest::newRow("unread only") << qint64(-1) << qint64(0) << -1 << QStringList{"e", "d", "b"};
    // d lies exactly on the bound and is left out.
    QTest::newRow("before is exclusive") << clockOf(12, 0) << qint64(0) << 0 << QStringList{"c", "b", "a"};
    QTest::newRow("before with limit") << clockOf(12, 500000) << qint64(0) << 2 << QStringList{"d", "c"};
    // b lies exactly on the lower bound and is returned, and the limit of 1 does not cut the three
    // rows.
    QTest::newRow("after is inclusive, no limit")
        << clockOf(12, 500000) << clockOf(10, 500000) << 1 << QStringList{"d", "c", "b"};
    // A lower bound without an upper one prepares no query.
    QTest::newRow("already cached") << qint64(-1) << clockOf(10, 0) << 0 << QStringList{"none"};
    QTest::newRow("after above before") << clockOf(10, 0) << clockOf(11, 0) << 0 << QStringList{"none"};
}

void tst_ZemvoMessageQueries::pageBoundsAndLimits()
{
    QFETCH(qint64, before);
    QFETCH(qint64, after);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    const struct
    {
        const char *id;
        int ts, usec;
        bool read;
    } rows[] = {{"a", 10, 0, true}, {"b", 10, 500000, false}, {"c", 11, 0, true}, {"d", 12, 0, false},
                {"e", 12, 500000, false}};
    for (const auto &r : rows) {
        ZemvoInbox *m = MessageTest::inbox(m_convo, QString::fromLatin1(r.id), r.ts, r.usec, 0);
        m->isRead = r.read;
        m_messages << m;
    }
    // This message at 11.0 lies within most of the tested bounds, so it would show up in a page
    // that was not restricted to conversation 3.
    Convo other(4, QStringLiteral("S-other"), 1);
    m_messages << MessageTest::inbox(&other, QStringLiteral("x"), 11, 0, 0);
    QCOMPARE(bulkInsertMessages(m_messages, true), 6);

    QSqlQuery query;
    const bool prepared = ZemvoDBAdapter::queryCacheMessages(query, 3, before, after, limit);
    // "none" is a refusal, not an empty result: the call returns false and leaves the query object
    // without a statement.
    if (expected == QStringList{"none"}) {
        QVERIFY(!prepared);
        QVERIFY(query.lastQuery().isEmpty());
        return;
    }
    QVERIFY(prepared);
    QCOMPARE(ids(run(query)), expected);
}

// The maintenance of a sign-in with several pending and failed outboxes in
// the store: none of them is taken for a duplicate of another.
void tst_ZemvoMessageQueries::signInDeletions()
{
    // Hands the message to m_messages for deletion and returns it, so that a caller can still set
    // fields before it is saved.
    auto add = [this](ZemvoMessage *m) {
        m_messages << m;
        return m;
    };
    // Pending (state 2) and failed (state 3) outboxes without server ids.
    for (int i = 0; i < 3; ++i)
        add(MessageTest::outbox(m_convo, QStringLiteral("pending-%1").arg(i), 50 + i, 0));
    for (int i = 0; i < 2; ++i)
        add(MessageTest::outbox(m_convo, QStringLiteral("failed-%1").arg(i), 60 + i, 0))->state = MsgState_Failed;
    // Three copies of one message: the first stored stays.
    for (int i = 0; i < 3; ++i)
        add(MessageTest::inbox(m_convo, QStringLiteral("dup"), 70, i, 0));
    // Invalid types, and a call with a text (kept).
    for (int type : {4011, 4012, 4013, 4014})
        add(MessageTest::inbox(m_convo, QStringLiteral("ctl-%1").arg(type), 80, 0, 0, type));
    add(MessageTest::inbox(m_convo, QStringLiteral("call-empty"), 81, 0, 0, 7000));
    add(MessageTest::inbox(m_convo, QStringLiteral("call"), 82, 0, 0, 7000))->bodyText = QStringLiteral("Call ended");
    for (ZemvoMessage *m : qAsConst(m_messages))
        QVERIFY(m->Save()); // keeps the states (no bulk reset)
    // The text is set to NULL in the row itself, leaving a call without text beside the one that
    // has some.
    ZemvoDBAdapter::execQuery(QStringLiteral("UPDATE Zemvo_Message SET bodyText = NULL WHERE msgID = 'call-empty'"))
        .finish();

    // Expiry: now is 1000.
    const struct
    {
        // destructTime is compared with now = 1000: 1000 has expired, 1001 has not, and 0 means
        // the message never expires.
        const char *id;
        int state, destructTime, type;
        bool skip;
    } expiring[] = {
        {"expired-ready", 1, 900, 1000, false},   {"expired-sent", 4, 1000, 1000, false},
        {"expired-committed", 5, 10, 1000, false}, {"expired-waiting", 2, 900, 1000, false},
        {"expired-skipped", 1, 900, 1000, true},  {"not-yet", 1, 1001, 1000, false},
        {"never", 1, 0, 1000, false},             {"expired-file-waiting", 2, 900, 6000, false},
        {"expired-file-skipped", 1, 900, 6000, true},
    };
    for (const auto &e : expiring) {
        ZemvoMessage *m = add(MessageTest::inbox(m_convo, QString::fromLatin1(e.id), 90, 0, 0, e.type));
        m->state = e.state;
        m->destructTime = e.destructTime;
        m->skipCleanup = e.skip;
        QVERIFY(m->Save());
    }
    // A stub whose body never arrived.
    ZemvoMessage *stub = add(MessageTest::inbox(m_convo, QStringLiteral("stub"), 95, 0, 0));
    stub->state = MsgState_NotSet;
    QVERIFY(stub->Save());
    // 24 rows are stored at this point.
    const int before = MessageTest::count();

    // The four ctl rows and call-empty.
    QCOMPARE(ZemvoDBAdapter::queryDeleteDeleteInvalidMessageTypes(), 5);
    // Two of the three dup rows; the copy with usec 0 stays.
    QCOMPARE(ZemvoDBAdapter::queryDeleteDuplicateMessages(), 2);
    // -1 deletes nothing, so the count below is lower by just the 5 and 2 rows before it.
    QCOMPARE(ZemvoDBAdapter::queryDeleteOldMessage(-1), 0);
    QCOMPARE(MessageTest::count(), before - 7);
    QCOMPARE(ZemvoDBAdapter::queryDeleteOldMessage(1000), 3);
    QCOMPARE(ZemvoDBAdapter::deleteInboxMessageStubs(), 1);

    // COALESCE names pending rows by tMsgID, and ordering by _id gives the order in which the rows
    // were saved.
    QSqlQuery left = ZemvoDBAdapter::execQuery(
        QStringLiteral("SELECT COALESCE(msgID, tMsgID), usec FROM Zemvo_Message ORDER BY _id"));
    QStringList remaining;
    // The copies of dup share one id, so usec is appended to show which of them survived.
    while (left.next())
        remaining << left.value(0).toString() + (left.value(0).toString() == QLatin1String("dup")
                                                     ? QStringLiteral("@%1").arg(left.value(1).toInt())
                                                     : QString());
    // Expired type 1000 rows remain when waiting or marked to be skipped, while neither type 6000
    // row is in the list.
    QCOMPARE(remaining, (QStringList{"pending-0", "pending-1", "pending-2", "failed-0", "failed-1", "dup@0", "call",
                                     "expired-waiting", "expired-skipped", "not-yet", "never"}));
}

void tst_ZemvoMessageQueries::unreadCountAndLookUps()
{
    // Unread received messages strictly after the clock value count.
    const struct
    {
        const char *id;
        int ts, usec;
        bool read, inbox;
    } rows[] = {{"u1", 20, 5, false, true}, {"u2", 20, 6, false, true}, {"r1", 21, 0, true, true},
                {"o1", 22, 0, false, false}, {"u3", 23, 0, false, true}};
    for (const auto &r : rows) {
        // The two branches have different pointer types, so one is cast to the base class to give
        // the conditional a common type.
        ZemvoMessage *m = r.inbox ? static_cast<ZemvoMessage *>(
                                        MessageTest::inbox(m_convo, QString::fromLatin1(r.id), r.ts, r.usec, 0))
                                  : MessageTest::outbox(m_convo, QString::fromLatin1(r.id), r.ts, r.usec);
        m->isRead = r.read;
        // Only o1 carries 4242, so a look-up by that number has a single match.
        m->clientMSN = r.inbox ? 0 : 4242;
        m_messages << m;
    }
    QCOMPARE(bulkInsertMessages(m_messages, true), 5);
    // u1 lies exactly on the clock value and is not counted, r1 is read and o1 is an outbox, which
    // leaves u2 and u3.
    QCOMPARE(ZemvoDBAdapter::queryUnreadCount(3, clockOf(20, 5)), 2);
    QCOMPARE(ZemvoDBAdapter::queryUnreadCount(3, 0), 3);
    QCOMPARE(ZemvoDBAdapter::queryUnreadCount(4, 0), 0);

    QCOMPARE(ZemvoDBAdapter::queryOldestPersistedTimestamp(3), clockOf(20, 5));
    // -1 is the answer for a conversation without messages.
    QCOMPARE(ZemvoDBAdapter::queryOldestPersistedTimestamp(4), qint64(-1));
    QCOMPARE(ZemvoDBAdapter::getVGroupIDForClientMSN(4242), QStringLiteral("S-paging"));
    // QString() compares equal to an empty string, so this checks for no text rather than for a
    // null string.
    QCOMPARE(ZemvoDBAdapter::getVGroupIDForClientMSN(1), QString());
    QVERIFY(ZemvoDBAdapter::messageExists(QStringLiteral("u2")));
    // Pasted into the SQL text, this id would make the condition true for every row; bound as a
    // value, it matches none.
    QVERIFY(!ZemvoDBAdapter::messageExists(QStringLiteral("u2' OR '1'='1")));
    // The batch look-up answers across its query slices, values bound.
    QStringList asked{QStringLiteral("u1' OR '1'='1")};
    for (int i = 0; i < 1200; ++i)
        asked << QStringLiteral("absent-%1").arg(i);
    // The stored ids are spread over a list of 1205 entries, near the start, in the middle and at
    // the end, so a slice that was dropped would lose one. u3 is asked for twice and appears once
    // in the set.
    asked.insert(3, QStringLiteral("u1"));
    asked.insert(700, QStringLiteral("r1"));
    asked << QStringLiteral("u3") << QStringLiteral("u3");
    QCOMPARE(ZemvoDBAdapter::storedMessageIds(asked), (QSet<QString>{"u1", "r1", "u3"}));
    QVERIFY(ZemvoDBAdapter::storedMessageIds({}).isEmpty());

    QSqlQuery query;
    // The start message supplies the lower bound, so an unknown one prepares nothing.
    QVERIFY(!ZemvoDBAdapter::queryCacheMessagesFrom(query, 3, -1, QStringLiteral("unknown")));
    QVERIFY(query.lastQuery().isEmpty());
    QVERIFY(ZemvoDBAdapter::queryMessageByClientMSN(query, 3, 4242));
    QCOMPARE(ids(run(query)), QStringList{"o1"});
    QVERIFY(ZemvoDBAdapter::queryMessageByMsgID(query, 3, QStringLiteral("r1")));
    QCOMPARE(ids(run(query)), QStringList{"r1"});

    ZemvoDBAdapter::execQuery(
        QStringLiteral("INSERT INTO Zemvo_User(userIDHash, userAliasHash, account) VALUES('uid-hash', 'alias-hash', 1)"))
        .finish();
    QCOMPARE(ZemvoDBAdapter::dbGetUserIdHashFromAlias(QStringLiteral("alias-hash")), QStringLiteral("uid-hash"));
    QCOMPARE(ZemvoDBAdapter::dbGetUserIdHashFromAlias(QStringLiteral("other")), QString());
}

// Runs the tests on a QCoreApplication, without a display. The .moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_ZemvoMessageQueries)
#include "tst_zemvomessagequeries.moc"
