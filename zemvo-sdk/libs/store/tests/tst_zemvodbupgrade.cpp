/*
 * Opens store files of older layouts through ZemvoDBAdapter and checks that the upgrade keeps
 * their rows, adds the current columns and reports its progress; the later tests cover maintenance
 * and the rebuild of a single table. Old files are written with the sqlcipher command line while
 * the store is closed, since opening them through the adapter would already upgrade them. All
 * tests share one file path, so init() and cleanup() close the store and delete its files around
 * each test. Much of what happens inside the adapter is seen only through captured log lines,
 * which is why the log is cleared at chosen points.
 */
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include "MessageColumnIndexes.h"
#include "MessageTestSupport.h"
#include "StoreTestSupport.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoDBSchema.h"
#include "ZemvoDBUpgrade.h"
#include "zemvoDBEvent.h"

using namespace StoreTest;

namespace {

// Keeps the calls as a string, so one comparison covers both their number and their order: "TF" is
// a start followed by an end, and an empty string means no call at all.
class RecordingSink : public zemvoDBEvent
{
public:
    void dbDownloadStarted(bool started) override { events += started ? QLatin1Char('T') : QLatin1Char('F'); }
    QString events;
};

// Needs ZEMVO_SOURCE_DIR in the environment; without it the path would start at the root of the
// file system.
QString fixturePath(const QString &name)
{
    return qEnvironmentVariable("ZEMVO_SOURCE_DIR") + QStringLiteral("/zemvo-sdk/libs/store/tests/fixtures/") + name;
}

// First column of the first row. No row and a failed statement both give an invalid QVariant,
// which toInt() reads as 0.
QVariant scalar(const QString &sql)
{
    QSqlQuery q = ZemvoDBAdapter::execQuery(sql);
    return q.next() ? q.value(0) : QVariant();
}

// First column of every row, in query order. A NULL arrives as an empty string, so queries that
// must tell the two apart wrap the column in ifnull().
QStringList column(const QString &sql)
{
    QStringList values;
    QSqlQuery q = ZemvoDBAdapter::execQuery(sql);
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// Names are lower-cased because SQLite ignores case in column names, and kept as a set because an
// added column stands last in an upgraded table, wherever a new table has it.
QSet<QString> columnsOf(const QString &table)
{
    QSet<QString> names;
    {
        QSqlQuery q = ZemvoDBAdapter::execQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (q.next())
            names << q.value(1).toString().toLower();
    }
    return names;
}

const QStringList allTables{
    "Zemvo_Account", "Zemvo_Convo", "Zemvo_Message", "Zemvo_App", "Zemvo_User", "Zemvo_ConvoUser",
    "Zemvo_RoomMaster", "Zemvo_SyncMsgEvents", "Zemvo_FileVault", "Zemvo_KeyPair", "Zemvo_Error",
    "Zemvo_Thumbnail", "Zemvo_Tombstone", "Zemvo_Files",
};

// A day well after the epoch, for the maintenance passes.
constexpr qint64 kNow = 1800000000;

} // namespace

class TestZemvoDBUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void upgradesWithoutLosingRows_data();
    void upgradesWithoutLosingRows();
    void oldFlagsMoveToTheirNewColumns();
    void oldRowsKeepTheirWholeTimes();
    void currentStoreIsLeftAlone();
    void orphanMessagesAreKeptLinksRemoved();
    void maintenanceRunsWhenDue();
    void vacuumOnlyPastTheFreePageThreshold_data();
    void vacuumOnlyPastTheFreePageThreshold();
    void failedCascadeRebuildIsRetried();
    void rebuildTable_data();
    void rebuildTable();

private:
    void writeFixture(const QString &fixture, const QString &extraSql = QString());
    QMap<QString, int> countsByCli();
    QTemporaryDir m_dir;
    // The one store path that every test uses, both through the adapter and through the command
    // line.
    QString m_file;
    // Table name to lower-case column names, filled once from a new store and only read
    // afterwards.
    QMap<QString, QSet<QString>> m_currentColumns;
};

