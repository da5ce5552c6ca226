/*
 * Checks an SQLCipher-encrypted store from the outside: opening it with right and wrong keys, the
 * tables, indexes and foreign keys it creates, one connection per thread, and what closing does.
 * The adapter is used through static calls, so open connections, the database name and the
 * captured log are shared by the whole process. Each test therefore starts from a cleared log and
 * opens its own store, and cleanup closes it and deletes its files. Some results are read back
 * through the adapter; others are read by the sqlcipher and sqlite3 command-line tools after the
 * store has been closed, which keeps the adapter from vouching for itself.
 */
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtTest>

#include <atomic>

#include "StoreTestSupport.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoDBSchema.h"
#include "zemvoDBEvent.h"
#include "ZemvoNotifyList.h"
#include "ZemvoUserList.h"

#include <QSignalSpy>

using namespace StoreTest;

namespace {

// A row whose load hook does nothing, so the close test can put bare objects into the lists
// without loading them from a table.
class ListedRow : public ZemvoDBObject
{
public:
    void onRowLoaded() override {}
};

// Keeps the reported values in order, which lets a test assert that an open, successful or
// refused, reported no download at all.
class RecordingSink : public zemvoDBEvent
{
public:
    void dbDownloadStarted(bool started) override { events.append(started); }
    QList<bool> events;
};

// Returns -1 when the query gives no row, so a failed query cannot pass for an expected count of
// 0. The table name is pasted into the SQL because SQLite cannot bind identifiers; callers pass
// literals.
int countRows(const QString &table)
{
    QSqlQuery q = ZemvoDBAdapter::execQuery(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    return q.next() ? q.value(0).toInt() : -1;
}

// Runs on the calling thread's connection and returns false both when the SQL does not compile and
// when a constraint refuses it. A test that expects false therefore needs SQL that is otherwise
// valid.
bool exec(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(ZemvoDBAdapter::getDatabase());
    if (!q.prepare(sql))
        return false;
    // Values fill the question marks by position, so their order must follow the statement.
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

} // namespace

// QtTest runs the private slots in declaration order. initTestCase runs once, while init and
// cleanup wrap each test function and, where a _data slot supplies rows, each single row, so every
// row gets a fresh store.
class TestZemvoDBAdapter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusesBeforeInitialize();
    void newStoreIsEncryptedAndReadableBySqlcipher();
    void tableInfoMatchesSchema_data();
    void tableInfoMatchesSchema();
    void indexesExistAndRecreateQuietly();
    void foreignKeysAndUniqueRules_data();
    void foreignKeysAndUniqueRules();
    void cascadesFollowConversationAndUser();
    void fourThreadsUseTheirOwnConnections_data();
    void fourThreadsUseTheirOwnConnections();
    void wrongKeyOpensNothing();
    void malformedKeyIsRefusedBeforeTheFileIsTouched();
    void secondInitializeOnOneThreadFails();
    void connectionNamesAndNumbers();
    void renameRefusedOnlyWhileOpen();
    void keyNeverLogged();
    void closeReleasesListedRows();

private:
    QTemporaryDir m_dir;
    // Full path of the store file, worked out again before each test from the adapter's current
    // database name.
    QString m_file;
};

void TestZemvoDBAdapter::initTestCase()
{
    // Installed before the first adapter call, since the tests count exact log messages.
    LogCapture::instance().install();
    // Connection names begin with the thread's object name; connectionNamesAndNumbers and
    // keyNeverLogged look for the prefix "main_".
    QThread::currentThread()->setObjectName(QStringLiteral("main"));
    QVERIFY(m_dir.isValid());
    useDataDirectory(m_dir.path());
}

void TestZemvoDBAdapter::init()
{
    m_file = m_dir.filePath(ZemvoDBAdapter::getDatabaseName());
    LogCapture::instance().clear();
}

// Runs after a failed check too, so a test that returns early does not leave its store open for
// the next one. Closing comes first so that the files are not removed under a live connection.
void TestZemvoDBAdapter::cleanup()
{
    ZemvoDBAdapter::closeDatabase();
    // WAL mode keeps two side files next to the main one. They are often gone after a normal
    // close; remove() then just returns false, which is ignored here.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(m_file + suffix);
}

// The slot order makes this the first test, so nothing has opened a store yet in this process.
void TestZemvoDBAdapter::refusesBeforeInitialize()
{
    QVERIFY(!ZemvoDBAdapter::isOpen());
    QVERIFY(!ZemvoDBAdapter::getDatabase().isValid());
    // isOpen() and getDatabase() together must log this once: asking whether the store is open is
    // not an error, fetching a connection is.
    QCOMPARE(LogCapture::instance().count(QStringLiteral("DATABASE CONNECT GET: failed, primary connection has not "
                                                         "yet been opened via initializeDB().")),
             1);
    QSqlQuery q = ZemvoDBAdapter::execQuery(QStringLiteral("SELECT 1"));
    // A refused query comes back as an inactive object, so callers have to test it before reading
    // from it.
    QVERIFY(!q.isActive());
    QCOMPARE(LogCapture::instance().count(QStringLiteral("DATABASE QUERY: failed query = 'SELECT 1'")), 1);
    QVERIFY(!QFile::exists(m_file));
}

void TestZemvoDBAdapter::newStoreIsEncryptedAndReadableBySqlcipher()
{
    RecordingSink sink;
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), &sink));
    QVERIFY(sink.events.isEmpty());
    QVERIFY(ZemvoDBAdapter::isOpen());
    // The accented letter checks that text survives the trip from a bound QString to another
    // program reading the file.
    QVERIFY(exec(QStringLiteral("INSERT INTO Zemvo_Tombstone (vgroupId, timestamp) VALUES (?, ?)"),
                 {QStringLiteral("group-\u00e9"), 1234}));
    // The store is closed before the tools run, so the row is read from the file at rest and not
    // through a live connection.
    ZemvoDBAdapter::closeDatabase();

    QFile file(m_file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An unencrypted SQLite file opens with a 16-byte header: these 15 characters and a zero byte.
    // In an SQLCipher file with default settings the salt stands there instead.
    QVERIFY(!file.read(16).startsWith("SQLite format 3"));
    file.close();

    const CliResult read = runCli(QStringLiteral("sqlcipher"), m_file,
                                  QStringLiteral("SELECT vgroupId, timestamp FROM Zemvo_Tombstone;"), keyHex);
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(read.out.trimmed(), QStringLiteral("group-\u00e9|1234"));

    const CliResult plain = runCli(QStringLiteral("sqlite3"), m_file, QStringLiteral("SELECT * FROM Zemvo_Tombstone;"));
    // Without the key the encrypted pages look like garbage to plain sqlite3, so it must fail and
    // not show an empty table.
    QVERIFY(plain.exitCode != 0);
    QVERIFY2(plain.err.contains(QStringLiteral("not a database")), qPrintable(plain.err));

    const CliResult wrong = runCli(QStringLiteral("sqlcipher"), m_file,
                                   QStringLiteral("SELECT * FROM Zemvo_Tombstone;"), otherKeyHex);
    QVERIFY(wrong.out.isEmpty());
    QVERIFY(wrong.err.contains(QStringLiteral("not a database")));
}

