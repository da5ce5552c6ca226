#include "zemvoMain.h"

#include "ServerModel.h"

#include "ZemvoNetworkServers.h"
#include "ZemvoProcessValues.h"
#include "ZemvoProxyMgr.h"
#include "ZemvoProxyStartContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoServiceState.h"
#include "ZemvoSettings.h"
#include "ZemvoTaskService.h"

#include "UnansweredTunnel.h"

#include <QFile>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using ZemvoCore::ZemvoRuntime;

namespace {

const char *const kFinishInit = "1slotFinishInit(bool,bool,bool,bool,const QString&)";

// The step a proxy start resumes: records each call.
class Resumer : public QObject
{
    Q_OBJECT
public:
    QList<QVariantList> calls;
    int others = 0;
public slots:
    void slotFinishInit(bool doHealthCheck, bool forceZOA, bool restartServices, bool proxyStarted,
                        const QString &proxyStatusText)
    {
        calls.append({doHealthCheck, forceZOA, restartServices, proxyStarted, proxyStatusText});
    }
    void slotOther(bool, bool, bool, bool, const QString &) { ++others; }
};

int taskState() { return ZemvoRuntime::getTaskService()->state(); }

} // namespace

// The controller's open-access proxy start over the runtime (production
// switch on, so the open-access tunnel is the back end): when it starts,
// which steps it resumes, what a failed start reports and which services
// it logs in again.
class TestZemvoMainProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void notStartedResumesAtOnce_data();
    void notStartedResumesAtOnce();
    void onlyResumableStepsAreCalled_data();
    void onlyResumableStepsAreCalled();
    void failedStartReportsTheManagersText_data();
    void failedStartReportsTheManagersText();
    void stopWhileStartingLeavesTheProxyOff();
    void continuingWithoutTheProxyLogsTheTasksIn();
    void restartConfigurationEmptiesTheFourStores();
    void startDoneClearsTheRestartMark_data();
    void startDoneClearsTheRestartMark();
    void bootstrapProxyConfigIsStored_data();
    void bootstrapProxyConfigIsStored();
    // Last: the reset empties the stores the other functions configure.
    void resetWhileStartingLeavesTheProxyOff();

private:
    void configure(bool enabled, const QString &configuration);

    QTemporaryDir m_root;
    zemvoMain *m_main = nullptr;
};

void TestZemvoMainProxy::initTestCase()
{
    QVERIFY(m_root.isValid());
    static char program[] = "zemvo";
    static char *argv[] = {program, nullptr};
    ZemvoRuntime::start(1, argv, 1, "Org", "Zemvo Enterprise", "https://server.test/117/src", QString(), QString(),
                        true, 2, m_root.path(), 1, false);
    QVERIFY(ZemvoRuntime::getProxyMgr());
    ZemvoProcessValues::instance().dataLocationGiven = true; // the stores in the data directory
    m_main = zemvoMain::instance();
    QVERIFY(m_main);
}

void TestZemvoMainProxy::cleanupTestCase()
{
    delete m_main;
    ZemvoRuntime::shutdown();
}

void TestZemvoMainProxy::init()
{
    ZemvoRuntime::loginTaskService();
    QTRY_COMPARE(taskState(), int(ZemvoServiceStates::LoggedIn));
}

void TestZemvoMainProxy::configure(bool enabled, const QString &configuration)
{
    ZemvoSettings::setEnableProxy(*m_main->userSettings(), enabled);
    // Each configuration under a new time: an equal time changes nothing.
    static quint32 time = 1000;
    ZemvoSettings::setProxyConfig(*m_main->serverListStore(), ++time, configuration);
}

void TestZemvoMainProxy::notStartedResumesAtOnce_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<QString>("enabledLine");
    QTest::addColumn<QString>("configurationLine");
    QTest::newRow("neither enabled nor forced") << false << false << "{}" << "Proxy disabled." << "found.";
    QTest::newRow("enabled, no configuration") << true << false << "" << "Proxy enabled" << "not found.";
    QTest::newRow("forced, no configuration") << false << true << "" << "Proxy disabled." << "not found.";
}

void TestZemvoMainProxy::notStartedResumesAtOnce()
{
    QFETCH(bool, enabled);
    QFETCH(bool, forced);
    QFETCH(QString, configuration);
    QFETCH(QString, enabledLine);
    QFETCH(QString, configurationLine);
    configure(enabled, configuration);
    Resumer resumer;
    QTest::ignoreMessage(QtInfoMsg, qPrintable("ZOA PROXY START: " + enabledLine));
    QTest::ignoreMessage(QtInfoMsg, qPrintable("ZOA PROXY START: Proxy configuration " + configurationLine));
    m_main->slotZOAStartProxyOption(true, forced, false, &resumer, kFinishInit);
    QVERIFY(resumer.calls.isEmpty()); // queued
    QTRY_COMPARE(resumer.calls.size(), 1);
    QCOMPARE(resumer.calls.first(), (QVariantList{true, forced, false, false, QString()}));
    // Nothing was logged out for a proxy that does not start.
    QCOMPARE(taskState(), int(ZemvoServiceStates::LoggedIn));
    QCOMPARE(ZemvoSettings::getEnableProxy(*m_main->userSettings()), enabled);
}