// The store opened here stays open when this returns; init() closes and deletes it before the
// first test.
void TestZemvoDBUpgrade::initTestCase()
{
    LogCapture::instance().install();
    QVERIFY(m_dir.isValid());
    useDataDirectory(m_dir.path());
    m_file = m_dir.filePath(ZemvoDBAdapter::getDatabaseName());
    // The columns of a store made today, to compare upgraded files with.
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    for (const QString &table : allTables)
        m_currentColumns.insert(table, columnsOf(table));
    // Guards the reference itself: an empty set would make every later check for missing columns
    // pass. The number has to follow the schema when Zemvo_User gains or loses a column.
    QCOMPARE(m_currentColumns.value("Zemvo_User").size(), 40);
}

// The log is cleared after the cleanup, so that lines logged while closing the previous store are
// not counted in the test.
void TestZemvoDBUpgrade::init()
{
    cleanup();
    LogCapture::instance().clear();
}

// The -wal and -shm files go as well, because SQLite could take a left-over log for part of the
// next file made under the same name. Closing comes first, while nothing has been removed under an
// open connection.
void TestZemvoDBUpgrade::cleanup()
{
    ZemvoDBAdapter::closeDatabase();
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(m_file + suffix);
}

// Runs the fixture and then extraSql in one sqlcipher session, with the key that the tests later
// open the store with. The store must be closed and its file gone, as after init(). Anything on
// the error output counts as a failure, even with exit code 0.
void TestZemvoDBUpgrade::writeFixture(const QString &fixture, const QString &extraSql)
{
    const CliResult made = runCli(QStringLiteral("sqlcipher"), m_file,
                                  QStringLiteral(".read %1\n%2").arg(fixturePath(fixture), extraSql), keyHex);
    QVERIFY2(made.exitCode == 0 && made.err.isEmpty(), qPrintable(made.err));
}

// Row count of each table the file has now, read without the adapter so that the layout stays as
// it was written. One sqlcipher run lists the tables and one more run counts each of them.
QMap<QString, int> TestZemvoDBUpgrade::countsByCli()
{
    QMap<QString, int> counts;
    const CliResult tables = runCli(QStringLiteral("sqlcipher"), m_file,
                                    QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table';"), keyHex);
    for (const QString &table : tables.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const CliResult n = runCli(QStringLiteral("sqlcipher"), m_file,
                                   QStringLiteral("SELECT COUNT(*) FROM %1;").arg(table), keyHex);
        counts.insert(table, n.out.trimmed().toInt());
    }
    return counts;
}

void TestZemvoDBUpgrade::upgradesWithoutLosingRows_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("events"); // T: started, F: ended
    // Only the file that lacks just vGroupID expects a start before the end; the other two expect
    // the end alone.
    QTest::newRow("oldest layout") << "oldest.sql" << "F";
    QTest::newRow("lacks only vGroupID") << "lacks-vgroupid.sql" << "TF";
    QTest::newRow("lacks refreshKey and vGroupID") << "lacks-refreshkey-vgroupid.sql" << "F";
}

