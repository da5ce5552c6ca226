/*
 * Checks the Zemvo_Files rows that ZemvoDBFilesTable writes, reads and deletes, over a store file
 * in a temporary directory. initTestCase() chooses the directory once. Each test that needs a
 * store opens it itself, and cleanup() closes and deletes it, so no row passes from one test or
 * data row to the next.
 */
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

#include "StoreTestSupport.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBFilesTable.h"

using namespace StoreTest;

class TestZemvoDBFilesTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void nothingBeforeTheStoreOpens();
    void entriesRoundTrip_data();
    void entriesRoundTrip();
    void laterStateReplacesEarlier();
    void deleteRemovesExactlyThatFile();

private:
    QTemporaryDir m_dir;
};

void TestZemvoDBFilesTable::initTestCase()
{
    LogCapture::instance().install();
    QVERIFY(m_dir.isValid());
    useDataDirectory(m_dir.path());
}

// Runs after every data row too. The store is closed before its file is removed; after a test that
// opened nothing there may be no file, and the failed remove is ignored.
void TestZemvoDBFilesTable::cleanup()
{
    ZemvoDBAdapter::closeDatabase();
    QFile::remove(ZemvoDBAdapter::databaseFilePath());
}

void TestZemvoDBFilesTable::nothingBeforeTheStoreOpens()
{
    LogCapture::instance().clear();
    QVERIFY(ZemvoDBFilesTable::getEntries(0).isEmpty());
    QCOMPARE(LogCapture::instance().count(QStringLiteral("DATABASE")), 0); // the database was not touched
}

void TestZemvoDBFilesTable::entriesRoundTrip_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain") << "/home/u/.local/share/zemvo/temp/attachments/a1";
    // Both kinds of quote and a statement end: the name comes back unchanged only if it is never
    // read as SQL.
    QTest::newRow("quotes and sql") << "/tmp/it's \"x\"'); DROP TABLE Zemvo_Files; --";
    QTest::newRow("unicode") << QStringLiteral("/tmp/\u00fcber \U0001F4C4.pdf");
}

void TestZemvoDBFilesTable::entriesRoundTrip()
{
    QFETCH(QString, fileName);
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    ZemvoDBFilesTable::addEntry(fileName, 0);
    ZemvoDBFilesTable::addEntry(QStringLiteral("/other"), 1);
    // Comparing whole lists also shows that a row of the other state does not leak in.
    QCOMPARE(ZemvoDBFilesTable::getEntries(0), QStringList{fileName});
    QCOMPARE(ZemvoDBFilesTable::getEntries(1), QStringList{QStringLiteral("/other")});
}

void TestZemvoDBFilesTable::laterStateReplacesEarlier()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    ZemvoDBFilesTable::addEntry(QStringLiteral("/a"), 0);
    ZemvoDBFilesTable::addEntry(QStringLiteral("/a"), 3);
    QVERIFY(ZemvoDBFilesTable::getEntries(0).isEmpty());
    QCOMPARE(ZemvoDBFilesTable::getEntries(3), QStringList{QStringLiteral("/a")});
    // typeof(state) beside COUNT(*) is taken from one of the counted rows, which is unambiguous
    // here because the count must be 1.
    QSqlQuery count = ZemvoDBAdapter::execQuery(QStringLiteral("SELECT COUNT(*), typeof(state) FROM Zemvo_Files"));
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), 1);
    QCOMPARE(count.value(1).toString(), QStringLiteral("integer")); // decimal text takes the column's affinity
}

void TestZemvoDBFilesTable::deleteRemovesExactlyThatFile()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    for (const QString &name : {QStringLiteral("/a"), QStringLiteral("/a'"), QStringLiteral("/b")})
        ZemvoDBFilesTable::addEntry(name, 0);
    // "/a'" differs from "/a" by the quote alone, and deleting a name that was never added must
    // change nothing.
    ZemvoDBFilesTable::deleteEntry(QStringLiteral("/a'"));
    ZemvoDBFilesTable::deleteEntry(QStringLiteral("/missing"));
    QStringList left = ZemvoDBFilesTable::getEntries(0);
    left.sort();
    QCOMPARE(left, QStringList({"/a", "/b"}));
}

QTEST_GUILESS_MAIN(TestZemvoDBFilesTable)
#include "tst_zemvodbfilestable.moc"
