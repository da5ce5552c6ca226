// The spy the channel tests use on objects whose signals a worker thread
// emits: it records on the test's thread only, so reading it while the
// worker keeps emitting is no race (this test also runs under TSan).
#include "QueuedSignalSpy.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

class Emitter : public QObject
{
    Q_OBJECT

signals:
    void counted(int n, const QString &text);
};

// Emits `total` signals of the emitter from a thread of its own. A plain
// std::thread: its join is a synchronisation the thread sanitizer sees
// (QThread's wait is inside Qt, which is not instrumented).
class EmittingThread
{
public:
    EmittingThread(Emitter *emitter, int total) : m_emitter(emitter), m_total(total) {}
    ~EmittingThread() { wait(); }

    void start()
    {
        m_thread = std::thread([this] {
            for (int i = 0; i < m_total; ++i)
                emit m_emitter->counted(i, QStringLiteral("frame %1").arg(i));
            m_finished = true;
        });
    }
    bool isFinished() const { return m_finished; }
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    Emitter *m_emitter;
    int m_total;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

} // namespace

class tst_QueuedSignalSpy : public QObject
{
    Q_OBJECT

private slots:
    void recordsAnotherThreadsSignalsOnItsOwnThread_data();
    void recordsAnotherThreadsSignalsOnItsOwnThread();
    void recordsNothingOnTheEmittingThread();
    void waitReturnsAtAnEmissionFromAnotherThread();
};

void tst_QueuedSignalSpy::recordsAnotherThreadsSignalsOnItsOwnThread_data()
{
    QTest::addColumn<bool>("byName");
    QTest::newRow("member pointer") << false;
    QTest::newRow("signature") << true;
}

// The test thread reads the spy the whole time the worker emits; every
// emission is recorded once, in order, with its arguments.
void tst_QueuedSignalSpy::recordsAnotherThreadsSignalsOnItsOwnThread()
{
    QFETCH(bool, byName);
    Emitter emitter;
    std::unique_ptr<QueuedSignalSpy> spy(byName ? new QueuedSignalSpy(&emitter, SIGNAL(counted(int, QString)))
                                                : new QueuedSignalSpy(&emitter, &Emitter::counted));
    QVERIFY(spy->isValid());
    const int total = 2000;
    EmittingThread worker(&emitter, total);
    worker.start();
    int seen = 0;
    while (!worker.isFinished() || spy->count() < total) {
        QVERIFY(spy->count() >= seen);
        seen = spy->count();
        if (seen > 0)
            QCOMPARE(spy->at(seen - 1).at(0).toInt(), seen - 1);
        QTest::qWait(1);
    }
    worker.wait();
    QTest::qWait(20);
    QCOMPARE(spy->count(), total);
    for (int i = 0; i < total; ++i) {
        QCOMPARE(spy->at(i).at(0).toInt(), i);
        QCOMPARE(spy->at(i).at(1).toString(), QStringLiteral("frame %1").arg(i));
    }
}

// Until the test thread runs its events, the worker's emissions are not in
// the list: they were never written from the worker's thread.
void tst_QueuedSignalSpy::recordsNothingOnTheEmittingThread()
{
    Emitter emitter;
    QueuedSignalSpy spy(&emitter, &Emitter::counted);
    EmittingThread worker(&emitter, 10);
    worker.start();
    worker.wait();
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 10);
}

void tst_QueuedSignalSpy::waitReturnsAtAnEmissionFromAnotherThread()
{
    Emitter emitter;
    QueuedSignalSpy spy(&emitter, &Emitter::counted);
    EmittingThread worker(&emitter, 1);
    worker.start();
    QVERIFY(spy.wait(10000));
    worker.wait();
    QCOMPARE(spy.count(), 1);
}

QTEST_GUILESS_MAIN(tst_QueuedSignalSpy)
#include "tst_QueuedSignalSpy.moc"