void TestZemvoDBUpgrade::upgradesWithoutLosingRows()
{
    QFETCH(QString, fixture);
    QFETCH(QString, events);
    writeFixture(fixture);
    const QMap<QString, int> before = countsByCli();
    // Without messages in the fixture the comparisons below would prove nothing about them.
    QVERIFY(before.value("Zemvo_Message") > 0);

    RecordingSink sink;
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), &sink));
    QCOMPARE(sink.events, events);

    // Goes by the tables of the old file, so tables that the upgrade creates are not compared
    // here.
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(it.key())).toInt(), it.value());
    for (const QString &table : allTables) {
        // The difference is taken one way only: an upgraded table may keep old columns, but must
        // have every column of a new store. A table that is absent altogether gives an empty set
        // and so reports all its columns as missing.
        const QSet<QString> missing = m_currentColumns.value(table) - columnsOf(table);
        QVERIFY2(missing.isEmpty(), qPrintable(table + QStringLiteral(" lacks ") + QStringList(missing.values()).join(',')));
    }
    // Each message repeats its conversation's vGroupID.
    QCOMPARE(scalar("SELECT COUNT(*) FROM Zemvo_Message m JOIN Zemvo_Convo c ON m.convo = c._id "
                    "WHERE m.vGroupID = c.vGroupID").toInt(),
             before.value("Zemvo_Message"));
    // Members, moderators, sync events and vault rows follow their conversation.
    for (const QString &table : QStringList{"Zemvo_ConvoUser", "Zemvo_RoomMaster", "Zemvo_SyncMsgEvents", "Zemvo_FileVault"}) {
        // In foreign_key_list, column 2 is the referenced table and column 6 the ON DELETE action.
        // Comparing with a list of one also catches a missing or doubled key to Zemvo_Convo.
        QStringList actions;
        QSqlQuery keys = ZemvoDBAdapter::execQuery(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(table));
        while (keys.next()) {
            if (keys.value(2).toString() == QLatin1String("Zemvo_Convo"))
                actions << keys.value(6).toString();
        }
        QCOMPARE(actions, QStringList{QStringLiteral("CASCADE")});
    }
    QCOMPARE(LogCapture::instance().count(QStringLiteral("MIGRATION: Failed")), 0);

    // A second sign-in finds nothing to do.
    ZemvoDBAdapter::closeDatabase();
    // A fresh sink, so the events of the first opening cannot hide a second upgrade.
    RecordingSink again;
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), &again));
    QCOMPARE(again.events, QString());
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(it.key())).toInt(), it.value());
}

void TestZemvoDBUpgrade::oldFlagsMoveToTheirNewColumns()
{
    writeFixture(QStringLiteral("oldest.sql"));
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    // Each row reads as id, new column, old column: "1:1:null" means that the flag now stands in
    // isConvoStarred and isStarred was emptied. The ifnull() is needed because joining a NULL with
    // || makes the whole text NULL.
    QCOMPARE(column("SELECT _id || ':' || isConvoStarred || ':' || ifnull(isStarred, 'null') FROM Zemvo_Convo ORDER BY _id"),
             QStringList({"1:1:null", "2:0:null"}));
    QCOMPARE(column("SELECT _id || ':' || isMsgStarred || ':' || ifnull(isStarred, 'null') FROM Zemvo_Message WHERE _id < 5 ORDER BY _id"),
             QStringList({"1:1:null", "2:0:null", "3:1:null", "4:0:null"}));
    // File names come out of the stored bodies, without direction overrides.
    QCOMPARE(column("SELECT _id || ':' || ifnull(msgFileName, 'null') FROM Zemvo_Message WHERE type = '6000' ORDER BY _id"),
             QStringList({"3:null", "5:reportfdp.exe", "6:null", "7:null"}));
    // The guids do not depend on a file name having been found: the four rows of type 6000 give
    // one name but two guids.
    QStringList guids;
    QVERIFY(ZemvoDBAdapter::getFileGuidsFromStoredMsgData(&guids));
    QCOMPARE(guids, QStringList({"guid-5", "guid-6"}));
    QCOMPARE(column("SELECT _id || ':' || isInactive || ':' || ifnull(isHidden, 'null') FROM Zemvo_User ORDER BY _id"),
             QStringList({"1:0:null", "2:1:null", "3:1:null"}));
    // Columns added with defaults read their default in old rows.
    QCOMPARE(column("SELECT nextClientMSN || ':' || lastMsgId FROM Zemvo_Account"), QStringList{"1:41"});
    QCOMPARE(column("SELECT COUNT(*) FROM Zemvo_ConvoUser WHERE userSigningKey IS NULL"), QStringList{"4"});
    // Exactly one line each: the rebuilds ran, and none ran twice during one opening.
    QCOMPARE(LogCapture::instance().count(QStringLiteral("MIGRATION: ConvoUser Table migrated.")), 1);
    QCOMPARE(LogCapture::instance().count(QStringLiteral("MIGRATION: FileVault Table migrated.")), 1);
    QCOMPARE(LogCapture::instance().count(QStringLiteral("table created for the first time so need to migrate")), 1);
    // The member index survives the rebuild of its table.
    QCOMPARE(column("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Zemvo_ConvoUser' AND sql IS NOT NULL"),
             QStringList{"Zemvo_ConvoUser_convo_user_Index"});
    // An underscore in LIKE matches any character, so it is escaped to look for real names such as
    // _Zemvo_FileVault_old, the tables set aside during a rebuild.
    QVERIFY(!scalar("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '\\_%\\_old' ESCAPE '\\'").toBool());
}

