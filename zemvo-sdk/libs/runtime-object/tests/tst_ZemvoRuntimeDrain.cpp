/*
 * Boots the runtime with a link on its command line, posts events from four threads at once, and
 * shuts it down under a stopwatch. A message handler collects the runtime's log lines in one
 * shared list, and slots on two managers' destroyed signals add their own marks to it. The
 * positions in that list then prove the order of the shutdown, so the handler must be in place
 * before the start and the slots before the shutdown.
 */
#include "EnvironmentMgr.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoDeepLinkHandler.h"
#include "ZemvoRunTimeThread.h"
#include "ZemvoRuntime.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

using ZemvoCore::ZemvoRuntime;

namespace {
// Guards g_trace, because Qt calls the message handler on whichever thread logs.
QMutex g_traceMutex;
QStringList g_trace;

void traceHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker locker(&g_traceMutex);
    g_trace.append(message);
}

// Returns a copy, so callers can search it without holding the lock while other threads keep
// logging.
QStringList trace()
{
    QMutexLocker locker(&g_traceMutex);
    return g_trace;
}
}

// The drain mode runs the runtime event thread: a burst from several
// producers is drained, and shutdown stops the thread promptly, before the
// environment manager is deleted.
class TestZemvoRuntimeDrain : public QObject
{
    Q_OBJECT

private slots:
    void drainsBurstAndStopsPromptly();
};

void TestZemvoRuntimeDrain::drainsBurstAndStopsPromptly()
{
    QTemporaryDir dataDir;
    QtMessageHandler previous = qInstallMessageHandler(traceHandler);
    char program[] = "zemvo";
    char link[] = "zemvotest://open/42";
    char *argv[] = {program, link, nullptr};
    qputenv("XDG_RUNTIME_DIR", dataDir.path().toLocal8Bit()); // the link socket stays private
    ZemvoRuntime::start(2, argv, 1, "Org", "Zemvo Enterprise", QString(), QString(), "zemvotest", true, 2,
                        dataDir.path(), 2, false);
    ZemvoCore::ZemvoRunTimeThread *thread = ZemvoRuntime::getRunTimeThread();
    QVERIFY(thread);
    // Checked without waiting: start may return only once the thread has logged this line.
    QVERIFY(trace().contains("RUNTIME THREAD: Started"));
    QVERIFY(!trace().filter(QRegularExpression("^Zemvo Enterprise System was booted .+")).isEmpty());
    // A link on the command line goes to the deep-link handler.
    QVERIFY(ZemvoRuntime::getDeepLinkHandler());
    QCOMPARE(ZemvoDeepLinkHandler::url(), QUrl("zemvotest://open/42"));
    // A draining process refreshes no user status.
    QCOMPARE(ZemvoRuntime::getUserStatusRefreshMgr(), nullptr);

    // 4 producers with 25000 events each make 100000. The counter must reach exactly that, so a
    // single lost event leaves it short and the check times out.
    constexpr int kProducers = 4, kEach = 25000;
    std::vector<std::thread> producers;
    std::atomic<int> refused{0};
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([p, &refused] {
            for (int i = 0; i < kEach; ++i)
                if (!ZemvoRuntime::postEvent(ZemvoEvent{ZemvoEvent::Count, 1, i, nullptr}, p % 2 == 1))
                    ++refused;
        });
    for (auto &t : producers)
        t.join();
    QCOMPARE(refused.load(), 0);
    QTRY_COMPARE(thread->eventCounter(), quint64(kProducers * kEach));

    QVERIFY(ZemvoRuntime::getDatabaseService());
    connect(ZemvoRuntime::getDatabaseService(), &QObject::destroyed, this, [] {
        QMutexLocker locker(&g_traceMutex);
        g_trace.append("database deleted");
    });
    connect(ZemvoRuntime::getEnvironmentMgr(), &QObject::destroyed, this, [] {
        QMutexLocker locker(&g_traceMutex);
        g_trace.append("environment deleted");
    });
    QTest::qWait(20); // the thread now waits on an empty queue
    QElapsedTimer stopping;
    stopping.start();
    ZemvoRuntime::shutdown();
    const qint64 took = stopping.elapsed();
    qInstallMessageHandler(previous);
    QVERIFY2(took < 1000, qPrintable(QString::number(took)));
    QVERIFY(!ZemvoRuntime::getRunTimeThread());
    QVERIFY(!ZemvoRuntime::getDeepLinkHandler());
    const QStringList lines = trace();
    // indexOf gives -1 for a missing line, which would pass as earlier than any found one, so
    // presence is checked as well as order. The expected sequence is database, thread shutdown,
    // environment.
    QVERIFY(lines.indexOf("database deleted") >= 0);
    QVERIFY(lines.indexOf("database deleted") < lines.indexOf("RUNTIME THREAD: Shutdown"));
    QVERIFY(lines.indexOf("RUNTIME THREAD: Shutdown") >= 0);
    QVERIFY(lines.indexOf("RUNTIME THREAD: Shutdown") < lines.indexOf("environment deleted"));
}

QTEST_GUILESS_MAIN(TestZemvoRuntimeDrain)
#include "tst_ZemvoRuntimeDrain.moc"
