/*
 * Runs the SQLCipher driver through Qt's SQL classes against real encrypted files in a temporary
 * folder. For each test, and each data row, init() opens and keys a new main.db with a table t,
 * and cleanup() drops the connections and deletes that file, so row ids start at 1 again. The
 * tests then go through QSqlQuery, QSqlTableModel or the driver itself and compare what comes
 * back, including errors and the state after a close.
 */
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <QtTest>

#include "QSQLCipherDriver.h"

namespace {
const QString kDriver = QStringLiteral("QSQLCIPHER_ZEMVO");
const QByteArray kKey = QByteArrayLiteral("PRAGMA key = \"x'00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff'\"");
}

class TestQSQLCipherDriver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void registeredWithoutPluginFile();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void namedAndPositionalBinds();
    void transactions();
    void errorsCarryEngineCodes_data();
    void errorsCarryEngineCodes();
    void refusesSecondStatement();
    void seeksBackwardsOverReads();
    void tableModelWritesAndReads();
    void secretStatementIsWiped();
    void closeUnderLiveQuery();

private:
    QSqlDatabase openKeyed(const QString &name);
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
};

// Opens a named connection on its own file and keys it before any other statement, since SQLCipher
// needs the key before it first touches the database pages. If opening fails, the closed
// connection is returned and the caller sees it through isOpen(). A refused key shows as a
// warning, while the connection stays open.
QSqlDatabase TestQSQLCipherDriver::openKeyed(const QString &name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, name);
    db.setDatabaseName(m_dir.filePath(name + QStringLiteral(".db")));
    if (!db.open())
        return db;
    // execSecretStatement() overwrites its argument, so it gets a variable of its own and kKey
    // keeps its text for the next connection.
    QByteArray key = kKey;
    auto *driver = static_cast<QSQLCipherDriver *>(db.driver());
    if (!driver->execSecretStatement(key))
        qWarning() << "key failed" << driver->lastError().text();
    return db;
}

void TestQSQLCipherDriver::init()
{
    QVERIFY(m_dir.isValid());
    m_db = openKeyed(QStringLiteral("main"));
    QVERIFY2(m_db.isOpen(), qPrintable(m_db.lastError().text()));
    QSqlQuery q(m_db);
    // One column per kind of value. As INTEGER PRIMARY KEY, _id is the engine's row id and is
    // assigned when an insert leaves it out; UNIQUE on u gives the error test a constraint to
    // break.
    QVERIFY2(q.exec(QStringLiteral("CREATE TABLE t (_id INTEGER PRIMARY KEY, i INTEGER, d DOUBLE, s TEXT, b BLOB, "
                                   "u TEXT UNIQUE)")),
             qPrintable(q.lastError().text()));
}

void TestQSQLCipherDriver::cleanup()
{
    m_db.close();
    // Drops the handle held by the fixture first, because Qt warns about a connection that is
    // still in use when removeDatabase() is called. The loop then also removes connections a test
    // added, such as "other".
    m_db = QSqlDatabase();
    const QStringList names = QSqlDatabase::connectionNames();
    for (const QString &name : names)
        QSqlDatabase::removeDatabase(name);
    QFile::remove(m_dir.filePath(QStringLiteral("main.db")));
}

void TestQSQLCipherDriver::registeredWithoutPluginFile()
{
    // Nothing in this program names the import: static initialisation alone
    // registered the driver.
    QVERIFY(QSqlDatabase::isDriverAvailable(kDriver));
    QVERIFY(m_db.driver()->hasFeature(QSqlDriver::PreparedQueries));
    QVERIFY(m_db.driver()->hasFeature(QSqlDriver::LastInsertId));
    // Qt's own SQLite driver carries a second copy of the engine symbols;
    // it must never be mapped into this process.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    // The process map lists every loaded library by path, so a plugin that was loaded at any point
    // and is still mapped shows up here.
    QVERIFY(!maps.readAll().contains("libqsqlite"));
}

void TestQSQLCipherDriver::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    // The magnitude is 2^53 + 1, which a double cannot hold: a detour through floating point would
    // come back ending in 992 instead of 993.
    QTest::newRow("int64") << "i" << QVariant(qint64(-9007199254740993LL)) << QVariant(qint64(-9007199254740993LL));
    // SQLite has no boolean type, so true is expected back as the integer 1.
    QTest::newRow("bool") << "i" << QVariant(true) << QVariant(qint64(1));
    QTest::newRow("double") << "d" << QVariant(2.5e-300) << QVariant(2.5e-300);
    // The text covers two-byte characters, one outside the 16-bit range (a surrogate pair in
    // QString) and an invisible direction mark.
    QTest::newRow("unicode text") << "s" << QVariant(QStringLiteral("Gr\u00fc\u00dfe \U0001F600 \u202e"))
                                  << QVariant(QStringLiteral("Gr\u00fc\u00dfe \U0001F600 \u202e"));
    // The length is given explicitly because the data starts with a zero byte; code that treated
    // it as a C string would see nothing.
    QTest::newRow("blob with zero bytes") << "b" << QVariant(QByteArray("\0\x01\xff\0z", 5))
                                          << QVariant(QByteArray("\0\x01\xff\0z", 5));
    QTest::newRow("empty blob") << "b" << QVariant(QByteArray("")) << QVariant(QByteArray(""));
    // A typed null goes in. The invalid expected value makes valuesRoundTrip() check isNull()
    // instead of comparing.
    QTest::newRow("null") << "s" << QVariant(QVariant::String) << QVariant();
}