// Rows of an old layout whose times lie past 2038 (2100-01-01) keep them
// whole through the upgrade and load into the message row unchanged; the
// account gains the newest-restored backup columns at 0 (none restored).
void TestZemvoDBUpgrade::oldRowsKeepTheirWholeTimes()
{
    // Cut to 32 bits, 4102444800 would become 4102444800 - 4294967296 = -192522496, so any narrow
    // step on the way shows up in the comparisons below.
    writeFixture(QStringLiteral("oldest.sql"),
                 QStringLiteral("INSERT INTO Zemvo_Message (_id, msgID, class, timestamp, usec, type, convo, "
                                "destructTime, readTimestamp, ttl) VALUES (20, 'm-2100', 1, 4102444800, 7, '1000', 1, "
                                "4102448400, 4102444900, 3600);"));
    const QMap<QString, int> before = countsByCli();
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    QCOMPARE(scalar("SELECT COUNT(*) FROM Zemvo_Message").toInt(), before.value("Zemvo_Message"));
    QCOMPARE(column("SELECT restoredContactBackup || ':' || restoredConvoBackup FROM Zemvo_Account"),
             QStringList{"0:0"});

    MessageTest::Convo convo(1, QStringLiteral("group-one")); // the fixture's row
    QSqlQuery q = ZemvoDBAdapter::execQuery(QStringLiteral("SELECT * FROM Zemvo_Message WHERE _id = 20"));
    QVERIFY(q.next());
    // The positions come from this very result, since SELECT * returns the columns in the order of
    // the upgraded table.
    const MessageColumnIndexes columns(q.record());
    ZemvoCore::ZemvoInbox row(q, columns, &convo);
    QCOMPARE(row.timestamp, qint64(4102444800));
    QCOMPARE(row.readTimestamp, qint64(4102444900));
    QCOMPARE(row.destructTime, qint64(4102448400));
    // The stored destructTime decides. Working it out from the read time and ttl would give
    // 4102444900 + 3600 = 4102448500, which is 100 more than expected here.
    QCOMPARE(row.getCleanupTime(), qint64(4102448400));
}

// The first opening creates the store and the second finds it current. Clearing the log in between
// leaves only the lines of the second opening to count.
void TestZemvoDBUpgrade::currentStoreIsLeftAlone()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    ZemvoDBAdapter::closeDatabase();
    LogCapture::instance().clear();
    RecordingSink sink;
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), &sink));
    QCOMPARE(sink.events, QString());
    QCOMPARE(LogCapture::instance().count(QStringLiteral("DATABASE QUERY: failed")), 0);
    QCOMPARE(LogCapture::instance().count(QStringLiteral("Deleted Orphan")), 0);
}

