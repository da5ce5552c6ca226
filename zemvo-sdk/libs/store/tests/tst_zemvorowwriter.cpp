// The row writer over a real SQLCipher store: statements kept per connection
// and dropped when it closes, its own transaction versus a caller's, and
// failures that leave nothing behind.
#include "StoreTestSupport.h"

#include "QSQLCipherDriver.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoRowWriter.h"

#include <QSqlQuery>
#include <QSqlResult>
#include <QThread>
#include <QtTest>

namespace {

// Checks the row writer by inserting into a one-column table of a real store that is created anew
// for every test. The tests go through short helpers: one writes a value with a writer of its own,
// one reads all values back in order, and two look beneath the writer at the prepared statement's
// handle and the connection's transaction state. Together they cover reuse of statements, single
// writes, batches, transactions opened by the caller, and failures. The expected row IDs and
// duplicate errors depend on the fresh table and its UNIQUE column.
const QString insertText = ZemvoRowWriter::insertStatement(QStringLiteral("t"), {QStringLiteral("v")});

// Returns the native handle of the prepared statement, or null if preparing failed. Equal pointers
// mean that the same statement was handed out again; the pointer is only compared.
void *statementHandle(const QString &sql)
{
    bool prepared = false;
    QSqlQuery query = ZemvoDBAdapter::preparedStatement(sql, &prepared);
    return prepared ? query.result()->handle().value<void *>() : nullptr;
}

// Calls write() without begin(), so a single insert is complete on return unless the caller
// already has a transaction open.
bool insert(const QString &value)
{
    ZemvoRowWriter writer(insertText, "TEST INSERT");
    writer.bind(QStringLiteral("v"), value);
    return writer.write();
}

QStringList storedValues()
{
    QStringList values;
    // Sorting by id gives the order of insertion.
    QSqlQuery query = ZemvoDBAdapter::execQuery(QStringLiteral("SELECT v FROM t ORDER BY id"));
    while (query.next())
        values << query.value(0).toString();
    return values;
}

// Asks the driver rather than a writer, so it sees a transaction no matter who opened it. It is
// false too when the driver is of another type.
bool connectionInTransaction()
{
    auto *driver = qobject_cast<QSQLCipherDriver *>(ZemvoDBAdapter::getDatabase().driver());
    return driver && driver->inTransaction();
}

} // namespace

class TestZemvoRowWriter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statementTextsAreBuiltFromColumns();
    void statementIsPreparedOncePerConnection();
    void reopenedStoreGetsFreshStatements();
    void singleWriteReportsIdAndRows();
    void failedWriteLeavesNoTransactionOpen();
    void batchCommitsOrRollsBackWhole_data();
    void batchCommitsOrRollsBackWhole();
    void writeJoinsTheCallersTransaction();
    void unpreparableStatementWritesNothing();

private:
    // Shared by all tests; init and cleanup create and remove the database file inside it.
    QTemporaryDir m_dir;
};

void TestZemvoRowWriter::initTestCase()
{
    StoreTest::LogCapture::instance().install();
    QThread::currentThread()->setObjectName(QStringLiteral("main"));
    QVERIFY(m_dir.isValid());
    StoreTest::useDataDirectory(m_dir.path());
}

void TestZemvoRowWriter::init()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(StoreTest::secret(StoreTest::keyHex), nullptr));
    // UNIQUE is what makes a repeated value fail, and the new table numbers its rows from 1.
    QVERIFY(ZemvoDBAdapter::execQuery(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT UNIQUE NOT NULL)"))
                .isActive());
}

void TestZemvoRowWriter::cleanup()
{
    // The path is fetched while the store is still open. The -wal and -shm files go along with the
    // main file, so that the next init starts empty and its CREATE TABLE does not meet an existing
    // table.
    const QString file = ZemvoDBAdapter::databaseFilePath();
    ZemvoDBAdapter::closeDatabase();
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
}

