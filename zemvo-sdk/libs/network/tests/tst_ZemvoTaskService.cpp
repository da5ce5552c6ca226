// Request contexts through the task service to a real test server over TLS:
// every outcome completes exactly once with its status and text.
#include "EndingTaskThread.h"
#include "TaskServiceFixture.h"

#include "WindowsPowerEventFilter.h"
#include "ZemvoAPICodeStrings.h"
#include "ZemvoGetQuickResponsesContext.h"
#include "ZemvoConvo.h"
#include "ZemvoHttpRequest.h"
#include "ZemvoInitCallContext.h"
#include "ZemvoNAM.h"
#include "ZemvoNetworkPostContext.h"
#include "ZemvoTaskThread.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>

using namespace nettest;

namespace {

// The quick responses request, with the faults a test may give it.
class ProbeContext : public ZemvoGetQuickResponsesContext
{
public:
    explicit ProbeContext(int id)
        : ZemvoGetQuickResponsesContext(id)
    {
    }
    bool failPrecondition = false;
    bool missingFile = false;
    // A body over the direct posts' limit: sent through Qt's stack.
    bool large = false;
    // Retries after an error, as the validations do.
    bool retrying = false;

    bool checkPreconditions() override
    {
        if (failPrecondition)
            resultText = QStringLiteral("Session is not ready.");
        return !failPrecondition;
    }
    ZemvoHttpRequest *makeRequest() override
    {
        ZemvoHttpRequest *body = ZemvoGetQuickResponsesContext::makeRequest();
        if (body && missingFile)
            body->addFormFilePart(QStringLiteral("blob"), QStringLiteral("/nonexistent/zemvo-file"));
        if (body && large)
            body->addFormBinaryPart(QStringLiteral("blob"), QByteArray(1100 * 1024, 'x'));
        return body;
    }
    bool processError() override
    {
        if (retrying && retryAfterError())
            return false;
        return ZemvoGetQuickResponsesContext::processError();
    }
};

}

class TestZemvoTaskService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { QVERIFY(m.server->reset()); }

    void outcomes_data();
    void outcomes();
    void reachesServerAsMultipartPost();
    void deferralWaitsForItsTimer();
    void loggedOutRequestStillCompletes();
    void inFlightRequestEndsWithItsLogin_data();
    void inFlightRequestEndsWithItsLogin();
    void credentialStaysWithTheServer();
    void sessionIdentityStaysOutOfTheDebugLog();
    void selfDeletingRequestOutlivesTheThreadThatHandedIt();
    void lostAnswerIsReportedNotSentAgain_data();
    void lostAnswerIsReportedNotSentAgain();
    void requestWaitingOnItsTimerEndsWithTheService();
    // Last: a second service takes over the process-wide instance.
    void stopEndsRequestsThatNeverRan_data();
    void stopEndsRequestsThatNeverRan();
    void managersMadeBeforeTheMoveEndOnTheirMakingThread();

private:
    // Runs a context to completion; the count of completions after a second
    // request has gone through the same worker.
    int runToCompletion(ZemvoRequestContext *context, int delayMs = -1);

    TaskServiceFixture m;
};

void TestZemvoTaskService::initTestCase()
{
    QString why;
    QVERIFY2(m.start(&why), qPrintable(why));
}

void TestZemvoTaskService::cleanupTestCase()
{
    m.stop();
}

int TestZemvoTaskService::runToCompletion(ZemvoRequestContext *context, int delayMs)
{
    QSignalSpy spy(context, SIGNAL(signalRequestCompleted(ZemvoGetQuickResponsesContext *)));
    m.service->makeRequest(context, false, delayMs);
    if (!waitForCount(spy, 1))
        return 0;
    // A later request on the same worker: any second completion of the first
    // would have been delivered by the time this one is.
    ZemvoGetQuickResponsesContext sentinel(999);
    QSignalSpy after(&sentinel, &ZemvoGetQuickResponsesContext::signalRequestCompleted);
    m.service->makeRequest(&sentinel, false, 0);
    waitForCount(after, 1, 10000);
    return spy.count();
}