// The rows are pasted in from the included file at compile time, so it must hold statements that
// are valid inside a function body. Columns are listed in table order without their position,
// which the test adds.
void TestZemvoDBAdapter::tableInfoMatchesSchema_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns"); // name|type|notnull|default|pk
#include "expected_table_info.inc"
}

void TestZemvoDBAdapter::tableInfoMatchesSchema()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    ZemvoDBAdapter::closeDatabase();
    const CliResult info = runCli(QStringLiteral("sqlcipher"), m_file,
                                  QStringLiteral("PRAGMA table_info(%1);").arg(table), keyHex);
    QCOMPARE(info.exitCode, 0);
    QStringList expected;
    for (int i = 0; i < columns.size(); ++i)
        expected << QString::number(i) + QLatin1Char('|') + columns.at(i);
    // Trimming drops the final newline, which would otherwise add an empty last entry. An unknown
    // table prints nothing, which splits into one empty string and so does not match a table's
    // columns.
    QCOMPARE(info.out.trimmed().split(QLatin1Char('\n')), expected);
}

void TestZemvoDBAdapter::indexesExistAndRecreateQuietly()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    // Drops whatever the open logged, leaving only the second createIndexes call to be counted.
    LogCapture::instance().clear();
    ZemvoDBSchema::createIndexes(ZemvoDBAdapter::getDatabase());
    // Failed statements are logged with this prefix, so zero means that creating indexes which
    // already exist raises no error.
    QCOMPARE(LogCapture::instance().count(QStringLiteral("DATABASE QUERY")), 0);
    ZemvoDBAdapter::closeDatabase();
    // Indexes that SQLite makes by itself for UNIQUE and PRIMARY KEY have a NULL sql column and
    // are filtered out here.
    const CliResult list = runCli(QStringLiteral("sqlcipher"), m_file,
                                  QStringLiteral("SELECT name || ':' || tbl_name FROM sqlite_master WHERE type = "
                                                 "'index' AND sql IS NOT NULL ORDER BY name;"),
                                  keyHex);
    // Listed in SQLite's byte order, where capitals sort before the underscore and lower case
    // after it. That puts Zemvo_ConvoUser_ ahead of Zemvo_Convo_, and msgFileName ahead of msgID.
    // A new index has to be inserted at its sorted place.
    const QStringList expected{
        "Zemvo_App_user_Index:Zemvo_App",
        "Zemvo_ConvoUser_convo_user_Index:Zemvo_ConvoUser",
        "Zemvo_Convo_lastTimestamp:Zemvo_Convo",
        "Zemvo_KeyPair_ident_Index:Zemvo_KeyPair",
        "Zemvo_Message_convo_Index:Zemvo_Message",
        "Zemvo_Message_convo_time_Index:Zemvo_Message",
        "Zemvo_Message_msgFileName_Index:Zemvo_Message",
        "Zemvo_Message_msgID_Index:Zemvo_Message",
        "Zemvo_Message_time_Index:Zemvo_Message",
        "Zemvo_Message_unread_Index:Zemvo_Message",
        "Zemvo_Message_vGroupID_Index:Zemvo_Message",
    };
    QCOMPARE(list.out.trimmed().split(QLatin1Char('\n')), expected);
    const CliResult unread = runCli(QStringLiteral("sqlcipher"), m_file,
                                    QStringLiteral("PRAGMA index_info(Zemvo_Message_unread_Index);"), keyHex);
    // Each line is position in the index, position in the table, column name: "0|9|convo" says the
    // index starts with table column 9. Reordering the columns of Zemvo_Message changes the middle
    // numbers even if the index stays the same.
    QCOMPARE(unread.out.trimmed().split(QLatin1Char('\n')),
             QStringList({"0|9|convo", "1|4|class", "2|6|timestamp", "3|7|usec"}));
}