void TestZemvoMainProxy::onlyResumableStepsAreCalled_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::newRow("a name outside the steps") << QByteArray("1slotOther(bool,bool,bool,bool,const QString&)");
    QTest::newRow("an object's own slot") << QByteArray("1deleteLater()");
    QTest::newRow("a step the receiver lacks") << QByteArray("1slotFinishNetworkConfig(bool,bool,bool,bool,QString)");
}

// The receiver's slot arrives as text: only the resumable steps with the
// status signature are ever called, and nothing starts for another.
void TestZemvoMainProxy::onlyResumableStepsAreCalled()
{
    QFETCH(QByteArray, slot);
    configure(false, QStringLiteral("{}"));
    Resumer resumer;
    QPointer<Resumer> alive(&resumer);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ZOA PROXY START: refusing to resume with the slot"));
    m_main->slotZOAStartProxyOption(false, true, true, &resumer, slot.constData());
    QTest::qWait(50);
    QVERIFY(alive);
    QCOMPARE(resumer.others, 0);
    QVERIFY(resumer.calls.isEmpty());
    QVERIFY(!ZemvoSettings::getEnableProxy(*m_main->userSettings()));
    QCOMPARE(taskState(), int(ZemvoServiceStates::LoggedIn));
}

void TestZemvoMainProxy::failedStartReportsTheManagersText_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("forced");
    // A forced proxy that failed keeps the services down: the error box
    // decides what follows.
    QTest::newRow("enabled: the services come back") << true << false;
    QTest::newRow("forced: the services stay down") << false << true;
}

void TestZemvoMainProxy::failedStartReportsTheManagersText()
{
    QFETCH(bool, enabled);
    QFETCH(bool, forced);
    configure(enabled, QStringLiteral("not a tunnel configuration"));
    Resumer resumer;
    // The logout is read from the service's own announcements: when the
    // services come back at once, a poll of the state can miss it.
    QSignalSpy states(ZemvoRuntime::getTaskService(), &ZemvoTaskService::signalState);
    m_main->slotZOAStartProxyOption(false, forced, true, &resumer, kFinishInit);
    // Starting logs the task service out and switches the proxy on.
    QTRY_VERIFY(std::any_of(states.cbegin(), states.cend(), [](const QList<QVariant> &arguments) {
        return arguments.value(0).toInt() == int(ZemvoServiceStates::LoggedOut);
    }));
    QVERIFY(ZemvoSettings::getEnableProxy(*m_main->userSettings()));
    QTRY_COMPARE(resumer.calls.size(), 1);
    QCOMPARE(resumer.calls.first(), (QVariantList{false, forced, true, false,
                                                  QStringLiteral("Invalid proxy configuration, aborting start proxy.")}));
    if (forced) {
        QTest::qWait(50);
        QCOMPARE(taskState(), int(ZemvoServiceStates::LoggedOut));
    } else {
        QTRY_COMPARE(taskState(), int(ZemvoServiceStates::LoggedIn));
    }
    QVERIFY(!ZemvoRuntime::getProxyMgr()->isRunning());
}

// The proxy is stopped while its start still waits for the tunnel: the
// stop is not lost, the start ends without a tunnel and the application
// proxy stays off.
void TestZemvoMainProxy::stopWhileStartingLeavesTheProxyOff()
{
    configure(true, nettest::unansweredTunnelConfiguration());
    ZemvoProxyMgr *proxy = ZemvoRuntime::getProxyMgr();
    Resumer resumer;
    m_main->slotZOAStartProxyOption(false, false, true, &resumer, kFinishInit);
    QTRY_VERIFY_WITH_TIMEOUT(proxy->isStarting(), 30000);
    m_main->stopZOAProxy(false);
    // Longer than the tunnel's own 60 s time-out: the start ends either way.
    QTRY_COMPARE_WITH_TIMEOUT(resumer.calls.size(), 1, 120000);
    QCOMPARE(resumer.calls.first(),
             (QVariantList{false, false, true, false, QStringLiteral("Proxy not running.")}));
    QVERIFY(!proxy->isStarting());
    QVERIFY(!proxy->isRunning());
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    // The services the start logged out come back without the proxy.
    QTRY_COMPARE(taskState(), int(ZemvoServiceStates::LoggedIn));
}

// The error box's "CONTINUE" without a session: the task service comes
// back (and the automatic login, with nobody stored, asks for nothing).
void TestZemvoMainProxy::continuingWithoutTheProxyLogsTheTasksIn()
{
    ZemvoRuntime::logoutTaskService();
    QTRY_COMPARE(taskState(), int(ZemvoServiceStates::LoggedOut));
    m_main->slotZOAResetOrContinueOption(false);
    QTRY_COMPARE(taskState(), int(ZemvoServiceStates::LoggedIn));
}

