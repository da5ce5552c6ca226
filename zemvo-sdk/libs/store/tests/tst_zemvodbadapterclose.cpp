// Closing the store while worker threads use their own connections over a
// real SQLCipher file: each worker's connection is closed on that worker's
// own thread, never from the thread that closes the store, also while the
// worker is in the middle of its statements, and the close returns once
// they are all closed; a worker that has ended has
// its connection closed at once; after the next open every thread gets a
// new connection.
#include "StoreTestSupport.h"
#include "ZemvoDBAdapter.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <mutex>

using namespace StoreTest;

namespace {

// Which thread logged each connection close. Standard mutexes here and
// below, so ThreadSanitizer sees what passes between the threads.
struct CloseLog
{
    std::mutex mutex;
    QHash<QString, QThread *> closedOn; // connection name -> thread
    QtMessageHandler previous = nullptr;
};

CloseLog &closeLog()
{
    static CloseLog log;
    return log;
}

void recordClose(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QString marker = QStringLiteral("Connection removed - ");
    const int at = message.indexOf(marker);
    if (at >= 0) {
        const std::lock_guard<std::mutex> lock(closeLog().mutex);
        closeLog().closedOn.insert(message.mid(at + marker.size()).trimmed(), QThread::currentThread());
    }
    if (closeLog().previous)
        closeLog().previous(type, context, message);
}

QThread *closedOn(const QString &name)
{
    const std::lock_guard<std::mutex> lock(closeLog().mutex);
    return closeLog().closedOn.value(name);
}

// Lives on its own thread with an event loop and writes and reads rows
// there, one statement pair per turn, until told to stop.
class StoreWorker : public QObject
{
    Q_OBJECT
public:
    std::atomic<int> turns{0};
    std::atomic<bool> busy{false};

    QString connectionName() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_connectionName;
    }

public slots:
    void open()
    {
        const QString name = ZemvoDBAdapter::getDatabase().connectionName();
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_connectionName = name;
    }
    void work()
    {
        if (!busy)
            return;
        {
            QSqlDatabase db = ZemvoDBAdapter::getDatabase();
            if (db.isValid()) {
                QSqlQuery insert(db);
                insert.prepare(QStringLiteral("INSERT INTO Zemvo_Files (fileName, state) VALUES (?, 1)"));
                insert.addBindValue(QStringLiteral("/%1/%2").arg(connectionName()).arg(turns.load()));
                insert.exec();
                QSqlQuery read(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Files"), db);
                read.next();
            }
        }
        ++turns;
        QMetaObject::invokeMethod(this, &StoreWorker::work, Qt::QueuedConnection);
    }

private:
    mutable std::mutex m_mutex;
    QString m_connectionName;
};

bool connectionExists(const QString &name)
{
    return QSqlDatabase::contains(name);
}

} // namespace

class TestZemvoDBAdapterClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void busyWorkersCloseTheirOwnConnections();
    void endedThreadsConnectionClosesAtOnce();

private:
    QTemporaryDir m_dir;
};

void TestZemvoDBAdapterClose::initTestCase()
{
    QThread::currentThread()->setObjectName(QStringLiteral("main"));
    QVERIFY(m_dir.isValid());
    useDataDirectory(m_dir.path());
    closeLog().previous = qInstallMessageHandler(recordClose);
}

void TestZemvoDBAdapterClose::cleanupTestCase()
{
    ZemvoDBAdapter::closeDatabase();
    qInstallMessageHandler(closeLog().previous);
}

void TestZemvoDBAdapterClose::busyWorkersCloseTheirOwnConnections()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    const QString primary = ZemvoDBAdapter::getDatabase().connectionName();
    constexpr int count = 3;
    QThread threads[count];
    StoreWorker workers[count];
    for (int i = 0; i < count; ++i) {
        threads[i].setObjectName(QStringLiteral("worker%1").arg(i));
        workers[i].moveToThread(&threads[i]);
        threads[i].start();
        QMetaObject::invokeMethod(&workers[i], &StoreWorker::open, Qt::BlockingQueuedConnection);
        QVERIFY(connectionExists(workers[i].connectionName()));
        workers[i].busy = true;
        QMetaObject::invokeMethod(&workers[i], &StoreWorker::work, Qt::QueuedConnection);
    }
    // Every worker is in its statements when the store closes.
    for (StoreWorker &worker : workers)
        QTRY_VERIFY_WITH_TIMEOUT(worker.turns.load() > 5, 60000);
    ZemvoDBAdapter::closeDatabase();
    QVERIFY(!connectionExists(primary));
    QCOMPARE(closedOn(primary), QThread::currentThread());
    // The close waited for them: each is gone, closed on its own thread.
    for (int i = 0; i < count; ++i) {
        QVERIFY(!connectionExists(workers[i].connectionName()));
        QCOMPARE(closedOn(workers[i].connectionName()), &threads[i]);
    }
    // Open again: every thread gets a new connection of its own.
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    for (int i = 0; i < count; ++i) {
        workers[i].busy = false;
        const QString before = workers[i].connectionName();
        QMetaObject::invokeMethod(&workers[i], &StoreWorker::open, Qt::BlockingQueuedConnection);
        QVERIFY(!workers[i].connectionName().isEmpty());
        QVERIFY(workers[i].connectionName() != before);
    }
    ZemvoDBAdapter::closeDatabase();
    for (int i = 0; i < count; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(!connectionExists(workers[i].connectionName()), 60000);
        threads[i].quit();
        QVERIFY(threads[i].wait(60000));
    }
}

// A thread that has ended uses nothing: its connection goes with the close.
void TestZemvoDBAdapterClose::endedThreadsConnectionClosesAtOnce()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    std::mutex mutex;
    QString opened;
    QThread *ended = QThread::create([&] {
        const QString made = ZemvoDBAdapter::getDatabase().connectionName();
        const std::lock_guard<std::mutex> lock(mutex);
        opened = made;
    });
    ended->start();
    QVERIFY(ended->wait(60000));
    const QString name = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return opened;
    }();
    QVERIFY(connectionExists(name));
    ZemvoDBAdapter::closeDatabase();
    QVERIFY(!connectionExists(name));
    QCOMPARE(closedOn(name), QThread::currentThread());
    delete ended;
}

QTEST_GUILESS_MAIN(TestZemvoDBAdapterClose)
#include "tst_zemvodbadapterclose.moc"