// Each statement runs against the rows that foreignKeysAndUniqueRules inserts first, so the ids
// and hashes here must match that setup.
void TestZemvoDBAdapter::foreignKeysAndUniqueRules_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("member of existing user and convo") << "INSERT INTO Zemvo_ConvoUser (user, convo) VALUES (1, 1)" << true;
    QTest::newRow("member with missing user") << "INSERT INTO Zemvo_ConvoUser (user, convo) VALUES (99, 1)" << false;
    QTest::newRow("member with missing convo") << "INSERT INTO Zemvo_ConvoUser (user, convo) VALUES (1, 99)" << false;
    // The setup already holds user 2 in conversation 1.
    QTest::newRow("duplicate member") << "INSERT INTO Zemvo_ConvoUser (user, convo) VALUES (2, 1)" << false;
    QTest::newRow("duplicate convo vGroupID") << "INSERT INTO Zemvo_Convo (_id, vGroupID) VALUES (5, 'g1')" << false;
    // SQLite does not check a foreign key whose value is NULL, so a message may have no device,
    // while the next row names device 42, which does not exist.
    QTest::newRow("message without device") << "INSERT INTO Zemvo_Message (convo, appSender) VALUES (1, NULL)" << true;
    QTest::newRow("message with missing device") << "INSERT INTO Zemvo_Message (convo, appSender) VALUES (1, 42)" << false;
    // The user column of Zemvo_App refers to the user's hash, not to the numeric _id: 'h1' is user
    // 1 from the setup.
    QTest::newRow("device by user hash") << "INSERT INTO Zemvo_App (appIDHash, user) VALUES ('a2', 'h1')" << true;
    QTest::newRow("device of unknown hash") << "INSERT INTO Zemvo_App (appIDHash, user) VALUES ('a3', 'nope')" << false;
    // SQLite ignores case in column names, so the refusal comes from the repeated value 'a1'.
    QTest::newRow("duplicate device hash") << "INSERT INTO Zemvo_App (appIDHAsh, user) VALUES ('a1', 'h1')" << false;
    QTest::newRow("duplicate sync event") << "INSERT INTO Zemvo_SyncMsgEvents (convoID, msgID) VALUES (1, 'm1')" << false;
    // The setup stores message 1 but nothing for thumbId 1 to point to.
    QTest::newRow("thumbnail needs its blob") << "INSERT INTO Zemvo_Thumbnail (msgRef, thumbId) VALUES (1, 1)" << false;
    QTest::newRow("user by UserIDSec") << "UPDATE Zemvo_User SET UserIDSec = x'01' WHERE _id = 1" << true;
}