void TestZemvoTaskService::outcomes_data()
{
    QTest::addColumn<QJsonObject>("scriptEntry");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("httpStatus");

    const QJsonObject none;
    const QString path = QStringLiteral("/getQuickResponses.php");
    QTest::newRow("success") << none << 0 << QString() << 0 << QString() << 200;
    QTest::newRow("bare API status") << QJsonObject{{"path", path}, {"apiStatus", 4}} << 0 << QString() << 4
                                     << ZemvoAPICodeStrings::stringForCode(4, QString()) << 200;
    QTest::newRow("HTTP 500 with a body")
        << QJsonObject{{"path", path}, {"httpStatus", 500}, {"body", "server trouble"}} << 0 << QString() << -100
        << "Network Error Encountered." << 500;
    QTest::newRow("reply time-out") << QJsonObject{{"path", path}, {"delayMs", 3000}} << 300 << QString() << -100
                                    << "Server Timeout Encountered." << 0;
    // The post went out and its connection closed unanswered: reported as
    // lost, never sent again.
    QTest::newRow("dropped connection") << QJsonObject{{"path", path}, {"drop", true}, {"sealCheck", false}} << 0
                                        << QString() << -100 << "Server Answer Lost." << 0;
    QTest::newRow("host asleep") << none << 0 << "sleep" << -100 << "Host Sleep" << 0;
    QTest::newRow("failed precondition") << none << 0 << "precondition" << -100 << "Session is not ready." << 0;
    QTest::newRow("missing file part") << none << 0 << "file" << -100 << "Failure to create http request." << 0;
    QTest::newRow("no network") << none << 0 << "offline" << -100 << "No Network Connectivity." << 0;
}

void TestZemvoTaskService::outcomes()
{
    QFETCH(QJsonObject, scriptEntry);
    QFETCH(int, timeoutMs);
    QFETCH(QString, fault);
    QFETCH(int, apiStatus);
    QFETCH(QString, text);
    QFETCH(int, httpStatus);

    if (!scriptEntry.isEmpty())
        QVERIFY(m.server->script(scriptEntry));
    WindowsPowerEventFilter power(QDBusConnection(QStringLiteral("none")));
    if (fault == "sleep")
        power.handleSuspend();
    if (fault == "offline")
        ZemvoTaskScheduling::setNetworkProbe([] { return false; });
    ProbeContext context(1);
    context.timeoutMs = timeoutMs;
    context.failPrecondition = fault == "precondition";
    context.missingFile = fault == "file";
    QSignalSpy spy(&context, &ZemvoGetQuickResponsesContext::signalRequestCompleted);
    m.service->makeRequest(&context, false, -1);
    QVERIFY(waitForCount(spy, 1, 10000));
    if (fault == "sleep")
        power.handleResume();
    ZemvoTaskScheduling::setNetworkProbe(nullptr);
    // Pre-empted requests never reach the server.
    if (!fault.isEmpty())
        QCOMPARE(m.server->requests().size(), 0);
    QVERIFY(m.server->reset());
    ProbeContext healthy(2);
    QCOMPARE(runToCompletion(&healthy), 1); // the worker is still healthy
    QCOMPARE(healthy.apiStatus, 0);
    QCOMPARE(spy.count(), 1);

    QCOMPARE(context.apiStatus, apiStatus);
    QCOMPARE(context.resultText, text);
    QCOMPARE(context.httpStatus, httpStatus);
    if (fault.isEmpty() && apiStatus == 0)
        QCOMPARE(context.quickResponses, QStringList({"On my way", "Call you later"}));
    if (httpStatus == 500)
        QCOMPARE(context.data, QByteArray("server trouble"));
}

