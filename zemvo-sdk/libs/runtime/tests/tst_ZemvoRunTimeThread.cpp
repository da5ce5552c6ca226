/*
 * Drives a consumer thread through its event queue and checks the visible results: job objects
 * released and deleted, a waiter woken after a logged report, and a count that loses no event.
 * init() gives a test a fresh queue and a running thread; cleanup() stops and destroys the thread
 * before the queue, because the thread was built on that queue. The consumer works asynchronously,
 * so the tests post first and then poll or wait with a timeout.
 */
#include "ZemvoCommittedMessageHolder.h"
#include "ZemvoRunTimeThread.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QWaitCondition>

#include <thread>
#include <vector>

using ZemvoCore::ZemvoRunTimeThread;

namespace {
// Is both a QObject, which an event can carry and QPointer can watch, and a message holder. The
// total is static because the job is already deleted when the test reads it.
class CommitJob : public QObject, public ZemvoCommittedMessageHolder
{
public:
    explicit CommitJob(int messages) : m_messages(messages) {}
    void releaseCommittedMessages() override
    {
        // Zeroing the count after adding it makes a repeated call add nothing: 3, then 0.
        released.fetch_add(m_messages);
        m_messages = 0;
    }
    static inline std::atomic<int> released{0};

private:
    int m_messages;
};
}

class TestZemvoRunTimeThread : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void jobsAreReleasedAndDeleted();
    void reportWakesTheWaiter();
    void burstFromSeveralProducersIsCounted();
    void stopsPromptlyWhenIdle();

private:
    void stopThread();
    std::unique_ptr<ZemvoEventQueue> m_queue;
    std::unique_ptr<ZemvoRunTimeThread> m_thread;
};

void TestZemvoRunTimeThread::init()
{
    m_queue = std::make_unique<ZemvoEventQueue>();
    m_thread = std::make_unique<ZemvoRunTimeThread>(*m_queue);
    m_thread->start();
}

void TestZemvoRunTimeThread::stopThread()
{
    // Lets cleanup() run after stopsPromptlyWhenIdle(), which has already stopped and dropped the
    // thread.
    if (!m_thread)
        return;
    m_thread->requestStop();
    m_thread->quit();
    QVERIFY(m_thread->wait(5000));
}

void TestZemvoRunTimeThread::cleanup()
{
    stopThread();
    m_thread.reset();
    m_queue.reset();
}

void TestZemvoRunTimeThread::jobsAreReleasedAndDeleted()
{
    CommitJob::released = 0;
    QPointer<QObject> full = new CommitJob(3);
    QPointer<QObject> empty = new CommitJob(0);
    m_queue->post({ZemvoEvent::CommitJobDone, 1, 1, full.data()}, false);
    m_queue->post({9, 1, 2, full.data()}, false); // unknown type: no effect
    m_queue->post({ZemvoEvent::DownloadJobDone, 1, 3, empty.data()}, true);
    QTRY_VERIFY(full.isNull() && empty.isNull()); // deferred deletes on this thread
    QCOMPARE(CommitJob::released.load(), 3);
}

void TestZemvoRunTimeThread::reportWakesTheWaiter()
{
    QMutex mutex;
    QWaitCondition done;
    // ignoreMessage() also fails the test if no such message comes, so this checks the report: two
    // Count events give a total of 2, to which StartTimer and Report add nothing.
    QTest::ignoreMessage(QtInfoMsg,
                         QRegularExpression(R"(^UNIT TEST 1: Consumer completed in [0-9.e+-]+ seconds\. .* events/sec\. Total Events = 2$)"));
    m_queue->post({ZemvoEvent::Report, 1, 0, nullptr}, false); // no object: ignored
    m_queue->post({ZemvoEvent::StartTimer, 1, 0, nullptr}, false);
    m_queue->post({ZemvoEvent::Count, 1, 0, nullptr}, false);
    m_queue->post({ZemvoEvent::Count, 1, 0, nullptr}, false);
    QMutexLocker locker(&mutex);
    // Only the wake counts. It does not take our mutex and can come before
    // the wait begins, so a missed one is asked for again.
    QElapsedTimer waited;
    waited.start();
    bool woken = false;
    while (!woken && waited.elapsed() < 5000) {
        m_queue->post({ZemvoEvent::Report, 1, 0, &done}, false);
        // wait() gives up the mutex while it sleeps; 200 ms slices allow about 25 requests in the
        // 5 seconds.
        woken = done.wait(&mutex, 200);
    }
    QVERIFY(woken);
}

void TestZemvoRunTimeThread::burstFromSeveralProducersIsCounted()
{
    constexpr int kProducers = 4, kEach = 10000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([this, p] {
            for (int i = 0; i < kEach; ++i)
                m_queue->post({ZemvoEvent::Count, 1, i, nullptr}, p % 2 == 0);
        });
    for (auto &t : producers)
        t.join();
    // All producers are joined by now, so the counter has to settle at 4 * 10000 = 40000.
    QTRY_COMPARE(m_thread->eventCounter(), quint64(kProducers * kEach));
}

void TestZemvoRunTimeThread::stopsPromptlyWhenIdle()
{
    QTest::qWait(20); // let it block in its wait on the empty queue
    QElapsedTimer timer;
    timer.start();
    QTest::ignoreMessage(QtDebugMsg, "RUNTIME THREAD: Shutdown");
    stopThread();
    // Far below the 5000 ms that stopThread() would tolerate, so a slow stop shows up here.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    m_thread.reset();
}

QTEST_GUILESS_MAIN(TestZemvoRunTimeThread)
#include "tst_ZemvoRunTimeThread.moc"