// SQLite enforces foreign keys per connection, so the refused rows also show that the adapter's
// connection has them switched on.
void TestZemvoDBAdapter::foreignKeysAndUniqueRules()
{
    QFETCH(QString, sql);
    QFETCH(bool, accepted);
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    // Parents come before children, because each statement commits by itself and its references
    // are checked by then.
    const QStringList setup{
        "INSERT INTO Zemvo_User (_id, userIDHash) VALUES (1, 'h1'), (2, 'h2')",
        "INSERT INTO Zemvo_Convo (_id, vGroupID) VALUES (1, 'g1')",
        "INSERT INTO Zemvo_ConvoUser (user, convo) VALUES (2, 1)",
        "INSERT INTO Zemvo_App (_id, appIDHash, user) VALUES (1, 'a1', 'h1')",
        "INSERT INTO Zemvo_Message (_id, convo) VALUES (1, 1)",
        "INSERT INTO Zemvo_SyncMsgEvents (convoID, msgID) VALUES (1, 'm1')",
    };
    for (const QString &statement : setup)
        QVERIFY2(exec(statement), qPrintable(statement));
    QCOMPARE(exec(sql), accepted);
}

void TestZemvoDBAdapter::cascadesFollowConversationAndUser()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    const QStringList setup{
        "INSERT INTO Zemvo_User (_id, userIDHash) VALUES (1, 'h1'), (2, 'h2')",
        "INSERT INTO Zemvo_Convo (_id, vGroupID) VALUES (1, 'g1'), (2, 'g2')",
        "INSERT INTO Zemvo_ConvoUser (user, convo) VALUES (1, 1), (2, 1), (2, 2)",
        "INSERT INTO Zemvo_RoomMaster (master, room) VALUES (1, 1)",
        "INSERT INTO Zemvo_SyncMsgEvents (convoID, msgID) VALUES (1, 'm1')",
        "INSERT INTO Zemvo_FileVault (convo, guid) VALUES (1, 'f1')",
    };
    for (const QString &statement : setup)
        QVERIFY2(exec(statement), qPrintable(statement));
    QVERIFY(exec(QStringLiteral("DELETE FROM Zemvo_Convo WHERE _id = 1")));
    // Of the memberships (1,1), (2,1) and (2,2), deleting conversation 1 takes the first two. The
    // remaining one goes below with user 2, which exercises the cascade from the user side.
    QCOMPARE(countRows(QStringLiteral("Zemvo_ConvoUser")), 1);
    QCOMPARE(countRows(QStringLiteral("Zemvo_RoomMaster")), 0);
    QCOMPARE(countRows(QStringLiteral("Zemvo_SyncMsgEvents")), 0);
    QCOMPARE(countRows(QStringLiteral("Zemvo_FileVault")), 0);
    QVERIFY(exec(QStringLiteral("DELETE FROM Zemvo_User WHERE _id = 2")));
    QCOMPARE(countRows(QStringLiteral("Zemvo_ConvoUser")), 0);
    // Messages have no cascade: their conversation cannot go while they stay.
    QVERIFY(exec(QStringLiteral("INSERT INTO Zemvo_Message (convo) VALUES (2)")));
    QVERIFY(!exec(QStringLiteral("DELETE FROM Zemvo_Convo WHERE _id = 2")));
}