void TestQSQLCipherDriver::valuesRoundTrip()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    QSqlQuery insert(m_db);
    // Column names cannot be bound as parameters, so the name is put into the SQL text and the
    // value alone is bound.
    QVERIFY(insert.prepare(QStringLiteral("INSERT INTO t (%1) VALUES (?)").arg(column)));
    insert.addBindValue(value);
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    const QVariant id = insert.lastInsertId();
    // The first row of a new table gets id 1, and init() has just created the table for this data
    // row.
    QCOMPARE(id.toLongLong(), 1LL);
    QCOMPARE(insert.numRowsAffected(), 1);

    QSqlQuery select(m_db);
    QVERIFY(select.prepare(QStringLiteral("SELECT %1 FROM t WHERE _id = ?").arg(column)));
    select.addBindValue(id);
    QVERIFY(select.exec());
    QVERIFY(select.next());
    if (!expected.isValid()) {
        QVERIFY(select.isNull(0));
    } else {
        QCOMPARE(select.value(0), expected);
    }
    QVERIFY(!select.next());
}

void TestQSQLCipherDriver::namedAndPositionalBinds()
{
    QSqlQuery q(m_db);
    // The name :s stands twice, so one bindValue() has to fill both s and u. The names are also
    // bound in another order than they appear.
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO t (i, s, u) VALUES (:i, :s, :s)")));
    q.bindValue(QStringLiteral(":s"), QStringLiteral("it's \"quoted\""));
    q.bindValue(QStringLiteral(":i"), 7);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // A value containing SQL stays a value.
    q.bindValue(QStringLiteral(":s"), QStringLiteral("x'); DROP TABLE t; --"));
    // Binding again and calling exec() reuses the prepared statement. The two texts must differ,
    // as u is UNIQUE.
    q.bindValue(QStringLiteral(":i"), 8);
    QVERIFY(q.exec());

    QSqlQuery read(m_db);
    QVERIFY(read.prepare(QStringLiteral("SELECT i, s, u FROM t WHERE s = ? ORDER BY i")));
    read.addBindValue(QStringLiteral("x'); DROP TABLE t; --"));
    QVERIFY(read.exec());
    QVERIFY(read.next());
    QCOMPARE(read.value(0).toInt(), 8);
    QCOMPARE(read.value(2).toString(), read.value(1).toString());
    QCOMPARE(read.record().fieldName(1), QStringLiteral("s"));

    QSqlQuery tooFew(m_db);
    QVERIFY(tooFew.prepare(QStringLiteral("SELECT * FROM t WHERE i = ? AND s = ?")));
    tooFew.addBindValue(1);
    // Two placeholders with one value must fail, not run with the second one silently taken as
    // NULL.
    QVERIFY(!tooFew.exec());
}

void TestQSQLCipherDriver::transactions()
{
    QVERIFY(m_db.transaction());
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("INSERT INTO t (i) VALUES (1)")));
    QVERIFY(m_db.rollback());
    QVERIFY(m_db.transaction());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO t (i) VALUES (2)")));
    QVERIFY(m_db.commit());
    QVERIFY(q.exec(QStringLiteral("SELECT group_concat(i) FROM t")));
    QVERIFY(q.next());
    // Had the rollback not worked, the list would hold 1 as well; had the commit not worked, it
    // would be empty.
    QCOMPARE(q.value(0).toString(), QStringLiteral("2"));
    QVERIFY(!m_db.commit()); // no transaction open
    QVERIFY(m_db.lastError().isValid());
}

void TestQSQLCipherDriver::errorsCarryEngineCodes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("syntax") << "SELEKT 1" << "1" << "syntax error";
    QTest::newRow("missing column") << "SELECT nope FROM t" << "1" << "no such column";
    // 19 is SQLite's primary code for a constraint violation. The extended code for a unique index
    // is 2067, whose low byte is 19, so this row pins the primary form.
    QTest::newRow("unique") << "INSERT INTO t (u) VALUES ('dup')" << "19" << "UNIQUE";
}

void TestQSQLCipherDriver::errorsCarryEngineCodes()
{
    QFETCH(QString, sql);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QSqlQuery q(m_db);
    // Puts the value in place that the "unique" row collides with; the other rows fail before any
    // data matters.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO t (u) VALUES ('dup')")));
    QVERIFY(!q.exec(sql));
    QVERIFY(!q.isActive());
    QCOMPARE(q.lastError().nativeErrorCode(), code);
    QVERIFY2(q.lastError().databaseText().contains(text), qPrintable(q.lastError().databaseText()));
}