void TestZemvoTaskService::reachesServerAsMultipartPost()
{
    ZemvoGetQuickResponsesContext context(7);
    QCOMPARE(runToCompletion(&context), 1);
    QCOMPARE(context.apiStatus, 0);
    const QJsonObject request = m.server->requests().first().toObject();
    QCOMPARE(request.value("verdict").toString(), QStringLiteral("answered"));
    QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
    QCOMPARE(request.value("target").toString(), QStringLiteral("/117/src/getQuickResponses.php"));
    const QJsonObject headers = request.value("headers").toObject();
    QCOMPARE(headers.value("user-agent").toString(), QStringLiteral("Zemvo Desktop"));
    QCOMPARE(headers.value("authorization").toString(),
             QStringLiteral("Basic ") + QString::fromLatin1(basicCredential.toBase64()));
    QVERIFY(headers.value("content-type").toString().startsWith("multipart/form-data; boundary="));
    const QJsonArray parts = request.value("parts").toArray();
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts[0].toObject().value("name").toString(), QStringLiteral("json_secure"));
    QCOMPARE(parts[1].toObject().value("name").toString(), QStringLiteral("json_id"));
    for (const QJsonValue &part : parts)
        QCOMPARE(part.toObject().value("headers").toObject().value("content-type").toString(),
                 QStringLiteral("text/plain"));
    QCOMPARE(context.jsonId, m.session->appId());
    // What was sealed is the identity of the session, indented.
    QVERIFY(context.requestJson.contains(QStringLiteral("\"uname\": \"%1\"").arg(m.session->userIdHash())));
}

void TestZemvoTaskService::deferralWaitsForItsTimer()
{
    QList<QPair<ZemvoRequestContext *, int>> timers;
    ZemvoTaskScheduling::setScheduler([&timers](ZemvoRequestContext *context, int delayMs) {
        timers.append({context, delayMs});
    });
    ZemvoGetQuickResponsesContext context(8);
    QSignalSpy spy(&context, &ZemvoGetQuickResponsesContext::signalRequestCompleted);
    m.service->makeRequest(&context, false, 5000);
    QTRY_COMPARE(timers.size(), 1);
    ZemvoTaskScheduling::setScheduler(nullptr);
    QCOMPARE(timers.first().second, 5000);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m.server->requests().size(), 0); // nothing was sent before the timer fired
    QMetaObject::invokeMethod(timers.first().first, "slotProcessDeferredTask", Qt::QueuedConnection);
    QVERIFY(waitForCount(spy, 1, 10000));
    QCOMPARE(context.delayMs, 0);
    QCOMPARE(context.apiStatus, 0);
    QCOMPARE(m.server->requests().size(), 1);
}

void TestZemvoTaskService::loggedOutRequestStillCompletes()
{
    QSignalSpy state(m.service.get(), &ZemvoTaskService::signalState);
    emit m.service->signalLogout();
    QVERIFY(waitForCount(state, 1, 5000));
    ZemvoGetQuickResponsesContext context(9);
    QSignalSpy spy(&context, &ZemvoGetQuickResponsesContext::signalRequestCompleted);
    m.service->makeRequest(&context, false, -1);
    QVERIFY(waitForCount(spy, 1, 5000));
    QCOMPARE(context.apiStatus, -100);
    QCOMPARE(context.resultText, QStringLiteral("Task Service Not Logged In."));
    emit m.service->signalLogin();
    QVERIFY(waitForCount(state, 2, 5000));
    QCOMPARE(m.server->requests().size(), 0);
}

void TestZemvoTaskService::inFlightRequestEndsWithItsLogin_data()
{
    QTest::addColumn<bool>("signOut"); // else the service goes
    QTest::addColumn<bool>("autoDelete");
    QTest::addColumn<bool>("retrying");
    QTest::addColumn<bool>("large");
    QTest::addColumn<QString>("text");

    const QString loggedOut = QStringLiteral("Task Service Logged Out.");
    const QString gone = QStringLiteral("Task Service Not Running.");
    QTest::newRow("sign-out, direct post") << true << false << false << false << loggedOut;
    QTest::newRow("sign-out, Qt's stack") << true << false << false << true << loggedOut;
    QTest::newRow("sign-out, self-deleting") << true << true << false << false << loggedOut;
    QTest::newRow("sign-out, retrying owner") << true << false << true << false << loggedOut;
    QTest::newRow("service gone, direct post") << false << false << false << false << gone;
    QTest::newRow("service gone, self-deleting on Qt's stack") << false << true << false << true << gone;
}