void TestZemvoDBAdapter::fourThreadsUseTheirOwnConnections_data()
{
    QTest::addColumn<bool>("underDatabaseMutex");
    QTest::newRow("statements under the database mutex") << true;
    // The engine itself must also cope: WAL and the busy timeout let four
    // connections write at once.
    QTest::newRow("statements racing in the engine") << false;
}

void TestZemvoDBAdapter::fourThreadsUseTheirOwnConnections()
{
    QFETCH(bool, underDatabaseMutex);
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    // Kept to show later that no worker was handed the main thread's connection.
    const QString primary = ZemvoDBAdapter::getDatabase().connectionName();
    constexpr int threads = 4;
    // A compile-time constant, so the lambda can read it without capturing it.
    constexpr int rowsEach = 50;
    // Each worker writes only its own element, and the main thread reads them after wait(), so the
    // array needs no lock.
    QStringList names[threads];
    // Workers count failures instead of using QVERIFY, which would merely return from the lambda
    // and let the test go on.
    std::atomic<int> failures{0};
    QList<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        QThread *worker = QThread::create([t, &names, &failures, underDatabaseMutex] {
            for (int i = 0; i < rowsEach; ++i) {
                // Fetched anew on each pass: the adapter must keep giving this thread the same
                // connection, which the set of recorded names checks afterwards.
                QSqlDatabase db = ZemvoDBAdapter::getDatabase();
                names[t] << db.connectionName();
                // Local to one pass, so locking it holds nobody up. It lets both data rows run the
                // same code, one serialised and one racing.
                QRecursiveMutex unshared;
                // Held to the end of the pass, covering the insert and the count. The queries are
                // declared after it, so they are destroyed before the lock is released.
                QMutexLocker lock(underDatabaseMutex ? &ZemvoDBAdapter::databaseMutex() : &unshared);
                QSqlQuery insert(db);
                insert.prepare(QStringLiteral("INSERT INTO Zemvo_Files (fileName, state) VALUES (?, ?)"));
                insert.addBindValue(QStringLiteral("/t%1/%2").arg(t).arg(i));
                // The state column carries the thread number, which lets each worker count its own
                // rows whatever the others have written.
                insert.addBindValue(t);
                if (!insert.exec())
                    ++failures;
                QSqlQuery read(db);
                read.prepare(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Files WHERE state = ?"));
                read.addBindValue(t);
                // After pass i the worker must see i + 1 rows of its own: 1 on the first pass, 50
                // on the last.
                if (!read.exec() || !read.next() || read.value(0).toInt() != i + 1)
                    ++failures;
            }
            // Called on the worker itself, because a Qt SQL connection may only be used by the
            // thread that created it. The queries and the handle live inside the loop and are gone
            // by now, so nothing still refers to the connection.
            ZemvoDBAdapter::closeThreadDatabase();
        });
        // Set before start(), because the connection name takes its prefix from it, such as
        // "worker2_".
        worker->setObjectName(QStringLiteral("worker%1").arg(t));
        workers << worker;
    }
    for (QThread *worker : workers)
        worker->start();
    for (QThread *worker : workers) {
        QVERIFY(worker->wait(60000));
        delete worker;
    }
    QCOMPARE(failures.load(), 0);
    QSet<QString> distinct;
    for (int t = 0; t < threads; ++t) {
        QCOMPARE(QSet<QString>(names[t].begin(), names[t].end()).size(), 1); // one connection per thread
        QVERIFY(names[t].first().startsWith(QStringLiteral("worker%1_").arg(t)));
        distinct << names[t].first();
    }
    QCOMPARE(distinct.size(), threads);
    QVERIFY(!distinct.contains(primary));
    // Counted on the main connection: 4 workers times 50 rows gives 200, so every insert is
    // committed and visible from another connection.
    QCOMPARE(countRows(QStringLiteral("Zemvo_Files")), threads * rowsEach);
}

