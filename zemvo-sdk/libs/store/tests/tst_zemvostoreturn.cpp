// A thread's store turn over a real SQLCipher file: what a turn keeps is
// stored before its reports run (another process reads it then, and not
// before), the same key is written once with its last value, a row saved
// twice is written once, a turn whose commit fails writes each change on its
// own, a turn of a thread that quits is still stored, a row destroyed before
// the turn ends is neither written nor reported, and without a running loop
// everything happens at once.
#include "StoreTestSupport.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoDBObject.h"
#include "ZemvoRowWriter.h"
#include "ZemvoStoreTurn.h"

#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

const QString insertText = ZemvoRowWriter::insertStatement(QStringLiteral("t"), {QStringLiteral("v")});

bool insert(const QString &table, const QString &column, const QVariant &value)
{
    ZemvoRowWriter writer(ZemvoRowWriter::insertStatement(table, {column}), "TEST INSERT");
    writer.bind(column, value);
    return writer.write();
}

bool insertValue(const QString &value)
{
    return insert(QStringLiteral("t"), QStringLiteral("v"), value);
}

// What another process sees in the file: only committed rows.
QString storedOutside()
{
    const StoreTest::CliResult read =
        StoreTest::runCli(QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(),
                          QStringLiteral("SELECT group_concat(v, ',') FROM (SELECT v FROM t ORDER BY id);"),
                          StoreTest::keyHex);
    return read.exitCode == 0 ? read.out.trimmed() : QStringLiteral("<error %1>").arg(read.err);
}

// A row that writes its name each time it is saved while modified.
class NamedRow : public ZemvoDBObject
{
public:
    explicit NamedRow(const QString &name)
        : m_name(name)
    {
        setId(1);
    }
    bool Save() override
    {
        if (!ZemvoDBObject::Save())
            return false;
        ++saves;
        if (!insertValue(m_name))
            return false;
        setModified(false);
        return true;
    }
    void onRowLoaded() override {}
    int saves = 0;

private:
    QString m_name;
};

// Runs the step inside a turn of a running loop and returns once the loop
// has come back to idle, the turn's flush included.
void inLoop(const std::function<void()> &step)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        step();
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    loop.exec();
}

} // namespace

class TestZemvoStoreTurn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void turnIsStoredBeforeItsReports();
    void failedCommitWritesEachChangeAlone();
    void rowDestroyedInTurnIsDropped();
    void withoutLoopEverythingHappensAtOnce();
    void turnOfAQuittingThreadIsStillStored();

private:
    QTemporaryDir m_dir;
};

void TestZemvoStoreTurn::initTestCase()
{
    StoreTest::LogCapture::instance().install();
    QVERIFY(m_dir.isValid());
    StoreTest::useDataDirectory(m_dir.path());
}

void TestZemvoStoreTurn::init()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(StoreTest::secret(StoreTest::keyHex), nullptr));
    for (const char *sql : {"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL)",
                            "CREATE TABLE p (id INTEGER PRIMARY KEY)",
                            "CREATE TABLE c (pid INTEGER REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED)"})
        QVERIFY(ZemvoDBAdapter::execQuery(QString::fromLatin1(sql)).isActive());
}

void TestZemvoStoreTurn::cleanup()
{
    const QString file = ZemvoDBAdapter::databaseFilePath();
    ZemvoDBAdapter::closeDatabase();
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
}