// The server holds the answer while the worker signs out or ends: the owner
// hears once, with the reason, a self-deleting context is released, no
// retry takes the request into the next login, and the answer let go after
// the next login is not taken.
void TestZemvoTaskService::inFlightRequestEndsWithItsLogin()
{
    QFETCH(bool, signOut);
    QFETCH(bool, autoDelete);
    QFETCH(bool, retrying);
    QFETCH(bool, large);
    QFETCH(QString, text);

    const QString path = QStringLiteral("/getQuickResponses.php");
    QVERIFY(m.server->script({{"path", path}, {"hold", true}}));
    auto *context = new ProbeContext(20);
    context->retrying = retrying;
    context->large = large;
    // Written on the task thread before the count goes up.
    std::atomic<int> completions{0};
    std::atomic<bool> released{false};
    QString seenText;
    int seenStatus = 0;
    connect(context, &ZemvoGetQuickResponsesContext::signalRequestCompleted, context,
            [&](ZemvoGetQuickResponsesContext *done) {
                seenText = done->resultText;
                seenStatus = done->apiStatus;
                ++completions;
            },
            Qt::DirectConnection);
    connect(context, &QObject::destroyed, context, [&released]() { released = true; }, Qt::DirectConnection);
    m.service->makeRequest(context, autoDelete, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m.server->requests().size(), 1, 10000);
    QCOMPARE(completions.load(), 0);

    if (signOut) {
        QSignalSpy state(m.service.get(), &ZemvoTaskService::signalState);
        emit m.service->signalLogout();
        QVERIFY(waitForCount(state, 1, 5000));
        QTRY_COMPARE_WITH_TIMEOUT(completions.load(), 1, 5000);
        emit m.service->signalLogin();
        QVERIFY(waitForCount(state, 2, 5000));
    } else {
        m.service.reset(); // joins the task thread
        QCOMPARE(completions.load(), 1);
        m.service = std::make_unique<ZemvoTaskService>();
        QSignalSpy state(m.service.get(), &ZemvoTaskService::signalState);
        emit m.service->signalLogin();
        QVERIFY(waitForCount(state, 1, 30000));
    }
    QCOMPARE(m.server->release(path), 1);
    ProbeContext healthy(21);
    QCOMPARE(runToCompletion(&healthy), 1);
    QCOMPARE(healthy.apiStatus, 0);
    QCOMPARE(m.server->requests().size(), 3); // held, healthy, sentinel: nothing resent

    QCOMPARE(completions.load(), 1);
    QCOMPARE(seenStatus, -100);
    QCOMPARE(seenText, text);
    if (autoDelete) {
        QTRY_VERIFY_WITH_TIMEOUT(released, 5000);
    } else {
        QVERIFY(!released);
        delete context;
    }
}

// An analytics post to another host must not carry the server's credential.
void TestZemvoTaskService::credentialStaysWithTheServer()
{
    ZemvoNetworkPostContext context(QStringLiteral("https://localhost:%1/i?event=start").arg(m.server->port()), 10);
    QSignalSpy spy(&context, &ZemvoNetworkPostContext::signalRequestCompleted);
    m.service->makeRequest(&context, false, -1);
    QVERIFY(waitForCount(spy, 1, 10000));
    const QJsonObject request = m.server->requests().first().toObject();
    QCOMPARE(request.value("target").toString(), QStringLiteral("/i?event=start"));
    QVERIFY(!request.value("headers").toObject().contains("authorization"));
    QCOMPARE(request.value("headers").toObject().value("user-agent").toString(), QStringLiteral("Zemvo Desktop"));
}

// A call start's body carries the session's identity; with the network's
// debug output on, none of it reaches the log.
namespace {
QMutex capturedLock;
QStringList captured;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    QMutexLocker lock(&capturedLock);
    captured.append(text);
}
} // namespace