void TestZemvoDBAdapter::wrongKeyOpensNothing()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    QVERIFY(exec(QStringLiteral("INSERT INTO Zemvo_Tombstone (vgroupId) VALUES ('kept')")));
    ZemvoDBAdapter::closeDatabase();
    // The successful open above has logged too; clearing leaves only the refused attempt for the
    // counts below.
    LogCapture::instance().clear();

    RecordingSink sink;
    QVERIFY(!ZemvoDBAdapter::initializeDB(secret(otherKeyHex), &sink));
    QVERIFY(!ZemvoDBAdapter::isOpen());
    // The failed attempt must not leave a half-opened connection registered for this thread, or a
    // later open would find it.
    QVERIFY(!ZemvoDBAdapter::findThreadDatabase().isValid());
    QVERIFY(!ZemvoDBAdapter::getDatabase().isValid());
    QVERIFY(sink.events.isEmpty());
    // 26 is SQLITE_NOTADB, the same "not a database" condition the command-line tools report for a
    // wrong key.
    QCOMPARE(LogCapture::instance().count(QStringLiteral("): Password error opening database, (26)")), 1);
    QCOMPARE(LogCapture::instance().count(QStringLiteral("DATABASE CONNECT: Can't get access to the database")), 1);

    // The right key still opens the untouched store.
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    // One row shows that the refused attempt neither replaced nor emptied the store.
    QCOMPARE(countRows(QStringLiteral("Zemvo_Tombstone")), 1);
}

void TestZemvoDBAdapter::malformedKeyIsRefusedBeforeTheFileIsTouched()
{
    // The keys fail in different ways: "abc" has valid hex digits but an odd length, "zz" has an
    // even length but no hex digits, and another contains quotes and SQL text.
    const QStringList keys{QString(), QStringLiteral("abc"), QStringLiteral("00'\"; ATTACH 'x' AS y; --"),
                           QStringLiteral("zz")};
    // All attempts share one test without cleanup between them, so a refusal must not leave state
    // that blocks the next open.
    for (const QString &key : keys) {
        QVERIFY(!ZemvoDBAdapter::initializeDB(secret(key), nullptr));
        QVERIFY(!ZemvoDBAdapter::isOpen());
    }
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x"))));
    // A file left empty by a failed first open still receives the schema.
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    // Zero, as opposed to -1, means the table exists and is empty.
    QCOMPARE(countRows(QStringLiteral("Zemvo_User")), 0);
}

// A repeated open is refused even with the same key, and the first connection must survive the
// refusal.
void TestZemvoDBAdapter::secondInitializeOnOneThreadFails()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    LogCapture::instance().clear();
    QVERIFY(!ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    QCOMPARE(LogCapture::instance().count(QStringLiteral("DATABASE CONNECT: Database is already open, this is an error")), 1);
    QVERIFY(ZemvoDBAdapter::isOpen());
}