// Message 9 names an app and the extra member row names a user that do not exist. SQLite enforces
// foreign keys only on connections that turn them on, which lets the fixture session write such
// rows. The check treats them differently: the message stays and is logged, while the link row is
// deleted.
void TestZemvoDBUpgrade::orphanMessagesAreKeptLinksRemoved()
{
    writeFixture(QStringLiteral("oldest.sql"),
                 QStringLiteral("INSERT INTO Zemvo_Message (_id, convo, appSender) VALUES (9, 1, 77);"
                                "INSERT INTO Zemvo_ConvoUser (user, convo) VALUES (99, 1);"));
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    // Opening the store does not run the check: the worker does after sign-in.
    QCOMPARE(LogCapture::instance().count(QStringLiteral("FOREIGN KEY CHECK: performing")), 0);
    QVERIFY(ZemvoDBAdapter::runMaintenance(kNow));
    QCOMPARE(column("SELECT _id FROM Zemvo_Message ORDER BY _id"),
             QStringList({"1", "2", "3", "4", "5", "6", "7", "9"}));
    QCOMPARE(column("SELECT user FROM Zemvo_ConvoUser WHERE user = 99"), QStringList());
    QCOMPARE(LogCapture::instance().count(QStringLiteral("\tKept Orphan Message (Zemvo_Message:9) Parent = Zemvo_App")), 1);
    QCOMPARE(LogCapture::instance().count(QStringLiteral("Deleted Orphan (Zemvo_ConvoUser:")), 1);
    QCOMPARE(LogCapture::instance().count(QStringLiteral("FOREIGN KEY CHECK: Orphan messages kept = 1")), 1);
    QCOMPARE(LogCapture::instance().count(QStringLiteral("FOREIGN KEY CHECK: Validation succeeded.")), 1);
    // The kept message can still be changed.
    QVERIFY(!ZemvoDBAdapter::execQuery("UPDATE Zemvo_Message SET isMsgStarred = 1 WHERE _id = 9").lastError().isValid());
}

// runMaintenance() returns whether the pass did any work, and the time is passed in, so the test
// moves through days without waiting. The count of log lines grows over the whole test, from 1 to
// 3.
void TestZemvoDBUpgrade::maintenanceRunsWhenDue()
{
    const QString checkRan = QStringLiteral("FOREIGN KEY CHECK: performing");
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    QVERIFY(ZemvoDBAdapter::runMaintenance(kNow)); // a new store was never checked
    QCOMPARE(LogCapture::instance().count(checkRan), 1);
    // Neither a new sign-in nor a pass within the interval checks again.
    ZemvoDBAdapter::closeDatabase();
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    const qint64 day = 86400;
    QVERIFY(!ZemvoDBAdapter::runMaintenance(kNow + day));
    // The limit is inclusive: one day short of the interval is refused, and exactly the interval
    // after the last check runs. The refused passes in between do not start the interval anew.
    QVERIFY(!ZemvoDBAdapter::runMaintenance(kNow + (ZemvoDBUpgrade::checkIntervalDays - 1) * day));
    QCOMPARE(LogCapture::instance().count(checkRan), 1);
    QVERIFY(ZemvoDBAdapter::runMaintenance(kNow + ZemvoDBUpgrade::checkIntervalDays * day));
    QCOMPARE(LogCapture::instance().count(checkRan), 2);
    // An upgrade makes it due at once.
    ZemvoDBAdapter::closeDatabase();
    // Called directly instead of init(), because init() would also clear the log and with it the
    // two checks counted so far.
    cleanup();
    writeFixture(QStringLiteral("lacks-vgroupid.sql"));
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    // The same moment as the last check, so only the upgrade can have made this pass due. The
    // repeated call must then be refused, which shows that the pass recorded itself.
    QVERIFY(ZemvoDBAdapter::runMaintenance(kNow + ZemvoDBUpgrade::checkIntervalDays * day));
    QVERIFY(!ZemvoDBAdapter::runMaintenance(kNow + ZemvoDBUpgrade::checkIntervalDays * day));
    QCOMPARE(LogCapture::instance().count(checkRan), 3);
    QCOMPARE(LogCapture::instance().count(QStringLiteral("VACUUM")), 0);
}

// Both a share and a number of free pages must be reached: 1800 of 2000 rows is 90 percent and
// many pages, 100 of 2000 is only 5 percent, and 18 of 20 is again 90 percent but too few pages.
void TestZemvoDBUpgrade::vacuumOnlyPastTheFreePageThreshold_data()
{
    QTest::addColumn<int>("rows");    // 4 KiB rows written
    QTest::addColumn<int>("deleted"); // rows deleted again
    QTest::addColumn<bool>("vacuumed");
    QTest::newRow("most pages free") << 2000 << 1800 << true;
    QTest::newRow("few pages free") << 2000 << 100 << false;
    QTest::newRow("large share but few pages") << 20 << 18 << false;
}