void TestZemvoRowWriter::statementTextsAreBuiltFromColumns()
{
    const QStringList columns{QStringLiteral("a"), QStringLiteral("b")};
    QCOMPARE(ZemvoRowWriter::insertStatement(QStringLiteral("t"), columns),
             QStringLiteral("INSERT INTO t (a, b) VALUES (:a, :b)"));
    QCOMPARE(ZemvoRowWriter::updateStatement(QStringLiteral("t"), columns, QStringLiteral("id")),
             QStringLiteral("UPDATE t SET a=:a, b=:b WHERE id=:id"));
}

void TestZemvoRowWriter::statementIsPreparedOncePerConnection()
{
    void *mine = statementHandle(insertText);
    QVERIFY(mine);
    QCOMPARE(statementHandle(insertText), mine);
    QVERIFY(insert(QStringLiteral("one")));
    // Writing must neither finalise nor replace the kept statement.
    QCOMPARE(statementHandle(insertText), mine);

    void *theirs = nullptr;
    bool written = false;
    // Results leave the thread through variables and are checked after wait(), since a failing
    // QVERIFY would only return from the lambda.
    QThread *other = QThread::create([&] {
        theirs = statementHandle(insertText);
        written = insert(QStringLiteral("two"));
        // Called inside the thread because a Qt database connection may be used only by the thread
        // that created it.
        ZemvoDBAdapter::closeThreadDatabase();
    });
    other->setObjectName(QStringLiteral("other"));
    other->start();
    QVERIFY(other->wait(30000));
    delete other;
    QVERIFY(theirs);
    // The first statement is still alive, so a different address really means a separate statement
    // for the second connection.
    QVERIFY(theirs != mine);
    QVERIFY(written);
    QCOMPARE(storedValues(), QStringList({"one", "two"}));
}

void TestZemvoRowWriter::reopenedStoreGetsFreshStatements()
{
    QVERIFY(insert(QStringLiteral("before")));
    ZemvoDBAdapter::closeDatabase();
    QVERIFY(ZemvoDBAdapter::initializeDB(StoreTest::secret(StoreTest::keyHex), nullptr));
    // The old statement was finalised with its connection; a kept copy would
    // fail here.
    QVERIFY(insert(QStringLiteral("after")));
    QCOMPARE(storedValues(), QStringList({"before", "after"}));
}

void TestZemvoRowWriter::singleWriteReportsIdAndRows()
{
    QVERIFY(insert(QStringLiteral("a")));
    ZemvoRowWriter update(ZemvoRowWriter::updateStatement(QStringLiteral("t"), {QStringLiteral("v")}, QStringLiteral("id")),
                          "TEST UPDATE");
    update.bind(QStringLiteral("v"), QStringLiteral("b"));
    update.bind(QStringLiteral("id"), 1);
    QVERIFY(update.write());
    QCOMPARE(update.rowsChanged(), 1);
    // A write that matches no row still succeeds; callers must look at rowsChanged() to tell. The
    // count belongs to the latest write and drops from 1 to 0.
    update.bind(QStringLiteral("id"), 42);
    QVERIFY(update.write()); // ran, but matched nothing
    QCOMPARE(update.rowsChanged(), 0);

    ZemvoRowWriter writer(insertText, "TEST INSERT");
    writer.bind(QStringLiteral("v"), QStringLiteral("c"));
    QVERIFY(writer.write());
    // The table held one row with id 1, so the next id is 2.
    QCOMPARE(writer.insertedId(), 2);
    QCOMPARE(writer.rowsChanged(), 1);
}