void TestZemvoTaskService::sessionIdentityStaysOutOfTheDebugLog()
{
    ZemvoCore::ZemvoConvo convo;
    convo.vGroupID = QStringLiteral("group-1");
    ZemvoInitCallContext context(&convo, {QStringLiteral("peer")}, false, false, 13);
    QSignalSpy spy(&context, &ZemvoInitCallContext::signalRequestCompleted);
    QLoggingCategory::setFilterRules(QStringLiteral("zemvo.network.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    m.service->makeRequest(&context, false, -1);
    const bool completed = waitForCount(spy, 1, 10000);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(completed);
    QVERIFY(context.requestJson.contains(m.session->userIdHash()));
    QMutexLocker lock(&capturedLock);
    QVERIFY(captured.join('\n').contains(QStringLiteral("VV_REST_INIT_CALL_REQUEST")));
    for (const QString &line : qAsConst(captured)) {
        QVERIFY2(!line.contains(m.session->userIdHash()), qPrintable(line));
        QVERIFY2(!line.contains(m.session->appId()), qPrintable(line));
    }
}

// A self-deleting request handed over by a thread that ends at once (as the
// key-pair factory's does at sign-out) completes and is released all the same.
void TestZemvoTaskService::selfDeletingRequestOutlivesTheThreadThatHandedIt()
{
    std::atomic<bool> released{false};
    std::atomic<bool> completed{false};
    ZemvoTaskService *service = m.service.get();
    std::unique_ptr<QThread> handing(QThread::create([&]() {
        auto *context = new ZemvoGetQuickResponsesContext(12);
        connect(context, &QObject::destroyed, context, [&released]() { released = true; }, Qt::DirectConnection);
        connect(context, &ZemvoGetQuickResponsesContext::signalRequestCompleted, context,
                [&completed]() { completed = true; }, Qt::DirectConnection);
        service->makeRequest(context, true, 0);
    }));
    handing->start();
    QVERIFY(handing->wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(completed, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(released, 10000);
}

// The server reads the post and closes the connection without an answer,
// on a kept-alive connection (where a closed idle one looks the same) and
// on a fresh one: the owner hears once that the answer was lost, and
// neither the access manager nor the owner's own retry sends the post
// again, so the server sees it once.
void TestZemvoTaskService::lostAnswerIsReportedNotSentAgain_data()
{
    QTest::addColumn<bool>("keptAlive");
    QTest::addColumn<bool>("retrying");
    QTest::newRow("kept-alive connection") << true << false;
    QTest::newRow("kept-alive connection, retrying owner") << true << true;
    QTest::newRow("fresh connection, retrying owner") << false << true;
}

void TestZemvoTaskService::lostAnswerIsReportedNotSentAgain()
{
    QFETCH(bool, keptAlive);
    QFETCH(bool, retrying);
    if (keptAlive) {
        ProbeContext warm(30);
        QCOMPARE(runToCompletion(&warm), 1);
    } else {
        // The next request opens a connection of its own.
        m.service->resetNetwork();
    }
    const int before = m.server->requests().size();
    const QString path = QStringLiteral("/getQuickResponses.php");
    QVERIFY(m.server->script({{"path", path}, {"drop", true}, {"sealCheck", false}}));
    // The owner's retry would come 3000 ms later: run it at once.
    ZemvoTaskScheduling::setScheduler([](ZemvoRequestContext *context, int) {
        QTimer::singleShot(0, context, &ZemvoRequestContext::slotProcessDeferredTask);
    });
    ProbeContext context(31);
    context.retrying = retrying;
    const int completions = runToCompletion(&context);
    ZemvoTaskScheduling::setScheduler(nullptr);
    QCOMPARE(completions, 1);
    QCOMPARE(context.apiStatus, -100);
    QCOMPARE(context.resultText, QStringLiteral("Server Answer Lost."));
    int seen = 0;
    const QJsonArray log = m.server->requests();
    for (int i = before; i < log.size(); ++i)
        seen += log.at(i).toObject().value("target").toString().endsWith(path) ? 1 : 0;
    QCOMPARE(seen, 2); // the lost post once, then the sentinel
}

// A self-deleting request that failed and waits on its retry timer when
// the service goes (the timer lives on the task thread and never fires):
// its owner hears once, with the reason, and it is released.
void TestZemvoTaskService::requestWaitingOnItsTimerEndsWithTheService()
{
    std::atomic<int> waiting{0};
    ZemvoTaskScheduling::setScheduler([&waiting](ZemvoRequestContext *, int) { ++waiting; });
    QVERIFY(m.server->script({{"path", "/getQuickResponses.php"}, {"httpStatus", 500}}));
    auto *context = new ProbeContext(32);
    context->retrying = true;
    std::atomic<int> completions{0};
    std::atomic<bool> released{false};
    QString seenText;
    connect(context, &ZemvoGetQuickResponsesContext::signalRequestCompleted, context,
            [&](ZemvoGetQuickResponsesContext *done) {
                seenText = done->resultText;
                ++completions;
            },
            Qt::DirectConnection);
    connect(context, &QObject::destroyed, context, [&released]() { released = true; }, Qt::DirectConnection);
    m.service->makeRequest(context, true, 0);
    QTRY_COMPARE_WITH_TIMEOUT(waiting.load(), 1, 10000);
    QCOMPARE(completions.load(), 0);
    m.service.reset(); // joins the task thread
    ZemvoTaskScheduling::setScheduler(nullptr);
    QCOMPARE(completions.load(), 1);
    QCOMPARE(seenText, QStringLiteral("Task Service Not Running."));
    QVERIFY(released);
    m.service = std::make_unique<ZemvoTaskService>();
    QSignalSpy state(m.service.get(), &ZemvoTaskService::signalState);
    emit m.service->signalLogin();
    QVERIFY(waitForCount(state, 1, 30000));
}

// A request still queued when the service stops never runs; the service
// it was handed to tells its owner once why. A self-deleting one is freed
// there; any other stays its owner's, who frees it after that completion
// (a second free would show under the address sanitizer). The task thread
// is made to leave its loop right after the requests were queued, before
// it could take them.
void TestZemvoTaskService::stopEndsRequestsThatNeverRan_data()
{
    QTest::addColumn<bool>("autoDelete");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("self-deleting") << true << 0;
    QTest::newRow("owner-released") << false << 0;
    QTest::newRow("owner-released, deferred") << false << 500;
}

void TestZemvoTaskService::stopEndsRequestsThatNeverRan()
{
    QFETCH(bool, autoDelete);
    QFETCH(int, delayMs);
    auto *service = new ZemvoTaskService;
    EndingTaskThread ending(service);
    std::atomic<bool> released{false};
    std::atomic<int> completions{0};
    QString seenText;
    auto *context = new ZemvoGetQuickResponsesContext(11);
    connect(context, &QObject::destroyed, context, [&released]() { released = true; }, Qt::DirectConnection);
    connect(context, &ZemvoGetQuickResponsesContext::signalRequestCompleted, context,
            [&](ZemvoGetQuickResponsesContext *done) {
                seenText = done->resultText;
                ++completions;
            },
            Qt::DirectConnection);
    QVERIFY(service->makeRequest(context, autoDelete, delayMs));
    ending.end();
    delete service;
    QCOMPARE(completions.load(), 1);
    QCOMPARE(seenText, QStringLiteral("Task Service Not Running."));
    QCOMPARE(released.load(), autoDelete);
    if (!autoDelete)
        delete context;
}

// The service makes its worker, and the worker its access managers, on the
// starting thread; Qt's bearer watcher in each manager stays there when the
// worker moves and Qt signals it there. A headless client crashed at sign-in
// under load when the login's rebuild deleted those managers on the task
// thread as one such signal was delivered: they must end where they were
// made, and the service must go on answering on the managers made after.
void TestZemvoTaskService::managersMadeBeforeTheMoveEndOnTheirMakingThread()
{
    m.service.reset();
    m.service = std::make_unique<ZemvoTaskService>();
    QMutex guard;
    QList<QThread *> endedOn;
    const QList<ZemvoNAM *> firstManagers = m.service->worker()->findChildren<ZemvoNAM *>();
    QVERIFY(!firstManagers.isEmpty());
    for (ZemvoNAM *manager : firstManagers) {
        connect(manager, &QObject::destroyed, manager, [&]() {
                    QMutexLocker locker(&guard);
                    endedOn.append(QThread::currentThread());
                }, Qt::DirectConnection);
    }
    QSignalSpy state(m.service.get(), &ZemvoTaskService::signalState);
    emit m.service->signalLogin();
    QVERIFY(waitForCount(state, 1, 30000));
    QTRY_COMPARE_WITH_TIMEOUT([&]() { QMutexLocker locker(&guard); return endedOn.size(); }(),
                              firstManagers.size(), 10000);
    for (QThread *thread : qAsConst(endedOn))
        QCOMPARE(thread, QThread::currentThread());
    ProbeContext probe(31);
    QCOMPARE(runToCompletion(&probe), 1);
    QCOMPARE(probe.apiStatus, 0);
}

QTEST_GUILESS_MAIN(TestZemvoTaskService)
#include "tst_ZemvoTaskService.moc"