void TestZemvoDBAdapter::connectionNamesAndNumbers()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    const QString first = ZemvoDBAdapter::getDatabase().connectionName();
    QVERIFY(first.startsWith(QStringLiteral("main_")));
    // Skips the five characters of "main_", so "main_7" gives 7. Only differences are compared
    // below, since earlier tests have already used up numbers.
    const int firstNumber = first.mid(5).toInt();
    QString unnamed;
    // This thread gets no object name, so its connection name starts with the underscore. Only the
    // name is passed out, as the connection belongs to the worker.
    QThread *worker = QThread::create([&unnamed] {
        unnamed = ZemvoDBAdapter::getDatabase().connectionName();
    });
    worker->start();
    QVERIFY(worker->wait(10000));
    delete worker;
    QCOMPARE(unnamed, QStringLiteral("_%1").arg(firstNumber + 1));
    ZemvoDBAdapter::closeDatabase();
    // Numbers are never reused: the next store open gets a fresh one.
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    // With 7 as the first number, the worker took 8 and the reopened store gets 9; closing does
    // not set the counter back.
    QCOMPARE(ZemvoDBAdapter::getDatabase().connectionName(), QStringLiteral("main_%1").arg(firstNumber + 2));
}

// The refusal depends on the calling thread: the main thread holds a connection and is refused,
// while a worker without one is accepted although the store is still open.
void TestZemvoDBAdapter::renameRefusedOnlyWhileOpen()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    QVERIFY(!ZemvoDBAdapter::setDatabaseName(QStringLiteral("other.sqlite")));
    QCOMPARE(ZemvoDBAdapter::getDatabaseName(), QStringLiteral("zemvo_db.sqlite"));
    bool renamedElsewhere = false;
    QThread *worker = QThread::create([&renamedElsewhere] {
        // Sets the name already in use, so a successful rename changes nothing for the tests that
        // follow.
        renamedElsewhere = ZemvoDBAdapter::setDatabaseName(QStringLiteral("zemvo_db.sqlite"));
    });
    worker->start();
    QVERIFY(worker->wait(10000));
    delete worker;
    QVERIFY(renamedElsewhere);
}

// Covers the three places where a key is in play: the primary open, a second connection on a
// worker, which needs the key again, and an open that fails.
void TestZemvoDBAdapter::keyNeverLogged()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    QThread *worker = QThread::create([] { ZemvoDBAdapter::getDatabase(); });
    worker->start();
    QVERIFY(worker->wait(10000));
    delete worker;
    ZemvoDBAdapter::closeDatabase();
    QVERIFY(!ZemvoDBAdapter::initializeDB(secret(otherKeyHex), nullptr));
    const QStringList lines = LogCapture::instance().lines();
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines) {
        // Sixteen characters, compared without regard to case, also catch a key that was logged
        // shortened or in capitals.
        QVERIFY2(!line.contains(keyHex.left(16), Qt::CaseInsensitive), qPrintable(line));
        QVERIFY2(!line.contains(otherKeyHex.left(16), Qt::CaseInsensitive), qPrintable(line));
    }
    // Shows that the capture did see the open, so the checks above did not pass merely because
    // nothing relevant was recorded.
    QVERIFY(LogCapture::instance().count(QStringLiteral("DATABASE CONNECT (primary): (main_")) >= 1);
}

void TestZemvoDBAdapter::closeReleasesListedRows()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    auto *device = new ListedRow;
    auto *user = new ListedRow;
    ZemvoNotifyList::appList().insertItem(QStringLiteral("app-hash"), device);
    ZemvoUserList::instance().insertItem(QStringLiteral("user-hash"), user);
    // Both spies must exist before the close, as a spy counts only signals emitted after it is
    // connected.
    QSignalSpy devicesGone(&ZemvoNotifyList::appList(), &ZemvoNotifyList::deletedItem);
    QSignalSpy usersGone(&ZemvoUserList::instance(), &ZemvoNotifyList::deletedItem);
    ZemvoDBAdapter::closeDatabase();
    QCOMPARE(ZemvoNotifyList::appList().count(), 0);
    QCOMPARE(ZemvoUserList::instance().count(), 0);
    QCOMPARE(devicesGone.count(), 1);
    QCOMPARE(usersGone.count(), 1);
    // Released, not deleted: a queued receiver of the signal may still read them.
    QVERIFY(device->isReleased());
    QVERIFY(user->isReleased());
    // Whoever still holds a released row gets false from Save(), not a write.
    QVERIFY(!user->Save());
}

// Runs the tests with a QCoreApplication and no GUI. The moc include has to follow because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestZemvoDBAdapter)
#include "tst_zemvodbadapter.moc"