void TestZemvoRowWriter::failedWriteLeavesNoTransactionOpen()
{
    QVERIFY(insert(QStringLiteral("dup")));
    StoreTest::LogCapture::instance().clear();
    {
        ZemvoRowWriter writer(insertText, "TEST INSERT");
        writer.bind(QStringLiteral("v"), QStringLiteral("dup"));
        QVERIFY(!writer.write());
        QCOMPARE(writer.insertedId(), -1);
        QVERIFY(writer.lastError().contains(QLatin1String("UNIQUE")));
        // Checked while the writer still exists: write() itself must end its transaction on
        // failure, not leave that to the destructor.
        QVERIFY(!connectionInTransaction());
    }
    QCOMPARE(StoreTest::LogCapture::instance().count(QStringLiteral("TEST INSERT: NOT written")), 1);
    // The same kept statement must be usable again after the failure.
    QVERIFY(insert(QStringLiteral("next")));
    QCOMPARE(storedValues(), QStringList({"dup", "next"}));
}

void TestZemvoRowWriter::batchCommitsOrRollsBackWhole_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("commit");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("committed") << QStringList{"a", "b"} << true << QStringList{"a", "b"};
    // The second "a" breaks the UNIQUE rule, while the rows before and after it are still
    // committed.
    QTest::newRow("a failed row is skipped") << QStringList{"a", "a", "b"} << true << QStringList{"a", "b"};
    QTest::newRow("left uncommitted") << QStringList{"a", "b"} << false << QStringList{};
}

void TestZemvoRowWriter::batchCommitsOrRollsBackWhole()
{
    QFETCH(QStringList, values);
    QFETCH(bool, commit);
    QFETCH(QStringList, stored);
    {
        ZemvoRowWriter writer(insertText, "TEST BATCH");
        QVERIFY(writer.begin());
        for (const QString &value : values) {
            writer.bind(QStringLiteral("v"), value);
            // The result is ignored because one data row contains a write that must fail; the
            // stored values decide.
            writer.write();
        }
        // Holds after a failed row as well: inside a batch, a failure must not end the
        // transaction.
        QVERIFY(connectionInTransaction());
        if (commit)
            QVERIFY(writer.commit());
    }
    // The writer has gone out of scope here; without a commit its destructor must have rolled
    // back.
    QVERIFY(!connectionInTransaction());
    QCOMPARE(storedValues(), stored);
}

void TestZemvoRowWriter::writeJoinsTheCallersTransaction()
{
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    QVERIFY(db.transaction());
    QVERIFY(insert(QStringLiteral("joined")));
    {
        ZemvoRowWriter batch(insertText, "TEST BATCH");
        QVERIFY(batch.begin()); // joins
        batch.bind(QStringLiteral("v"), QStringLiteral("batched"));
        QVERIFY(batch.write());
        // Succeeds without committing anything, because the transaction belongs to the caller.
        QVERIFY(batch.commit());
    }
    QVERIFY(connectionInTransaction()); // no writer committed or ended it
    QCOMPARE(storedValues(), QStringList({"joined", "batched"}));
    // Undoes both the single insert and the batch, which proves that neither was committed on its
    // own.
    QVERIFY(db.rollback());
    QCOMPARE(storedValues(), QStringList());
}

void TestZemvoRowWriter::unpreparableStatementWritesNothing()
{
    StoreTest::LogCapture::instance().clear();
    ZemvoRowWriter writer(QStringLiteral("INSERT INTO missing (v) VALUES (:v)"), "TEST MISSING");
    QVERIFY(!writer.isReady());
    writer.bind(QStringLiteral("v"), QStringLiteral("x"));
    QVERIFY(!writer.write());
    // begin() must refuse too, or a transaction would be left open for a statement that cannot
    // run.
    QVERIFY(!writer.begin());
    // Exactly one line for the whole sequence: the later calls to write() and begin() must not
    // report the failure again.
    QCOMPARE(StoreTest::LogCapture::instance().count(QStringLiteral("TEST MISSING: can't prepare")), 1);
    QVERIFY(!connectionInTransaction());
}

QTEST_GUILESS_MAIN(TestZemvoRowWriter)
#include "tst_zemvorowwriter.moc"