void TestZemvoDBUpgrade::vacuumOnlyPastTheFreePageThreshold()
{
    QFETCH(int, rows);
    QFETCH(int, deleted);
    QFETCH(bool, vacuumed);
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    // A new store is always due for its check, which alone makes the result true. With that done,
    // a later true at the same time can only come from the vacuum.
    QVERIFY(ZemvoDBAdapter::runMaintenance(kNow)); // the first check, out of the way
    // hex() turns the 2048 random bytes into 4096 characters, wide enough for deleted rows to
    // leave whole pages on the free list.
    QVERIFY(!ZemvoDBAdapter::execQuery(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO Zemvo_Tombstone (vgroupId) SELECT hex(randomblob(2048)) FROM n").arg(rows))
                 .lastError().isValid());
    QVERIFY(!ZemvoDBAdapter::execQuery(
                 QStringLiteral("DELETE FROM Zemvo_Tombstone WHERE rowid IN (SELECT rowid FROM Zemvo_Tombstone LIMIT %1)")
                     .arg(deleted))
                 .lastError().isValid());
    const int freeBefore = scalar("PRAGMA freelist_count").toInt();
    QVERIFY(freeBefore > 0);
    // Holds only for the third data row: 18 * 4 = 72 is more than 20, while 100 * 4 = 400 is not
    // more than 2000. It makes sure that this row is refused for its page count and not for its
    // share.
    if (!vacuumed && deleted * 4 > rows) // a large share: the row must stay below the page floor
        QVERIFY2(freeBefore < ZemvoDBUpgrade::minFreePages, qPrintable(QString::number(freeBefore)));
    QCOMPARE(ZemvoDBAdapter::runMaintenance(kNow), vacuumed);
    // Checked in both directions: a vacuum must empty the free list, and a refused one must leave
    // it as it was found, not empty.
    QCOMPARE(scalar("PRAGMA freelist_count").toInt() == 0, vacuumed);
    // The rows left must survive either way: 200, 1900 and 2 for the three data rows.
    QCOMPARE(scalar("SELECT COUNT(*) FROM Zemvo_Tombstone").toInt(), rows - deleted);
}

void TestZemvoDBUpgrade::failedCascadeRebuildIsRetried()
{
    // A table in the way of the vault's rebuild makes it roll back.
    writeFixture(QStringLiteral("oldest.sql"), QStringLiteral("CREATE TABLE _Zemvo_FileVault_old (x);"));
    // A failed rebuild does not keep the store from opening. The flag in Zemvo_Account stays 0,
    // and that is what makes the next opening try again.
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    QCOMPARE(LogCapture::instance().count(QStringLiteral("MIGRATION: Failed, FileVault Table not migrated.")), 1);
    QCOMPARE(column("SELECT migrationDoneOnDeleteCascade FROM Zemvo_Account"), QStringList{"0"});
    // Removes the obstacle through the open store, so the retry differs from the first attempt in
    // nothing else.
    QVERIFY(!ZemvoDBAdapter::execQuery("DROP TABLE _Zemvo_FileVault_old").lastError().isValid());
    ZemvoDBAdapter::closeDatabase();
    LogCapture::instance().clear();
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    QCOMPARE(LogCapture::instance().count(QStringLiteral("MIGRATION: FileVault Table migrated.")), 1);
    QCOMPARE(column("SELECT migrationDoneOnDeleteCascade FROM Zemvo_Account"), QStringList{"1"});
    QStringList actions;
    {
        QSqlQuery keys = ZemvoDBAdapter::execQuery(QStringLiteral("PRAGMA foreign_key_list(Zemvo_FileVault)"));
        while (keys.next())
            actions << keys.value(6).toString();
    }
    QCOMPARE(actions, QStringList{QStringLiteral("CASCADE")});
    // Once done, a sign-in leaves the tables alone.
    ZemvoDBAdapter::closeDatabase();
    LogCapture::instance().clear();
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    QCOMPARE(LogCapture::instance().count(QStringLiteral("MIGRATION:")), 0);
}

// A copyClause is the middle of an INSERT: target columns and a SELECT list without FROM, since
// rebuildTable() supplies the tables. The three failing rows break at different steps: reading a
// column that does not exist, creating the table from an unclosed statement, and copying user 1
// twice into a UNIQUE column.
void TestZemvoDBUpgrade::rebuildTable_data()
{
    QTest::addColumn<QString>("createStatement");
    QTest::addColumn<QString>("copyClause");
    QTest::addColumn<bool>("committed");
    const QString current = ZemvoDBSchema::createTableStatement(ZemvoDBNames::Zemvo_ConvoUser);
    QTest::newRow("copies every row") << current << "(user, convo, userSigningKey) SELECT user, convo, userSigningKey"
                                      << true;
    QTest::newRow("copy names a missing column") << current << "(user, convo) SELECT user, nosuch" << false;
    QTest::newRow("create statement fails") << "CREATE TABLE Zemvo_ConvoUser (" << "(user) SELECT user" << false;
    QTest::newRow("copied rows break a rule") << "CREATE TABLE Zemvo_ConvoUser (user INTEGER UNIQUE, convo INTEGER, userSigningKey BLOB)"
                                              << "(user, convo) SELECT user, convo" << false;
}

void TestZemvoDBUpgrade::rebuildTable()
{
    QFETCH(QString, createStatement);
    QFETCH(QString, copyClause);
    QFETCH(bool, committed);
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    // Users and conversations go in before the links, because foreign keys are enforced on this
    // connection. User 1 is in two conversations, which the UNIQUE case needs, and one key is NULL
    // to show that it stays so.
    for (const QString &sql : QStringList{"INSERT INTO Zemvo_User (_id, userIDHash) VALUES (1, 'h1'), (2, 'h2')",
                               "INSERT INTO Zemvo_Convo (_id, vGroupID) VALUES (1, 'g1'), (2, 'g2')",
                               "INSERT INTO Zemvo_ConvoUser (user, convo, userSigningKey) VALUES (1, 1, x'01'), (1, 2, x'02'), (2, 2, NULL)"})
        QVERIFY(ZemvoDBAdapter::execQuery(sql).lastError().type() == QSqlError::NoError);
    // Gives "1:1:01", "1:2:02" and "2:2:". Sorting by rowid makes the order comparable before and
    // after.
    const QStringList rows = column("SELECT user || ':' || convo || ':' || ifnull(hex(userSigningKey), '') FROM Zemvo_ConvoUser ORDER BY rowid");

    // The checks that follow are the same for both outcomes: after a commit or a rollback the rows
    // are unchanged, no set-aside table remains, foreign keys are on and the index exists.
    QCOMPARE(ZemvoDBAdapter::rebuildTable(ZemvoDBAdapter::getDatabase(), ZemvoDBNames::Zemvo_ConvoUser,
                                          createStatement, copyClause),
             committed);
    QCOMPARE(column("SELECT user || ':' || convo || ':' || ifnull(hex(userSigningKey), '') FROM Zemvo_ConvoUser ORDER BY rowid"), rows);
    QVERIFY(!scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = '_Zemvo_ConvoUser_old'").toBool());
    // Read after the call because the setting belongs to the connection and is not undone by a
    // rollback; left off, it would silently stop enforcement for later statements.
    QCOMPARE(scalar("PRAGMA foreign_keys").toInt(), 1);
    QCOMPARE(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Zemvo_ConvoUser_convo_user_Index'").toInt(), 1);
    // The table still enforces its rules.
    QVERIFY(ZemvoDBAdapter::execQuery("INSERT INTO Zemvo_ConvoUser (user, convo) VALUES (9, 9)").lastError().isValid());
}

QTEST_GUILESS_MAIN(TestZemvoDBUpgrade)
#include "tst_zemvodbupgrade.moc"