void TestQSQLCipherDriver::refusesSecondStatement()
{
    QSqlQuery q(m_db);
    // The whole text must be refused before anything runs. The count of 0 below shows both that
    // the insert did not happen and that the table is still there.
    QVERIFY(!q.exec(QStringLiteral("INSERT INTO t (i) VALUES (1); DROP TABLE t")));
    // A trailing semicolon followed by blanks is not a second statement and has to pass.
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM t;  ")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

void TestQSQLCipherDriver::seeksBackwardsOverReads()
{
    QSqlQuery q(m_db);
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO t (i) VALUES (?)")));
    for (int i = 0; i < 5; ++i) {
        // addBindValue() starts again at the first placeholder after each exec(), so one prepared
        // insert serves all five rows: 0, 10, 20, 30, 40.
        q.addBindValue(i * 10);
        QVERIFY(q.exec());
    }
    QVERIFY(q.exec(QStringLiteral("SELECT i FROM t ORDER BY i")));
    QVERIFY(q.last());
    QCOMPARE(q.value(0).toInt(), 40);
    // SQLite steps forward only, so going from the last row back to index 1 needs the driver to
    // keep the rows it has read.
    QVERIFY(q.seek(1));
    QCOMPARE(q.value(0).toInt(), 10);
    QVERIFY(q.first());
    QCOMPARE(q.value(0).toInt(), 0);
    // Valid indexes are 0 to 4. A seek past the end fails but must leave the result usable, as the
    // next seek shows.
    QVERIFY(!q.seek(5));
    QVERIFY(q.seek(3));
    QCOMPARE(q.value(0).toInt(), 30);
}

void TestQSQLCipherDriver::tableModelWritesAndReads()
{
    QSqlTableModel model(nullptr, m_db);
    model.setTable(QStringLiteral("t"));
    model.setEditStrategy(QSqlTableModel::OnManualSubmit);
    QVERIFY(model.select());
    QSqlRecord rec = model.record();
    // Leaves _id out of the generated INSERT, so the engine picks the id; the filter below relies
    // on it being 1.
    rec.setGenerated(QStringLiteral("_id"), false);
    rec.setValue(QStringLiteral("i"), 42);
    rec.setValue(QStringLiteral("b"), QByteArray("\x00\x10", 2));
    QVERIFY(model.insertRecord(-1, rec));
    // With manual submit the new row stays in the model until this call writes it.
    QVERIFY2(model.submitAll(), qPrintable(model.lastError().text()));

    model.setFilter(QStringLiteral("_id = 1"));
    QVERIFY(model.select());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.record(0).value(QStringLiteral("_id")).toInt(), 1);
    QCOMPARE(model.record(0).value(QStringLiteral("i")).toInt(), 42);
    QCOMPARE(model.record(0).value(QStringLiteral("b")).toByteArray(), QByteArray("\x00\x10", 2));
    QCOMPARE(m_db.primaryIndex(QStringLiteral("t")).fieldName(0), QStringLiteral("_id"));
    QVERIFY(m_db.tables().contains(QStringLiteral("t")));
}

void TestQSQLCipherDriver::secretStatementIsWiped()
{
    QSqlDatabase other = QSqlDatabase::addDatabase(kDriver, QStringLiteral("other"));
    other.setDatabaseName(m_dir.filePath(QStringLiteral("other.db")));
    QVERIFY(other.open());
    QByteArray statement = kKey;
    auto *driver = static_cast<QSQLCipherDriver *>(other.driver());
    QVERIFY(driver->execSecretStatement(statement));
    // The buffer keeps its length and holds zeros, so the key text is overwritten in place and not
    // just dropped.
    QCOMPARE(statement, QByteArray(kKey.size(), '\0'));
    // The quotes are left open, so the engine rejects the statement. The wipe must happen on that
    // path too.
    QByteArray broken("PRAGMA key = \"x'00");
    QVERIFY(!driver->execSecretStatement(broken));
    QCOMPARE(broken, QByteArray(broken.size(), '\0'));
    other.close();
}

void TestQSQLCipherDriver::closeUnderLiveQuery()
{
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("INSERT INTO t (i) VALUES (1)")));
    QVERIFY(q.exec(QStringLiteral("SELECT i FROM t")));
    // Leaves the query on a row with its statement unfinished, which is the state the close has to
    // cope with.
    QVERIFY(q.next());
    m_db.close(); // finalises the statement; the query must not touch it again
    QVERIFY(!q.next());
    QVERIFY(!q.exec(QStringLiteral("SELECT 1")));
}

QTEST_GUILESS_MAIN(TestQSQLCipherDriver)
#include "tst_qsqlcipherdriver.moc"
