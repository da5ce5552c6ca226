// The open-access proxy manager over the real tunnel layer, and its start
// job on the task thread: what a start that cannot succeed reports, how the
// status text follows the manager's state, and that the job hands the
// caller's wishes back unchanged; a stop that comes while a start waits
// for its tunnel ends that start.
#include "TaskServiceFixture.h"

#include "ZemvoProxyMgr.h"
#include "ZemvoProxyStartContext.h"

#include "UnansweredTunnel.h"

#include <QNetworkProxy>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace nettest;

class TestZemvoProxyMgr : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void beforeAnyStart();
    void failedStarts_data();
    void failedStarts();
    void developmentBackEndCountsAsRunning();
    void startJob_data();
    void startJob();
    void stopWhileStartingEndsTheStart();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ZemvoTaskService> m_service;
};

void TestZemvoProxyMgr::initTestCase()
{
    QVERIFY(useDataDirectory(m_dir.path() + "/data"));
    m_service = std::make_unique<ZemvoTaskService>();
    QSignalSpy state(m_service.get(), &ZemvoTaskService::signalState);
    emit m_service->signalLogin();
    QVERIFY(waitForCount(state, 1, 30000));
}

void TestZemvoProxyMgr::cleanupTestCase() { m_service.reset(); }

void TestZemvoProxyMgr::cleanup() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }

void TestZemvoProxyMgr::beforeAnyStart()
{
    ZemvoProxyMgr manager(true);
    QCOMPARE(ZemvoProxyMgr::instance(), &manager);
    QCOMPARE(manager.getResultCode(), -1);
    QCOMPARE(manager.getStatusText(), QString());
    QVERIFY(!manager.isRunning());
    QCOMPARE(manager.getSocksProxyPort(), 0);
    QVERIFY(!manager.stopProxy(false));
    QCOMPARE(manager.getStatusText(), QString());
    QVERIFY(manager.stopProxy(true));
    QCOMPARE(manager.getStatusText(), QStringLiteral("Proxy not running."));
}

void TestZemvoProxyMgr::failedStarts_data()
{
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<int>("resultCode");
    QTest::addColumn<QString>("statusText");
    QTest::newRow("not JSON") << "proxy-config-text" << -1 << "Invalid proxy configuration, aborting start proxy.";
    QTest::newRow("not a tunnel configuration") << "{\"edge\": 1}" << 1 << "the tunnel configuration was refused";
}

void TestZemvoProxyMgr::failedStarts()
{
    QFETCH(QString, configuration);
    ZemvoProxyMgr manager(true);
    // An earlier application proxy is taken down by the start's stop.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", 9));
    QVERIFY(!manager.startProxy(configuration));
    QTEST(manager.getResultCode(), "resultCode");
    QTEST(manager.getStatusText(), "statusText");
    QVERIFY(!manager.isRunning());
    QCOMPARE(manager.getSocksProxyPort(), 0);
}

void TestZemvoProxyMgr::developmentBackEndCountsAsRunning()
{
    ZemvoProxyMgr manager(false);
    QVERIFY(manager.isRunning());
}

void TestZemvoProxyMgr::startJob_data()
{
    QTest::addColumn<bool>("withManager");
    QTest::addColumn<bool>("doHealthCheck");
    QTest::addColumn<bool>("forceZOA");
    QTest::addColumn<bool>("restartServices");
    QTest::addColumn<QString>("statusText");
    QTest::newRow("no manager") << false << true << false << true << "Proxy not allocated in Zemvo runtime.";
    QTest::newRow("tunnel refused") << true << false << true << false << "the tunnel configuration was refused";
}

void TestZemvoProxyMgr::startJob()
{
    QFETCH(bool, withManager);
    QFETCH(bool, doHealthCheck);
    QFETCH(bool, forceZOA);
    QFETCH(bool, restartServices);
    QFETCH(QString, statusText);
    std::unique_ptr<ZemvoProxyMgr> manager(withManager ? new ZemvoProxyMgr(true) : nullptr);
    ZemvoProxyStartContext context("{\"edge\": 1}", doHealthCheck, forceZOA, restartServices);
    context.localJob = true;
    QSignalSpy status(&context, &ZemvoProxyStartContext::signalProxyStatus);
    QTest::ignoreMessage(QtWarningMsg, qPrintable("ZOA PROXY START: " + statusText));
    QVERIFY(runOnce(*m_service, context));
    QCOMPARE(status.count(), 1);
    const QList<QVariant> arguments = status.first();
    QCOMPARE(arguments.at(0).toBool(), doHealthCheck);
    QCOMPARE(arguments.at(1).toBool(), forceZOA);
    QCOMPARE(arguments.at(2).toBool(), restartServices);
    QCOMPARE(arguments.at(3).toBool(), false);
    QCOMPARE(arguments.at(4).toString(), statusText);
    QCOMPARE(context.apiStatus, -1);
    QCOMPARE(context.resultText, statusText);
}

// The user switches the proxy off while its start still waits for the
// tunnel: the stop is taken at once, the start ends without a tunnel and
// the application proxy stays off.
void TestZemvoProxyMgr::stopWhileStartingEndsTheStart()
{
    ZemvoProxyMgr manager(true);
    auto *job = new ZemvoProxyStartContext(unansweredTunnelConfiguration(), false, false, false);
    job->localJob = true;
    QSignalSpy status(job, &ZemvoProxyStartContext::signalProxyStatus);
    QSignalSpy done(job, qOverload<ZemvoProxyStartContext *>(&ZemvoProxyStartContext::signalRequestCompleted));
    m_service->makeRequest(job, false, 0);
    // Whatever fails below, the job ends before the manager goes.
    const auto ended = qScopeGuard([&] {
        waitForCount(done, 1, 120000);
        delete job;
    });
    QTRY_VERIFY_WITH_TIMEOUT(manager.isStarting(), 30000);
    QVERIFY(!manager.isRunning());
    QVERIFY(manager.stopProxy(false));
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    // Longer than the tunnel's own 60 s time-out: the start ends either way.
    QVERIFY(waitForCount(done, 1, 120000));
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().at(3).toBool(), false);
    QVERIFY(!manager.isStarting());
    QVERIFY(!manager.isRunning());
    QCOMPARE(manager.getStatusText(), QStringLiteral("Proxy not running."));
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
}

QTEST_GUILESS_MAIN(TestZemvoProxyMgr)
#include "tst_ZemvoProxyMgr.moc"