void TestZemvoStoreTurn::turnIsStoredBeforeItsReports()
{
    NamedRow row(QStringLiteral("row"));
    int key = 0;
    QString seenInTurn, seenAtReport;
    QStringList reports;
    inLoop([&] {
        QVERIFY(ZemvoStoreTurn::open());
        QVERIFY(ZemvoStoreTurn::isOpen());
        ZemvoStoreTurn::write(nullptr, &key, [] { return insertValue(QStringLiteral("first")); });
        row.setModified(true);
        ZemvoStoreTurn::save(&row);
        ZemvoStoreTurn::afterStored([&] { reports << QStringLiteral("a"); });
        ZemvoStoreTurn::write(nullptr, &key, [] { return insertValue(QStringLiteral("last")); });
        row.setModified(true);
        ZemvoStoreTurn::save(&row);
        ZemvoStoreTurn::afterStored([&] {
            reports << QStringLiteral("b");
            seenAtReport = storedOutside();
        });
        seenInTurn = storedOutside();
    });
    QVERIFY(!ZemvoStoreTurn::isOpen());
    QCOMPARE(seenInTurn, QString());
    QCOMPARE(seenAtReport, QStringLiteral("last,row"));
    QCOMPARE(reports, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(row.saves, 1);
    QVERIFY(!row.isModified());
}

// The deferred foreign key fails only at the commit: the whole turn is
// rolled back, then the good change is stored on its own and the bad one
// refused on its own.
void TestZemvoStoreTurn::failedCommitWritesEachChangeAlone()
{
    NamedRow row(QStringLiteral("row"));
    int good = 0, bad = 0;
    bool badWritten = true;
    QString seenAtReport;
    inLoop([&] {
        QVERIFY(ZemvoStoreTurn::open());
        ZemvoStoreTurn::write(nullptr, &good, [] { return insertValue(QStringLiteral("kept")); });
        ZemvoStoreTurn::write(nullptr, &bad, [&] { return badWritten = insert(QStringLiteral("c"), QStringLiteral("pid"), 99); });
        row.setModified(true);
        ZemvoStoreTurn::save(&row);
        ZemvoStoreTurn::afterStored([&] { seenAtReport = storedOutside(); });
    });
    QCOMPARE(seenAtReport, QStringLiteral("kept,row"));
    QVERIFY(!badWritten);
    QCOMPARE(row.saves, 2);
    QCOMPARE(StoreTest::LogCapture::instance().count(QStringLiteral("STORE TURN: commit failed")), 1);
}

// A row the turn kept (saved, a counter of it, a report about it) goes
// before the flush, another during it: only the kept row's write and
// report are made.
void TestZemvoStoreTurn::rowDestroyedInTurnIsDropped()
{
    NamedRow kept(QStringLiteral("kept"));
    int counter = 0;
    QStringList reports;
    QString seenAtReport;
    inLoop([&] {
        QVERIFY(ZemvoStoreTurn::open());
        auto *gone = new NamedRow(QStringLiteral("gone"));
        for (NamedRow *row : {gone, &kept}) {
            row->setModified(true);
            ZemvoStoreTurn::save(row);
        }
        ZemvoStoreTurn::write(gone, &counter, [] { return insertValue(QStringLiteral("counter")); });
        ZemvoStoreTurn::afterStored(gone, [&reports, gone] { reports << QString::number(gone->saves); });
        // Ended by an earlier report, while the flush runs.
        auto *late = new NamedRow(QStringLiteral("late"));
        ZemvoStoreTurn::afterStored([late] { delete late; });
        ZemvoStoreTurn::afterStored(late, [&reports, late] { reports << QString::number(late->saves); });
        ZemvoStoreTurn::afterStored(&kept, [&] {
            reports << QStringLiteral("kept");
            seenAtReport = storedOutside();
        });
        delete gone;
    });
    QCOMPARE(seenAtReport, QStringLiteral("kept"));
    QCOMPARE(reports, QStringList{QStringLiteral("kept")});
    QCOMPARE(kept.saves, 1);
}

void TestZemvoStoreTurn::withoutLoopEverythingHappensAtOnce()
{
    QVERIFY(!ZemvoStoreTurn::open());
    QVERIFY(!ZemvoStoreTurn::isOpen());
    int key = 0;
    ZemvoStoreTurn::write(nullptr, &key, [] { return insertValue(QStringLiteral("now")); });
    QString seenAtReport;
    ZemvoStoreTurn::afterStored([&] { seenAtReport = storedOutside(); });
    QCOMPARE(seenAtReport, QStringLiteral("now"));
}

// The thread is told to quit in the same turn: whether the posted flush
// still runs or the thread's end does it, the change is stored and told.
void TestZemvoStoreTurn::turnOfAQuittingThreadIsStillStored()
{
    QThread worker;
    QObject inWorker;
    inWorker.moveToThread(&worker);
    bool reported = false;
    QTimer::singleShot(0, &inWorker, [&] {
        ZemvoDBAdapter::getDatabase();
        QVERIFY(ZemvoStoreTurn::open());
        int key = 0;
        ZemvoStoreTurn::write(nullptr, &key, [] { return insertValue(QStringLiteral("late")); });
        ZemvoStoreTurn::afterStored([&] { reported = true; });
        worker.quit();
    });
    worker.start();
    QVERIFY(worker.wait(30000));
    QVERIFY(reported);
    QCOMPARE(storedOutside(), QStringLiteral("late"));
}

QTEST_GUILESS_MAIN(TestZemvoStoreTurn)
#include "tst_zemvostoreturn.moc"