// The error box's "RESTART CONFIGURATION": the user settings and the three
// network stores are emptied, on disk too, so the next start configures
// the client afresh.
void TestZemvoMainProxy::restartConfigurationEmptiesTheFourStores()
{
    const QList<QSettings *> stores{m_main->userSettings(), m_main->bootstrapStore(), m_main->defaultBootstrapStore(),
                                    m_main->serverListStore()};
    for (QSettings *store : stores) {
        store->setValue(QStringLiteral("marker"), 1);
        store->sync();
    }
    m_main->clearSettingsStores();
    for (QSettings *store : stores) {
        QVERIFY2(store->allKeys().isEmpty(), qPrintable(store->fileName()));
        QSettings onDisk(store->fileName(), store->format());
        QVERIFY2(!onDisk.contains(QStringLiteral("marker")), qPrintable(store->fileName()));
    }
}

void TestZemvoMainProxy::startDoneClearsTheRestartMark_data()
{
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("doHealthCheck");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<int>("healthChecks");
    QTest::newRow("started, with health check") << 0 << 1 << true << true << 1;
    QTest::newRow("started, no health check") << 0 << 1 << false << true << 0;
    // A proxy that did not start still needs its restart.
    QTest::newRow("failed") << -1 << 0 << true << false << 0;
}

// A finished start takes the server model's restart mark away only when the
// proxy came up; the health check follows the caller's wish.
void TestZemvoMainProxy::startDoneClearsTheRestartMark()
{
    QFETCH(int, apiStatus);
    QFETCH(int, result);
    QFETCH(bool, doHealthCheck);
    QFETCH(bool, cleared);
    QFETCH(int, healthChecks);
    ServerModel *model = m_main->serverModel();
    QVERIFY(model);
    QSignalSpy health(model, &ServerModel::signalHealthCheckRequested);
    model->setNeedZOAProxyRestart(true);
    auto *context = new ZemvoProxyStartContext(QStringLiteral("{}"), doHealthCheck, false, false);
    context->apiStatus = apiStatus;
    context->result = result;
    QVERIFY(QMetaObject::invokeMethod(m_main, "slotZOAProxyStartDone", Q_ARG(ZemvoProxyStartContext *, context)));
    QCOMPARE(model->needZOAProxyRestart(), !cleared);
    QCOMPARE(health.count(), healthChecks);
}

void TestZemvoMainProxy::bootstrapProxyConfigIsStored_data()
{
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<int>("version");
    QTest::newRow("configured") << QStringLiteral("{\"endpoint\":\"peer\"}") << 3;
    QTest::newRow("none") << QString() << 4;
}

// A sign-up's bootstrap hands the proxy configuration over: it is on disk
// in the server list with its version, and the server model, which the
// window reads, says whether there is one.
void TestZemvoMainProxy::bootstrapProxyConfigIsStored()
{
    QFETCH(QString, configuration);
    QFETCH(int, version);
    ServerModel *model = m_main->serverModel();
    QSignalSpy changed(model, &ServerModel::signalZOAProxyConfiguredChanged);
    m_main->setBootstrapProxyConfig(version, configuration);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model->isZOAProxyConfigured(), !configuration.isEmpty());
    QSettings *servers = m_main->serverListStore();
    QSettings onDisk(servers->fileName(), servers->format());
    QCOMPARE(ZemvoSettings::getProxyConfig(onDisk), configuration);
    QCOMPARE(ZemvoSettings::getRuziProxyConfigVersion(onDisk), version);
}

// A device reset while the proxy is still starting switches it off for
// good: the start ends without a tunnel and no application proxy is left.
void TestZemvoMainProxy::resetWhileStartingLeavesTheProxyOff()
{
    configure(true, nettest::unansweredTunnelConfiguration());
    ZemvoProxyMgr *proxy = ZemvoRuntime::getProxyMgr();
    Resumer resumer;
    m_main->slotZOAStartProxyOption(false, false, true, &resumer, kFinishInit);
    QTRY_VERIFY_WITH_TIMEOUT(proxy->isStarting(), 30000);
    m_main->slotResetDevice();
    // Longer than the tunnel's own 60 s time-out: the start ends either way.
    QTRY_COMPARE_WITH_TIMEOUT(resumer.calls.size(), 1, 120000);
    // Ended by the stop, not by the tunnel giving up on its own.
    QCOMPARE(resumer.calls.first(),
             (QVariantList{false, false, true, false, QStringLiteral("Proxy not running.")}));
    QVERIFY(!proxy->isStarting());
    QVERIFY(!proxy->isRunning());
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
}

QTEST_MAIN(TestZemvoMainProxy)
#include "tst_zemvoMainProxy.moc"
