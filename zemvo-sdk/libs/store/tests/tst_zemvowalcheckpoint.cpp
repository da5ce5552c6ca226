// Where the write-ahead log of a real SQLCipher file is checkpointed: with
// no worker the committing thread does it at the engine's threshold, as the
// engine would; with one, commits only ask and the worker's thread copies
// the log back (the log then starts over, cut back to its size limit); a
// worker that does not come round leaves the log long but bounded.
#include "StoreTestSupport.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoWalCheckpoint.h"

#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

namespace {

QString walPath()
{
    return ZemvoDBAdapter::databaseFilePath() + QStringLiteral("-wal");
}

int pageSize()
{
    QSqlQuery query = ZemvoDBAdapter::execQuery(QStringLiteral("PRAGMA page_size"));
    return query.next() ? query.value(0).toInt() : 0;
}

// The log's length in pages (its file keeps the longest it has been until a
// restart cuts it back).
qint64 walPages()
{
    return QFileInfo(walPath()).size() / qMax(1, pageSize());
}

// One commit of a few pages.
bool commitOne()
{
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("INSERT INTO filler (data) VALUES (randomblob(14000))"));
    return query.exec();
}

bool commitPages(int pages)
{
    for (int i = 0; i < pages / 4; ++i) {
        if (!commitOne())
            return false;
    }
    return true;
}

} // namespace

class TestZemvoWalCheckpoint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void withoutWorkerTheWriterCheckpoints();
    void workerCheckpointsOffTheWriter();

private:
    QTemporaryDir m_dir;
    QThread m_thread;
    QObject *m_worker = nullptr;
};

void TestZemvoWalCheckpoint::initTestCase()
{
    QVERIFY(m_dir.isValid());
    StoreTest::useDataDirectory(m_dir.path());
}

void TestZemvoWalCheckpoint::init()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(StoreTest::secret(StoreTest::keyHex), nullptr));
    QVERIFY(ZemvoDBAdapter::execQuery(QStringLiteral("CREATE TABLE filler (id INTEGER PRIMARY KEY, data BLOB)"))
                .isActive());
    QVERIFY(pageSize() > 0);
}

void TestZemvoWalCheckpoint::cleanup()
{
    if (m_worker) {
        ZemvoWalCheckpoint::clearWorker(m_worker);
        // The worker's connection goes with its thread's work.
        QMetaObject::invokeMethod(m_worker, [] { ZemvoDBAdapter::closeThreadDatabase(); },
                                  Qt::BlockingQueuedConnection);
        m_worker->deleteLater();
        m_thread.quit();
        m_thread.wait();
        m_worker = nullptr;
    }
    const QString file = ZemvoDBAdapter::databaseFilePath();
    ZemvoDBAdapter::closeDatabase();
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
}

void TestZemvoWalCheckpoint::withoutWorkerTheWriterCheckpoints()
{
    QVERIFY(commitPages(3 * ZemvoWalCheckpoint::requestPages));
    QVERIFY2(walPages() < ZemvoWalCheckpoint::requestPages + 64, qPrintable(QString::number(walPages())));
}

void TestZemvoWalCheckpoint::workerCheckpointsOffTheWriter()
{
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    ZemvoWalCheckpoint::setWorker(m_worker);
    // The worker is held up by a long job.
    QSemaphore busy, release;
    const auto holdWorker = [&] {
        QMetaObject::invokeMethod(m_worker, [&] {
            busy.release();
            release.acquire();
        });
        busy.acquire();
    };
    // The job has ended (and let go of the semaphores) once this returns.
    const auto freeWorker = [&] {
        release.release();
        QMetaObject::invokeMethod(m_worker, [] {}, Qt::BlockingQueuedConnection);
    };

    // The writer only asks: its log grows past the engine's threshold,
    // beyond the size the file is cut back to.
    holdWorker();
    QVERIFY(commitPages(6 * ZemvoWalCheckpoint::requestPages));
    const qint64 longLog = walPages();
    QVERIFY2(longLog > 5 * ZemvoWalCheckpoint::requestPages, qPrintable(QString::number(longLog)));
    // Once the worker comes round it takes the log; a later commit starts
    // the log over and the file is cut back.
    freeWorker();
    QTRY_VERIFY2((commitOne(), walPages() < longLog * 3 / 4), qPrintable(QString::number(walPages())));

    // A worker that does not come round: the writer checkpoints at the far
    // threshold after all.
    holdWorker();
    QVERIFY(commitPages(ZemvoWalCheckpoint::inlinePages + 2 * ZemvoWalCheckpoint::requestPages));
    QVERIFY2(walPages() < ZemvoWalCheckpoint::inlinePages * 1.03 + 64, qPrintable(QString::number(walPages())));
    freeWorker();
}

QTEST_GUILESS_MAIN(TestZemvoWalCheckpoint)
#include "tst_zemvowalcheckpoint.moc"
