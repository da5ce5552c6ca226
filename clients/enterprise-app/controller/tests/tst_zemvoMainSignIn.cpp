// The application controller signing a user in, keeping the session and
// ending it, with the runtime started against a real test server over TLS:
// a new device registers and signs in to the started state, the network
// configuration of a new security group is stored, the duties run only
// while started, failures by status, the forced device lock-out, the
// relogin back-off on a moved clock and the two-stage logout.
#include "zemvoMain.h"

#include "MessageBody.pb.h"
#include "ZemvoAudioVideoControlMessage.h"
#include "ZemvoAudioVideoControlMgr.h"
#include "ZemvoInbox.h"

#include "ATORegistrationHelper.h"
#include "AuthenticatingProxy.h"
#include "ZemvoProxyCredentials.h"
#include "ZemvoTaskScheduling.h"
#include "ZemvoTaskService.h"
#include "CoreRegistrationClient.h"
#include "DesktopLockProbe.h"
#include "LogindMock.h"
#include "EdsAddressBookMock.h"
#include "NetworkTestServer.h"
#include "ObjectStoreProcess.h"
#include "ZemvoFileCrypto.h"
#include "ZemvoFileTransferService.h"
#include "ZemvoFileTransferThread.h"
#include "ReadOnlyFolder.h"
#include "RegisteredClients.h"
#include "RuntimeWithTestServer.h"
#include "ServerModel.h"
#include "UserSelfProvisioningHelper.h"
#include "ZemvoProFreeWorkFlow.h"
#include "TaskServiceFixture.h"
#include "UpdateFeedServer.h"
#include "ZemvoWinSparkle.h"
#include "DeviceProvisioningData.h"
#include "NewDeviceLink.h"
#include "zemvoQuickMain.h"
#include "ActiveConvoController.h"
#include "ConvoModelMgr.h"

#include "DashboardData.h"
#include "EnvironmentMgr.h"
#include "Settings.h"
#include "Contact.h"
#include "ZemvoContactList.h"
#include "ZemvoConvo.h"
#include "ZemvoGetBotDirectoryContext.h"
#include "ZemvoConvoFind.h"
#include "ZemvoKeyVerificationMgr.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserList.h"
#include "ZemvoLoginContext.h"
#include "ZemvoNetworkInvitesGetContext.h"
#include "ZemvoNetworkRecord.h"
#include "ZemvoAccount.h"
#include "ZemvoRegisterUserContext.h"
#include "ZemvoMessageService.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoRuntime.h"
#include "ZemvoValueBridge.h"
#include "ZemvoSession.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoSettings.h"
#include "ZemvoWallClock.h"

#include <zemvocore/ZemvoCore.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QNetworkProxy>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using ZemvoCore::ZemvoRuntime;

namespace {
char g_program[] = "zemvo-desktop";
const QString kUser = QStringLiteral("cleo@example.org");
const QString kPassword = nettest::RegisteredClients::password;
const QString kAddressBookUser = QStringLiteral("dora@example.org");
constexpr int kWait = 60000;

// The controller's log lines, for the state transitions and texts it
// logged.
QMutex g_linesMutex;
QStringList g_lines;
QtMessageHandler g_previousHandler = nullptr;

void captureLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker locker(&g_linesMutex);
        g_lines.append(text);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

QStringList takeLines()
{
    QMutexLocker locker(&g_linesMutex);
    QStringList lines;
    lines.swap(g_lines);
    return lines;
}

// Whether a line the controller logged since the last take holds the text;
// takes the lines.
bool takeLinesContaining(const QString &text)
{
    return !takeLines().filter(text).isEmpty();
}

QStringList transitions(const QStringList &lines)
{
    QStringList states;
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("APPLICATION STATE TRANSITION: ")))
            states.append(line.mid(30));
    return states;
}

// The states a service reported, in order.
QList<int> serviceStates(const QSignalSpy &spy)
{
    QList<int> states;
    for (const QList<QVariant> &report : spy)
        states.append(report.at(0).toInt());
    return states;
}

// The signed-in account's server ID hash, as the server knows it.
QString serverIdHash()
{
    const auto session = ZemvoCore::ZemvoSession::activeSession();
    int32_t status = 0;
    return session ? qStringFromCFString(
                         zemvoContextGetUserHash(activeSessionGetActiveContext(session->handle(), &status)), true)
                   : QString();
}

// A clock the test moves; starts at the real time so the server's times
// make sense.
qint64 g_now = 0;
qint64 movedClock() { return g_now; }
} // namespace

class TestZemvoMainSignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void updatesFollowTheNetworkAndRearm();
    void newDeviceRegistersAndReachesStarted();
    void newSecurityGroupIsStoredInTheNetworkStores();
    void signInHandsTheObjectStoreToTheFileTransfers();
    void withdrawnProxyConfigurationStopsTheProxy();
    void serverLeftOutOfTheListIsReplaced();
    void healthCheckTellsTheWindow_data();
    void healthCheckTellsTheWindow();
    void unusableNetworkConfigurationFallsBackToTheDefaults();
    void reloginBackoffStaysWithinItsBounds();
    void sleepAndWakeSignInAgain();
    void desktopLockIsReportedOnChange();
    void oneToOneExpiryIsCappedToTheNetworkLimit();
    void roomsAreRecoveredAtTheFirstSynchronisation();
    void pushChannelStatesWhileStarted();
    void lookupsAddTheKnownAndInviteTheOthers();
    void networkInvitationsJoinOrOffer();
    void videoIdentityCheckAsksTheKeyVerification();
    void dutyTickChecksTheOpenConvoAndTheCalls();
    void listsHoldTheStoreBeforeTheMainScreen();
    void contactFinderFollowsTheUsersAnswer();
    void loginAnswerReachesTheAccountAndTheFlow();
    void botDirectoryMergesIntoTheUsers();
    void logoutWaitsForTheBackupRequest();
    void oneTimeCodeIsAskedFor();
    void signUpStepsComeBeforeTheStoreLoad();
    void unreadableStoreStopsTheSignIn();
    void administratorKickShowsItsNoticeAndLogsOut_data();
    void administratorKickShowsItsNoticeAndLogsOut();
    void forcedLockoutResetsTheDevice_data();
    void forcedLockoutResetsTheDevice();
    void handedOverBackupFillsTheStore();
    void failedHandOverRestoreResetsTheDevice();
    void newDeviceLinkEndsWithAClearError_data();
    void newDeviceLinkEndsWithAClearError();
    void newDeviceLinkSurvivesACut();
    void convoRestoreRetriesTransientFailures();
    void convoRestoreRefusalResetsTheAccount();
    void takeoverCodeIsAskedForAndChecked();
    // Before the password changes: it registers a new device with it.
    void registrationBehindAnAuthenticatingProxyAsksAndFinishes();
    void passwordFilesNotWrittenAreReportedAndRetried();
    void passwordChangeTakesEffectOnlyOnceAccepted();
    // Last: they leave the network on-premises.
    void onPremisesFirstSignInEndsWithItsReason_data();
    void onPremisesFirstSignInEndsWithItsReason();
    void onPremisesFirstSignInEnrolsTheUser();

private:
    bool signIn();
    bool signOutAsNewDevice();
    bool registerAgainAfterReset();
    void holdCachedCredentials();
    bool waitForState(int state, int timeoutMs = kWait);
    bool scriptNetworkConfig();
    QString caText() const;
    QStringList dataFiles() const;

    QTemporaryDir m_root;
    updatetest::UpdateFeedServer m_feed;
    LogindMock m_logind;
    std::unique_ptr<ObjectStoreProcess> m_objectStore;
    std::unique_ptr<nettest::NetworkTestServer> m_server;
    zemvoMain *m_main = nullptr;
    // The account's server ID hash, taken while signed in.
    QString m_userHash;
};

void TestZemvoMainSignIn::initTestCase()
{
    QVERIFY(m_root.isValid());
    QString why;
    QVERIFY2(m_feed.start(&why), qPrintable(why));
    g_now = QDateTime::currentSecsSinceEpoch();
    ZemvoWallClock::setSource(&movedClock);
    nettest::useLocalDeviceSecret(m_root.filePath("secrets"));
    // The network's configuration is scripted once the server's authority
    // is known (scriptNetworkConfig).
    // Dora is someone only the contact finder meets.
    QJsonObject accounts = nettest::defaultAccounts();
    QJsonArray people = accounts.value("accounts").toArray();
    people.append(QJsonObject{{"userId", kAddressBookUser}, {"networkId", "net-1"}, {"isActive", true}});
    accounts.insert("accounts", people);
    m_objectStore = std::make_unique<ObjectStoreProcess>();
    QVERIFY2(m_objectStore->isRunning(), qPrintable(m_objectStore->error()));
    m_server = std::make_unique<nettest::NetworkTestServer>(
        accounts, QStringList{QStringLiteral("--object-store"), m_objectStore->url()});
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    QVERIFY(nettest::startRuntimeWithServer(*m_server, g_program, m_root.filePath("data")));
    // The update feed is trusted beside the test server.
    m_feed.trustInProcess();
    g_previousHandler = qInstallMessageHandler(captureLine);
    QVERIFY(m_server->installServerKey());
    QVERIFY(scriptNetworkConfig());
    // The account exists; this installation is a new device of it.
    QCOMPARE(nettest::registerCoreDevice(*m_server, kUser, "cleo-laptop", true, kPassword), 0);
    m_main = zemvoMain::instance();
    QVERIFY(m_main);
    QVERIFY(m_logind.start());
    m_main->attachPowerEvents(m_logind.connection());
    // The front controller connects the administrator's events by name
    // once the main window exists; these tests run without one.
    QVERIFY(connect(ZemvoRuntime::getSwitchboardService(), &ZemvoSwitchboardService::signalAdminUserSuspend, m_main,
                    &zemvoMain::slotAdminUserSuspend, Qt::QueuedConnection));
    // No session bus: the lock check asks logind.
    m_main->setDesktopLockProbe(new DesktopLockProbe(QDBusConnection(QString()), m_logind.connection()));
    m_main->slotFinishInit(false, false, true, false, QString());
}

void TestZemvoMainSignIn::cleanupTestCase()
{
    // The requests the last sign-in started (network information, invites)
    // complete before the controller goes.
    QTest::qWait(1000);
    if (m_main && ZemvoCore::ZemvoSession::activeSession())
        m_main->completeLogout(true, ZemvoLoginMode::LOGIN_NATIVE, QString());
    delete m_main;
    ZemvoRuntime::shutdown();
    m_server.reset();
    ZemvoWallClock::setSource(nullptr);
    qInstallMessageHandler(g_previousHandler);
}

// Every network configuration carries this server's authority as its
// certificate: pinning is on, and a check pinned to anything else fails.
bool TestZemvoMainSignIn::scriptNetworkConfig()
{
    // The server's own address: a switch to one of the network's servers
    // reaches it again. The empty host is no server.
    const QJsonObject network{{"hosts", QJsonArray{m_server->origin().mid(int(qstrlen("https://"))), ""}},
                              {"certificates", QJsonArray{caText()}},
                              {"censorshipProxyConfigTimestamp", 1700000000},
                              {"censorshipProxyConfig", "proxy-config-text"},
                              {"voiceVideoHosts", QJsonArray{"vv1.example.org", ""}}};
    return m_server->script({{"path", "/getNetworkConfig.php"}, {"times", 1000}, {"sealed", network}});
}

QString TestZemvoMainSignIn::caText() const { return QString::fromLatin1(m_server->caPem()); }

bool TestZemvoMainSignIn::waitForState(int state, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (m_main->applicationState() != state && waited.elapsed() < timeoutMs)
        QTest::qWait(20);
    return m_main->applicationState() == state;
}

// Signed out with a stored account: the sign-in goes to the started state.
bool TestZemvoMainSignIn::signIn()
{
    m_main->slotLoginStart(kUser, kPassword, QString(), QStringLiteral("test"));
    return waitForState(zemvoMain::STARTED);
}

QStringList TestZemvoMainSignIn::dataFiles() const
{
    QDir directory(getDataLocation());
    return directory.entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// No store on this device: the login registers it, then signs in, loads the
// store, logs the message service and push channel in and starts once the
// first synchronisation ends. The duty tick works only from then on.
void TestZemvoMainSignIn::newDeviceRegistersAndReachesStarted()
{
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    m_main->slotDutyTick();
    QCOMPARE(m_main->dutyRuns(), 0);
    takeLines();
    m_main->slotLoginStart(kUser, kPassword, QString(), QStringLiteral("test"));
    QVERIFY(m_main->dashboard()->loginAnimation());
    QVERIFY(waitForState(zemvoMain::STARTED));
    const QStringList states = transitions(takeLines());
    QCOMPARE(states, (QStringList{"LOGIN_STARTED", "LOGIN_COMPLETE", "STARTED"}));
    QVERIFY(ZemvoDBAdapter::dbFileExists());
    QCOMPARE(ZemvoSettings::getLastSuccessfulUser(*m_main->userSettings()), kUser);
    QVERIFY(m_main->loginSynchronisation());
    QVERIFY(!m_main->databaseLoadPending());
    QVERIFY(m_main->statusTimer().isActive());
    QVERIFY(m_main->dutyTimer().isActive());
    QVERIFY(ZemvoRuntime::isSwitchboardLoggedIn());
    QTRY_VERIFY_WITH_TIMEOUT(!ZemvoSettings::getFirstLogin(*m_main->userSettings()), kWait);
    m_main->slotDutyTick();
    QCOMPARE(m_main->dutyRuns(), 1);
    m_userHash = serverIdHash();
}

// A security group the client has not seen: the configuration the server
// sends for it is stored in the server list and bootstrap stores.
void TestZemvoMainSignIn::newSecurityGroupIsStoredInTheNetworkStores()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    // The receipt also names a fallback key this device never made.
    QVERIFY(m_server->setLoginReceiptMembers(serverIdHash(), {{"security_group_id", "group-7"},
                                                             {"loginValueB", 4242},
                                                             {"fallbackKeyId", 7}}));
    m_main->slotRefreshSettings();
    QVERIFY(waitForState(zemvoMain::STARTED));
    takeLines();
    m_main->slotReloginStart();
    QVERIFY(waitForState(zemvoMain::STARTED));
    QVERIFY(takeLines().contains("SERVER SUBMIITED FALLBACK KEY: Is not a recognized client active fallback key. "
                                 "Please submit logs to desktop engineering."));
    QSettings *servers = m_main->serverListStore();
    QTRY_COMPARE_WITH_TIMEOUT(ZemvoSettings::getLastSecurityGroupId(*servers), QStringLiteral("group-7"), kWait);
    QCOMPARE(ZemvoSettings::getLastModified(*servers), qint64(4242));
    QCOMPARE(ZemvoSettings::getServers(*servers), (QStringList{m_server->origin(), "https://"}));
    QCOMPARE(ZemvoSettings::getVoiceVideoServers(*servers), QStringList{"vv1.example.org"});
    QCOMPARE(ZemvoSettings::getCerts(*servers), QStringList{caText()});
    QCOMPARE(ZemvoSettings::getCerts(*m_main->bootstrapStore()), ZemvoSettings::getCerts(*servers));
    QCOMPARE(ZemvoSettings::getProxyConfig(*servers), QStringLiteral("proxy-config-text"));
    QCOMPARE(ZemvoSettings::getLastProxyModified(*servers), qint64(1700000000));
    // The window's server model follows with the servers it may use; a
    // first configuration asks for no proxy restart.
    QCOMPARE(m_main->serverModel()->servers(), QStringList{m_server->origin()});
    QVERIFY(!m_main->networkRefreshPending());
    QVERIFY(m_main->serverModel()->isZOAProxyConfigured());
    QVERIFY(!m_main->serverModel()->needZOAProxyRestart());
    // The quick responses came along.
    QTRY_COMPARE_WITH_TIMEOUT(m_main->preferences()->loadQuickResponses(),
                              (QStringList{"On my way", "Call you later"}), kWait);
}

// The sign-in's receipt names the object store: the file transfers use it
// from then on, with nothing else configuring them.
void TestZemvoMainSignIn::signInHandsTheObjectStoreToTheFileTransfers()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    ZemvoFileTransferService *transfers = ZemvoRuntime::getFileTransferService();
    QVERIFY(transfers);
    const QByteArray contents = QByteArray("pinned files of the week\n").repeated(100);
    QSignalSpy uploaded(transfers, &ZemvoFileTransferService::fileUploadPinnedFileCompleted);
    QSignalSpy failed(transfers, &ZemvoFileTransferService::fileUploadError);
    QVERIFY(ZemvoRuntime::scheduleUploadByteArray(contents, QString(), newAttachmentKey(), UPLOAD_PINNED_FILE));
    QTRY_VERIFY_WITH_TIMEOUT(!uploaded.isEmpty() || !failed.isEmpty(), kWait);
    QVERIFY(failed.isEmpty());
    const QByteArray stored = m_objectStore->objectBytes(uploaded.at(0).at(1).toString());
    QVERIFY(!stored.isEmpty() && stored.indexOf(contents.left(16)) < 0);
    QCOMPARE(uploaded.at(0).at(2).toString(), QStringLiteral("127.0.0.1"));
}

// The network took back the proxy configuration it had: the running proxy
// (the stand-in that always counts as running, production switch off)
// stops, the restart mark goes and the user's proxy option is switched
// off. The services sign in again without it: the message service once its
// logout has ended (logged in before that, it would be logged out by it
// and stay so), then the push channel.
void TestZemvoMainSignIn::withdrawnProxyConfigurationStopsTheProxy()
{
    QVERIFY(waitForState(zemvoMain::STARTED));
    QSettings *servers = m_main->serverListStore();
    ServerModel *model = m_main->serverModel();
    m_main->preferences()->setEnableZOAProxy(true);
    QSignalSpy health(model, &ServerModel::signalHealthCheckRequested);
    QVERIFY(m_main->applyNetworkConfig(ZemvoSettings::getServers(*servers), {}, ZemvoSettings::getCerts(*servers),
                                       ZemvoSettings::getLastSecurityGroupId(*servers),
                                       ZemvoSettings::getLastModified(*servers),
                                       ZemvoSettings::getLastProxyModified(*servers) + 1, QString()));
    QVERIFY(model->needZOAProxyRestart());
    QVERIFY(!model->isZOAProxyConfigured());
    takeLines();
    QSignalSpy messageStates(ZemvoRuntime::getMessageService(), &ZemvoMessageService::signalState);
    m_main->reconcileZOAProxy();
    QVERIFY(!model->needZOAProxyRestart());
    QCOMPARE(health.count(), 1);
    QVERIFY(!m_main->preferences()->isEnableZOAProxy());
    QTRY_COMPARE_WITH_TIMEOUT(serviceStates(messageStates),
                              (QList<int>{ZemvoServiceStates::LoggedOut, ZemvoServiceStates::LoggedIn}), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(ZemvoRuntime::isSwitchboardLoggedIn(), kWait);
    // Anything else on its way has arrived too; the services stay in.
    QTest::qWait(1500);
    QVERIFY(ZemvoRuntime::isMessageServiceLoggedIn());
    QVERIFY(ZemvoRuntime::isSwitchboardLoggedIn());
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    QCOMPARE(takeLines().count("REFRESHING SETTINGS: Started"), 0);
}

// The network's new list leaves the current server out: the next start
// switches to one of the listed servers, and the services sign in again
// there with one settings refresh, whose answer completes the state. A
// switch back by hand restarts the services without a refresh.
void TestZemvoMainSignIn::serverLeftOutOfTheListIsReplaced()
{
    QVERIFY(waitForState(zemvoMain::STARTED));
    QSettings *servers = m_main->serverListStore();
    ServerModel *model = m_main->serverModel();
    const QString other = QStringLiteral("https://localhost:%1").arg(m_server->port());
    model->setRandomIndex([](int) { return 0; });
    QVERIFY(m_main->applyNetworkConfig({other}, {}, ZemvoSettings::getCerts(*servers),
                                       ZemvoSettings::getLastSecurityGroupId(*servers),
                                       ZemvoSettings::getLastModified(*servers),
                                       ZemvoSettings::getLastProxyModified(*servers), QString()));
    QVERIFY(m_main->networkRefreshPending());
    takeLines();
    m_main->slotReloginStart();
    QTRY_VERIFY_WITH_TIMEOUT(m_main->applicationState() == zemvoMain::STARTED && !m_main->networkRefreshPending(),
                             kWait);
    QCOMPARE(ZemvoAppContext::baseURL(), other + QStringLiteral("/117/src"));
    QCOMPARE(ZemvoSettings::getBaseURL(*m_main->bootstrapStore()), other);
    QTRY_VERIFY_WITH_TIMEOUT(ZemvoRuntime::isMessageServiceLoggedIn() && ZemvoRuntime::isSwitchboardLoggedIn(), kWait);
    QTest::qWait(1000);
    QStringList lines = takeLines();
    QCOMPARE(lines.count("REFRESHING SETTINGS: Started"), 1);
    QCOMPARE(transitions(lines), (QStringList{"RELOGIN_STARTED", "RELOGIN_COMPLETE", "STARTED", "RELOGIN_STARTED",
                                              "RELOGIN_COMPLETE", "STARTED"}));

    model->setServers({other, m_server->origin()});
    QVERIFY(!model->changeServer(QStringLiteral("localhost"), true)); // already there
    QVERIFY(model->changeServer(QStringLiteral("127.0.0.1"), true));
    QCOMPARE(ZemvoAppContext::baseURL(), m_server->baseUrl());
    QTRY_VERIFY_WITH_TIMEOUT(ZemvoRuntime::isMessageServiceLoggedIn() && ZemvoRuntime::isSwitchboardLoggedIn(), kWait);
    QTest::qWait(1000);
    lines = takeLines();
    QCOMPARE(lines.count("REFRESHING SETTINGS: Started"), 0);
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    ZemvoSettings::setServers(*servers, model->servers());
}

void TestZemvoMainSignIn::healthCheckTellsTheWindow_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<bool>("connected");
    QTest::newRow("answers") << 200 << true;
    QTest::newRow("unavailable") << 503 << false;
}

// A proxy that came up asks for the current server to be checked: its
// heartbeat's answer is what the window shows as the server connection.
void TestZemvoMainSignIn::healthCheckTellsTheWindow()
{
    QFETCH(int, httpStatus);
    QFETCH(bool, connected);
    if (httpStatus != 200)
        QVERIFY(m_server->script({{"path", "/heartbeat.php"}, {"httpStatus", httpStatus}}));
    DashboardData *dashboard = m_main->dashboard();
    dashboard->slotIsServerConnected(!connected);
    QSignalSpy done(m_main->serverModel(), &ServerModel::signalServerConnected);
    m_main->serverModel()->clearZOAProxyRestart(true, true);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kWait);
    QCOMPARE(done.first().first().toBool(), connected);
    QCOMPARE(dashboard->isServerConnected(), connected);
}

// No servers or no certificates: the stored list stays; the defaults are
// put in its place, or made from the current settings when there are none.
void TestZemvoMainSignIn::unusableNetworkConfigurationFallsBackToTheDefaults()
{
    QSettings *servers = m_main->serverListStore();
    QSettings *defaults = m_main->defaultBootstrapStore();
    const QStringList before = ZemvoSettings::getServers(*servers);
    QVERIFY(!m_main->applyNetworkConfig({"https://a.example"}, {}, {}, "g", 1, 0, QString()));
    QVERIFY(!m_main->applyNetworkConfig({}, {}, {"cert"}, "g", 1, 0, QString()));
    QCOMPARE(ZemvoSettings::getServers(*servers), before);

    defaults->clear();
    m_main->applyDefaultNetworkConfig("group-8", 99);
    QCOMPARE(ZemvoSettings::getLastSecurityGroupId(*servers), QStringLiteral("group-8"));
    const QString generated = ZemvoSettings::getBaseURL(*defaults);
    QVERIFY(!generated.isEmpty());
    QCOMPARE(ZemvoSettings::getCerts(*defaults), ZemvoSettings::getCerts(*m_main->bootstrapStore()));
    QCOMPARE(ZemvoSettings::getServers(*servers), before);

    ZemvoSettings::setCerts(*defaults, {"default-cert"});
    m_main->applyDefaultNetworkConfig("group-9", 100);
    QCOMPARE(ZemvoSettings::getServers(*servers), QStringList{generated});
    QCOMPARE(m_main->serverModel()->servers(), QStringList{generated});
    QCOMPARE(ZemvoSettings::getCerts(*servers), QStringList{"default-cert"});
    QCOMPARE(ZemvoSettings::getLastSecurityGroupId(*servers), QStringLiteral("group-9"));
    QVERIFY(m_main->networkRefreshPending());
}

// Consecutive failed relogins wait a random [2, 2^(n+1)) seconds, n at most
// 7; the next tick after the delay on the moved clock tries again. A
// success resets the count.
void TestZemvoMainSignIn::reloginBackoffStaysWithinItsBounds()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    const int failures = 9;
    QVERIFY(m_server->script({{"path", "/doLogin.php"}, {"times", failures}, {"httpStatus", 503}}));
    m_main->slotReloginStart();
    for (int n = 1; n <= failures; ++n) {
        QVERIFY2(waitForState(zemvoMain::RELOGIN_FAILED), qPrintable(QString::number(n)));
        const quint64 count = m_main->reloginBackoffCount();
        QCOMPARE(count, quint64(qMin(n, 7)));
        const qint64 delay = m_main->reloginTime() + zemvoMain::kOnlineReloginSeconds - g_now;
        QVERIFY2(delay >= 2 && delay < (qint64(1) << (count + 1)), qPrintable(QString::number(delay)));
        m_main->slotStatus(); // not due yet
        QCOMPARE(m_main->applicationState(), int(zemvoMain::RELOGIN_FAILED));
        g_now += delay + 1;
        m_main->slotStatus();
        if (n < failures)
            QCOMPARE(m_main->applicationState(), int(zemvoMain::RELOGIN_STARTED));
    }
    QVERIFY(waitForState(zemvoMain::STARTED));
    QCOMPARE(m_main->reloginBackoffCount(), quint64(0));
}

// logind announces the sleep and the wake-up: the push channel goes off,
// and the next status tick after the wake signs in again.
void TestZemvoMainSignIn::sleepAndWakeSignInAgain()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    // A refresh on another server leaves the services signing in.
    QTRY_VERIFY_WITH_TIMEOUT(ZemvoRuntime::isSwitchboardLoggedIn(), kWait);
    takeLines();
    QVERIFY(m_logind.emitPrepareForSleep(true));
    QVERIFY(waitForState(zemvoMain::SLEEP, 10000));
    QVERIFY(m_logind.emitPrepareForSleep(true)); // a repeat is one transition
    QVERIFY(m_logind.emitPrepareForSleep(false));
    QVERIFY(waitForState(zemvoMain::WAKE, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!ZemvoRuntime::isSwitchboardLoggedIn(), 10000);
    QSignalSpy waking(m_main, &zemvoMain::signalWakingUp);
    m_main->slotStatus();
    QCOMPARE(waking.count(), 1);
    QVERIFY(waitForState(zemvoMain::STARTED));
    QCOMPARE(transitions(takeLines()),
             (QStringList{"SLEEP", "WAKE", "RELOGIN_STARTED", "RELOGIN_COMPLETE", "STARTED"}));
    QTRY_VERIFY_WITH_TIMEOUT(ZemvoRuntime::isSwitchboardLoggedIn(), kWait);
}

// The session's LockedHint: a change is noted once, whichever way.
void TestZemvoMainSignIn::desktopLockIsReportedOnChange()
{
    QVERIFY(!m_main->desktopLocked());
    QVERIFY(m_logind.setLockedHint(true));
    m_main->checkDesktopLock(true);
    QVERIFY(m_main->desktopLocked());
    QVERIFY(m_logind.setLockedHint(false));
    m_main->checkDesktopLock(false);
    QVERIFY(!m_main->desktopLocked());
}

// The window's lists take the store's conversations before the push
// channel signs in for the first message synchronisation: the main screen's
// rows are there by the time it shows in the started state.
void TestZemvoMainSignIn::listsHoldTheStoreBeforeTheMainScreen()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
    QVERIFY(waitForState(zemvoMain::LOGOUT));
    zemvoQuickMain quick(m_main, m_main->preferences(), m_main->dashboard());
    m_main->attachFrontController(&quick);
    ConvoModelMgr *lists = quick.convoModelMgr();
    const QList<ConvoModel *> models{lists->combinedConvoModel(), lists->roomConvoModel(), lists->dmConvoModel()};
    const auto rows = [&models] {
        int count = 0;
        for (ConvoModel *model : models)
            count += model->rowCount();
        return count;
    };
    QCOMPARE(rows(), 0);
    // Whether the push channel was signed in when the rows came.
    QList<bool> channelWithRows;
    const auto note = [&] {
        if (rows() > 0)
            channelWithRows << ZemvoRuntime::isSwitchboardLoggedIn();
    };
    for (ConvoModel *model : models) {
        connect(model, &QAbstractItemModel::rowsInserted, &quick, note);
        connect(model, &QAbstractItemModel::modelReset, &quick, note);
    }
    QVERIFY(signIn());
    QVERIFY(rows() > 0);
    QVERIFY(!channelWithRows.isEmpty());
    QVERIFY(!channelWithRows.first());
    QVERIFY(ZemvoRuntime::isSwitchboardLoggedIn());
}

// The status requests the server answered that asked about the user.
static int statusRequestsFor(nettest::NetworkTestServer &server, const QString &userId)
{
    int count = 0;
    for (const QJsonValue &request : server.userStatusRequests())
        for (const QJsonValue &asked : request.toArray())
            if (asked.toObject().value("userId").toString() == userId
                || asked.toObject().value("uname").toString() == userId)
                ++count;
    return count;
}

// How many requests of the server's log went to that path.
static int requestsTo(nettest::NetworkTestServer &server, const QString &path);

// With a conversation open and a call shown as running in it, each duty
// tick of a started session asks for the status of the conversation's
// members when it is due, and for the status of the running calls unless
// the user is in a call. Asleep, the tick asks for nothing.
void TestZemvoMainSignIn::dutyTickChecksTheOpenConvoAndTheCalls()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    zemvoQuickMain quick(m_main, m_main->preferences(), m_main->dashboard());
    m_main->attachFrontController(&quick);
    quick.attachSessionModels(nullptr);
    ZemvoConvoFind find;
    QVERIFY(find.addUserName(nettest::userId));
    ZemvoCore::ZemvoConvo *convo = find.serviceExecute();
    QVERIFY(convo);
    QTRY_VERIFY_WITH_TIMEOUT(quick.convoModelMgr()->findByVGroupId(convo->vGroupID), kWait);
    QVERIFY(quick.convoActivator()->activateConvo(convo->vGroupID));
    QTest::qWait(1500); // the opening's own status check has been answered
    ZemvoCore::ZemvoUser *member = ZemvoCore::getUserWithUserID(nettest::userId);
    QVERIFY(member);
    const QString callStatus = QStringLiteral("/getCallStatus.php");
    // Each tick finds the status due and the call shown as running (the
    // server's answer ends it here, as the server knows no such call).
    const auto tick = [&] {
        convo->statusRefreshTime = 0;
        member->profileRefreshTime = 0;
        convo->currentCall.active = true;
        convo->currentCall.vGroupID = QStringLiteral("call-") + convo->vGroupID;
        const int statuses = statusRequestsFor(*m_server, nettest::userId);
        const int calls = requestsTo(*m_server, callStatus);
        m_main->slotDutyTick();
        QTest::qWait(1500); // what the tick sent has been answered
        return qMakePair(statusRequestsFor(*m_server, nettest::userId) - statuses,
                         requestsTo(*m_server, callStatus) - calls);
    };
    QCOMPARE(tick(), qMakePair(1, 1));
    m_main->dashboard()->setInCall(true);
    QCOMPARE(tick(), qMakePair(1, 0));
    m_main->dashboard()->setInCall(false);

    QVERIFY(m_logind.emitPrepareForSleep(true));
    QVERIFY(waitForState(zemvoMain::SLEEP, 10000));
    QCOMPARE(tick(), qMakePair(0, 0));
    QVERIFY(m_logind.emitPrepareForSleep(false));
    QVERIFY(waitForState(zemvoMain::WAKE, 10000));
    m_main->slotStatus();
    QVERIFY(waitForState(zemvoMain::STARTED));
    QTRY_VERIFY_WITH_TIMEOUT(ZemvoRuntime::isSwitchboardLoggedIn(), kWait);
    QCOMPARE(tick(), qMakePair(1, 1));
    convo->currentCall.active = false;
}

// A lowered network maximum brings one-to-one conversations down to it
// (time-to-live 0, never expiring, is over any maximum); a room keeps what
// its moderators set.
void TestZemvoMainSignIn::oneToOneExpiryIsCappedToTheNetworkLimit()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    QVERIFY(self);
    using ZemvoCore::ZemvoConvo;
    new ZemvoConvo(QStringLiteral("O-week"), QStringLiteral("week"), {self}, 604800, ZemvoConvo::OneToOne, true, 0, false);
    new ZemvoConvo(QStringLiteral("O-never"), QStringLiteral("never"), {self}, 0, ZemvoConvo::OneToOne, true, 0, false);
    new ZemvoConvo(QStringLiteral("O-hour"), QStringLiteral("hour"), {self}, 3600, ZemvoConvo::OneToOne, true, 0, false);
    new ZemvoConvo(QStringLiteral("S-room"), QStringLiteral("room"), {self}, 604800, ZemvoConvo::Room, true, 0, false);
    QSignalSpy ttl(m_main, &zemvoMain::signalChangeTTL);
    ZemvoRuntime::getEnvironmentMgr()->setMaxMessageTTL(86400);
    QTRY_COMPARE_WITH_TIMEOUT(ttl.count(), 2, 10000);
    QTest::qWait(50); // nothing more follows
    QMap<QString, int> changed;
    for (const QList<QVariant> &change : ttl)
        changed.insert(change.at(0).toString(), change.at(1).toInt());
    QCOMPARE(changed, (QMap<QString, int>{{"O-week", 86400}, {"O-never", 86400}}));
    ttl.clear();
    ZemvoRuntime::getEnvironmentMgr()->setMaxMessageTTL(0); // no limit: nothing changes
    QTest::qWait(50);
    QCOMPARE(ttl.count(), 0);
}

// The pages of the store file that hold a table and its indexes, and the
// file's page size, read over the signed-in store.
static QList<qint64> tablePages(const QString &table, qint64 *pageSize)
{
    const QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    QSqlQuery size(QStringLiteral("PRAGMA cipher_page_size"), db);
    *pageSize = size.next() ? size.value(0).toLongLong() : 0;
    QList<qint64> pages;
    QSqlQuery roots(db);
    roots.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE tbl_name = ? AND rootpage > 0"));
    roots.addBindValue(table);
    roots.exec();
    while (roots.next())
        pages.append(roots.value(0).toLongLong());
    return pages;
}

// Those pages of the store file, each as it is now, or written over with
// what `replace` gives for it; empty when the file cannot be used.
static QList<QByteArray> storePages(const QList<qint64> &pages, qint64 pageSize,
                                    const std::function<QByteArray(int, const QByteArray &)> &replace = {})
{
    QFile file(ZemvoDBAdapter::databaseFilePath());
    if (!file.open(replace ? QIODevice::ReadWrite : QIODevice::ReadOnly))
        return {};
    QList<QByteArray> contents;
    for (int n = 0; n < pages.size(); ++n) {
        const qint64 offset = (pages.at(n) - 1) * pageSize;
        if (!file.seek(offset))
            return {};
        QByteArray page = file.read(pageSize);
        if (page.size() != pageSize)
            return {};
        if (replace) {
            page = replace(n, page);
            if (!file.seek(offset) || file.write(page) != pageSize)
                return {};
        }
        contents.append(page);
    }
    return contents;
}

// The conversations' pages of the store are damaged while signed out: the
// next sign-in opens the store and reads its users, but the conversations
// cannot be read. The sign-in stops with the failure told to the window,
// no session stays, and the store is neither replaced nor written over:
// once the pages are mended, the same store signs in with everything it
// had.
void TestZemvoMainSignIn::unreadableStoreStopsTheSignIn()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    QVERIFY(self);
    const QString kept = QStringLiteral("O-kept-through-damage");
    new ZemvoCore::ZemvoConvo(kept, QStringLiteral("kept"), {self}, 3600, ZemvoCore::ZemvoConvo::OneToOne, true, 0,
                              false);
    const auto storedConvos = [] {
        QSqlQuery count(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Convo"), ZemvoDBAdapter::getDatabase());
        return count.next() ? count.value(0).toInt() : -1;
    };
    const int convos = storedConvos();
    QVERIFY(convos >= 1);
    qint64 pageSize = 0;
    const QList<qint64> pages = tablePages(QStringLiteral("Zemvo_Convo"), &pageSize);
    QVERIFY(pageSize >= 512 && !pages.isEmpty());
    m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
    QVERIFY(waitForState(zemvoMain::LOGOUT));
    // Closed, the store is whole in its file.
    QVERIFY(!QFileInfo::exists(ZemvoDBAdapter::databaseFilePath() + QStringLiteral("-wal"))
            || QFileInfo(ZemvoDBAdapter::databaseFilePath() + QStringLiteral("-wal")).size() == 0);
    const QList<QByteArray> whole = storePages(pages, pageSize);
    QCOMPARE(whole.size(), pages.size());
    const QList<QByteArray> damaged = storePages(pages, pageSize, [](int, QByteArray page) {
        for (int i = 64; i < 128; ++i)
            page[i] = char(page.at(i) ^ 0x5a);
        return page;
    });
    QCOMPARE(damaged.size(), pages.size());
    const qint64 fileSize = QFileInfo(ZemvoDBAdapter::databaseFilePath()).size();

    QSignalSpy errors(m_main, &zemvoMain::signalError);
    QSignalSpy loggingOut(m_main, &zemvoMain::signalLoggingout);
    takeLines();
    m_main->slotLoginStart(kUser, kPassword, QString(), QStringLiteral("test"));
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kWait);
    QCOMPARE(errors.first().at(0).toString(),
             QStringLiteral("The messages stored on this device could not be loaded, so the sign-in has stopped. "
                            "Please sign in again."));
    QVERIFY(waitForState(zemvoMain::LOGOUT));
    QTest::qWait(500); // nothing more follows
    QCOMPARE(transitions(takeLines()), (QStringList{"LOGIN_STARTED", "LOGOUT"}));
    QCOMPARE(loggingOut.count(), 1);
    QVERIFY(!ZemvoCore::ZemvoSession::activeSession());
    QVERIFY(!ZemvoRuntime::isSwitchboardLoggedIn());
    QVERIFY(m_main->databaseLoadPending());
    // The same file, its damaged pages as they were left.
    QVERIFY(ZemvoDBAdapter::dbFileExists());
    QVERIFY(QFileInfo(ZemvoDBAdapter::databaseFilePath()).size() >= fileSize);
    QCOMPARE(storePages(pages, pageSize), damaged);
    QCOMPARE(ZemvoSettings::getLastSuccessfulUser(*m_main->userSettings()), kUser);

    QCOMPARE(storePages(pages, pageSize, [&whole](int n, const QByteArray &) { return whole.at(n); }), whole);
    QVERIFY(signIn());
    QVERIFY(ZemvoCore::getConvoWithVGroupID(kept));
    QCOMPARE(storedConvos(), convos);
}

// The vGroupIDs the log's recovery requests named, in order.
static QStringList recoveryRequests(const QStringList &lines)
{
    QStringList rooms;
    const QString marker = QStringLiteral("ROOM VGROUP-ID              : ");
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("RECOVERY: Sending Recovery Request")))
            continue;
        const int at = line.indexOf(marker);
        rooms.append(line.mid(at + marker.size()).section(QLatin1Char('\n'), 0, 0));
    }
    return rooms;
}

// A device new to the account asks for the state of every room and group
// once its first synchronisation ends, never for a one-to-one
// conversation; each request leaves its room pending. The next sign-in asks
// once more for each room still pending and marks it as retried; the one
// after asks for none.
void TestZemvoMainSignIn::roomsAreRecoveredAtTheFirstSynchronisation()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    new ZemvoCore::ZemvoConvo(QStringLiteral("G-group"), QStringLiteral("group"), {self}, 3600,
                              ZemvoCore::ZemvoConvo::Group, true, 0, false);
    const QStringList rooms{"G-group", "S-room"};
    const auto pending = [&rooms] {
        QList<int> states;
        for (const QString &room : rooms)
            states.append(ZemvoCore::getConvoWithVGroupID(room)->getPendingRecovery());
        return states;
    };
    const auto signInAgain = [this] {
        m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
        if (!waitForState(zemvoMain::LOGOUT))
            return false;
        takeLines();
        return signIn();
    };
    QVERIFY(signOutAsNewDevice());
    takeLines();
    QVERIFY(signIn());
    QTRY_VERIFY_WITH_TIMEOUT(!ZemvoSettings::getFirstLogin(*m_main->userSettings()), kWait);
    QStringList asked = recoveryRequests(takeLines());
    asked.sort();
    QCOMPARE(asked, rooms);
    QTRY_COMPARE_WITH_TIMEOUT(pending(), (QList<int>{1, 1}), kWait);

    QVERIFY(signInAgain());
    QTRY_COMPARE_WITH_TIMEOUT(pending(), (QList<int>{2, 2}), kWait);
    QStringList lines = takeLines();
    asked = recoveryRequests(lines);
    asked.sort();
    QCOMPARE(asked, rooms);
    QCOMPARE(lines.filter(QStringLiteral("UNRECOVERED ROOM:")).size(), 2);

    QVERIFY(signInAgain());
    QTest::qWait(500);
    lines = takeLines();
    QCOMPARE(recoveryRequests(lines), QStringList());
    QCOMPARE(lines.filter(QStringLiteral("UNRECOVERED ROOM:")).size(), 2);
}

// While started, a lost push channel only clears the connected mark; a
// sender validation failure logs out whatever the state. The message
// service is listed once among the running services.
void TestZemvoMainSignIn::pushChannelStatesWhileStarted()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    QCOMPARE(ZemvoCore::ZemvoSession::runningServices().count(QStringLiteral("MessageService")), 1);
    m_main->slotMessageServiceState(ZemvoServiceStates::LoggedIn, 0);
    QCOMPARE(ZemvoCore::ZemvoSession::runningServices().count(QStringLiteral("MessageService")), 1);
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    for (SBSessionStatus status : {StatusSyncEnd, StatusLoginFailed, StatusSyncWait})
        m_main->slotSwitchboardServiceState(ZemvoServiceStates::LoggedOut, status, QString(), 0);
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    QVERIFY(m_main->dashboard()->isServerConnected());
    m_main->slotSwitchboardServiceState(ZemvoServiceStates::LoggedOut, StatusConnectionLost, QString(), 0);
    QVERIFY(!m_main->dashboard()->isServerConnected());
    QCOMPARE(errors.count(), 0);
    m_main->slotSwitchboardServiceState(ZemvoServiceStates::LoggedOut, StatusValidationFailure, QString(), 0);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toString(),
             QStringLiteral("Server connectivity error has occurred, you are being logged out. No data loss."));
    QCOMPARE(m_main->applicationState(), int(zemvoMain::LOGOUT));
    QVERIFY(signIn());
}

// How many requests of the server's log went to that path.
static int requestsTo(nettest::NetworkTestServer &server, const QString &path)
{
    int count = 0;
    for (const QJsonValue &request : server.requests())
        if (request.toObject().value("target").toString().endsWith(path))
            ++count;
    return count;
}

// A looked-up address of someone using the service adds that user to the
// contacts, known by that address; an address or a phone number of nobody
// is invited.
void TestZemvoMainSignIn::lookupsAddTheKnownAndInviteTheOthers()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    QSignalSpy notices(m_main, &zemvoMain::signalContactNotice);
    m_main->inviteByEmail(nettest::userId);
    QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 1, kWait);
    QCOMPARE(notices.first().at(0).toString(), "We added " + nettest::userId + " to your contacts list");
    QCOMPARE(notices.first().at(1).toString(), QStringLiteral("Contact found"));
    QVERIFY(ZemvoCore::getUserWithUserID(nettest::userId));

    const int before = requestsTo(*m_server, "/inviteUsers.php");
    m_main->inviteByEmail(QStringLiteral("nobody@example.org"));
    m_main->inviteByPhone(QStringLiteral("+15550100"));
    QTRY_COMPARE_WITH_TIMEOUT(requestsTo(*m_server, "/inviteUsers.php"), before + 2, kWait);
    QCOMPARE(notices.count(), 1);
}

// The first invitation of the server's answer: a user in no network joins
// it; one in a network is offered it; one without administrators is left.
void TestZemvoMainSignIn::networkInvitationsJoinOrOffer()
{
    const auto session = ZemvoCore::ZemvoSession::activeSession();
    QVERIFY(session && session->account());
    const QString ownNetwork = session->account()->networkId;
    QSignalSpy joins(m_main, &zemvoMain::signalJoinNetwork);
    QSignalSpy offers(m_main, &zemvoMain::signalNetworkInvitation);
    const auto answer = [](const QStringList &admins) {
        auto *context = new ZemvoNetworkInvitesGetContext(0);
        auto invite = std::make_unique<ZemvoNetworkRecord>();
        invite->networkId = QStringLiteral("net-9");
        invite->name = QStringLiteral("Ninth");
        invite->admins = admins;
        context->invites.push_back(std::move(invite));
        return context;
    };
    m_main->slotNetworkInvitesDone(answer({}));
    m_main->slotNetworkInvitesDone(answer({"boss@example.org"}));
    QCOMPARE(offers.count(), 1);
    QCOMPARE(offers.first(), (QList<QVariant>{"net-9", "Ninth", "boss@example.org"}));
    session->account()->networkId = QStringLiteral("0");
    m_main->slotNetworkInvitesDone(answer({"boss@example.org"}));
    session->account()->networkId = ownNetwork;
    QCOMPARE(joins.count(), 1);
    QCOMPARE(joins.first().at(0).toString(), QStringLiteral("net-9"));
    QCOMPARE(offers.count(), 1);
}

// A video identity check finds or makes the one-to-one conversation and
// has the key verification manager send its request there; a name of
// nobody makes no conversation.
void TestZemvoMainSignIn::videoIdentityCheckAsksTheKeyVerification()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    m_main->slotSendVideoId(nettest::userId);
    ZemvoConvoFind find;
    QVERIFY(find.addUserName(nettest::userId));
    ZemvoCore::ZemvoConvo *convo = find.serviceExecute();
    QVERIFY(convo);
    QCOMPARE(convo->guiVerificationState, int(ZemvoCore::ZemvoKeyVerificationMgr::StateRequested));
    QCOMPARE(errors.count(), 0);
    m_main->slotSendVideoId(QStringLiteral("not a user name"));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Could not create convo."));
}

// The user's answer to the contact-finder question is stored and starts or
// stops the finder; a refusal is answered with the edition's notice. The
// finder reads the desktop's address book: its people join the contact
// list, and the one the server knows joins the user list. Without leave to
// use the address book nothing is read; taking the leave back forgets what
// the finder found in it, and only that.
void TestZemvoMainSignIn::contactFinderFollowsTheUsersAnswer()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    QVERIFY(!ZemvoCore::getUserWithUserID(kAddressBookUser));
    EdsAddressBookMock book;
    QVERIFY(book.start({"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dora Marsh\r\nEMAIL;TYPE=WORK:" + kAddressBookUser
                            + "\r\nEND:VCARD\r\n",
                        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Sam Stranger\r\nEMAIL:sam@elsewhere.example\r\n"
                        "TEL;TYPE=CELL:+15550199\r\nEND:VCARD\r\n",
                        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Address\r\nEND:VCARD\r\n"}));
    const QByteArray sessionBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", book.address().toUtf8());
    ZemvoSettings &settings = *m_main->userSettings();
    ZemvoContactList &found = ZemvoContactList::instance();
    const auto fromAddressBook = [&found] {
        QStringList names;
        for (const Contact *contact : found.entries())
            if (contact->source == 1)
                names.append(contact->name);
        names.sort();
        return names;
    };
    QSignalSpy notices(m_main, &zemvoMain::signalContactNotice);
    takeLines();
    const int lookupsBefore = requestsTo(*m_server, "/getXUsers.php");
    m_main->slotFriendFinderConfigComplete(true);
    QVERIFY(ZemvoSettings::getFriendFinder(settings) && ZemvoSettings::getContactsPermission(settings));
    QStringList lines = takeLines();
    QVERIFY(lines.contains("CONTACT FINDER: enabled"));
    QVERIFY(lines.contains("CONTACT FINDER: starting friend finder service."));
    QCOMPARE(notices.count(), 0);
    // Dora is found and listed; the stranger stays an address book entry.
    QTRY_VERIFY_WITH_TIMEOUT(ZemvoCore::getUserWithUserID(kAddressBookUser), kWait);
    ZemvoCore::ZemvoUser *dora = ZemvoCore::getUserWithUserID(kAddressBookUser);
    QTRY_VERIFY_WITH_TIMEOUT(ZemvoUserList::instance().getItem(dora->userIDHash), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(requestsTo(*m_server, "/getXUsers.php"), lookupsBefore + 2, kWait);
    QCOMPARE(fromAddressBook(), (QStringList{"Dora Marsh", "Sam Stranger"}));
    QVERIFY(!ZemvoCore::getUserWithUserID(QStringLiteral("sam@elsewhere.example")));
    qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus);

    m_main->slotFriendFinderConfigComplete(false);
    QVERIFY(!ZemvoSettings::getFriendFinder(settings) && !ZemvoSettings::getContactsPermission(settings));
    lines = takeLines();
    QVERIFY(lines.contains("CONTACT FINDER: disabled"));
    QVERIFY(lines.contains("CONTACT FINDER: stopping friend finder service."));
    QCOMPARE(notices.count(), 1);

    // On again, but the address book is not allowed: nothing is read.
    m_main->updateFriendFinder(true);
    QVERIFY(ZemvoSettings::getFriendFinder(settings));
    lines = takeLines();
    QVERIFY(lines.contains("CONTACT FINDER: starting friend finder service."));
    QVERIFY(lines.contains("CONTACT FINDER: the address book is not allowed, nothing to read."));

    auto *imported = new Contact();
    imported->source = 2;
    found.append(imported);
    m_main->updateUseMacContacts(false);
    QVERIFY(!ZemvoSettings::getContactsPermission(settings));
    QVERIFY(fromAddressBook().isEmpty());
    QVERIFY(found.entries().contains(imported));
    found.removeBySource(2);
    m_main->updateFriendFinder(false);
}

// What a sign-in's answer carries: the free-network flow learns whether
// the user administers the network and may invite to it, announcing only
// a change; the account keeps the time of the sign-in; a network
// configuration read without its user-name mode takes it from the user id
// that signed in, in both bootstrap stores.
void TestZemvoMainSignIn::loginAnswerReachesTheAccountAndTheFlow()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    auto *flow = m_main->findChild<ZemvoProFreeWorkFlow *>();
    QVERIFY(flow);
    QVERIFY(!flow->isAdmin() && !flow->allowNetworkInvites());
    QSignalSpy admin(flow, &ZemvoProFreeWorkFlow::isAdminChanged);
    QSignalSpy invites(flow, &ZemvoProFreeWorkFlow::allowNetworkInvitesChanged);
    EnvironmentMgr *env = ZemvoRuntime::getEnvironmentMgr();
    QSettings &bootstrap = *m_main->bootstrapStore();
    QSettings &fallback = *m_main->defaultBootstrapStore();
    QVERIFY(!env->emailAsUserIdMode());
    // The store names this server (pinned to its authority) but not the
    // mode, as one written before the mode was kept.
    if (!bootstrap.contains("certs"))
        ZemvoSettings::setCerts(bootstrap, {caText()});
    bootstrap.remove("emailAsUserId");
    bootstrap.sync();
    QVERIFY(env->loadNetworkConfig(bootstrap));
    const auto signInWith = [this](const QJsonObject &members) {
        m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
        g_now += 60;
        return waitForState(zemvoMain::LOGOUT) && m_server->setLoginReceiptMembers(m_userHash, members) && signIn();
    };
    QVERIFY(signInWith({{"isAdmin", true}, {"allow_network_invites", 1}}));
    QCOMPARE(admin.count(), 1);
    QCOMPARE(invites.count(), 1);
    QVERIFY(flow->isAdmin() && flow->allowNetworkInvites());
    const auto account = [] {
        const auto session = ZemvoCore::ZemvoSession::activeSession();
        return session ? session->account() : nullptr;
    };
    QVERIFY(account());
    QCOMPARE(account()->lastLoginTime, g_now * 1000);
    // cleo@example.org is an e-mail address.
    QVERIFY(env->emailAsUserIdMode());
    QCOMPARE(bootstrap.value("emailAsUserId"), QVariant(true));
    QCOMPARE(fallback.value("emailAsUserId"), QVariant(true));

    // The same right again is no change; a withdrawn one is announced; the
    // mode, once patched, stays.
    env->setEmailAsUserIdMode(false);
    QVERIFY(signInWith({{"isAdmin", true}}));
    QCOMPARE(admin.count(), 1);
    QCOMPARE(invites.count(), 2);
    QVERIFY(flow->isAdmin() && !flow->allowNetworkInvites());
    QCOMPARE(account()->lastLoginTime, g_now * 1000);
    QVERIFY(!env->emailAsUserIdMode());
    QVERIFY(signInWith({}));
    QCOMPARE(admin.count(), 2);
    QVERIFY(!flow->isAdmin());
    bootstrap.setValue("emailAsUserId", false);
    fallback.setValue("emailAsUserId", false);
}

// The network's bot directory from the server: a known user becomes the
// bot it names, with the directory's name; an unknown bot the directory
// lists is made as a bot of the network; one it does not list is not made.
void TestZemvoMainSignIn::botDirectoryMergesIntoTheUsers()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    ZemvoCore::ZemvoUser *known = ZemvoCore::getUserWithUserID(nettest::userId);
    QVERIFY(known && !known->isBot);
    const QJsonArray bots{
        QJsonObject{{"uname", known->getServerIDHash()}, {"userId", nettest::userId},
                    {"displayName", "  Helper Bot "}, {"directory", true}},
        QJsonObject{{"uname", "hash-of-listed"}, {"userId", "listed-bot@example.org"},
                    {"displayName", " Listed "}, {"directory", true}},
        QJsonObject{{"uname", "hash-of-hidden"}, {"userId", "hidden-bot@example.org"},
                    {"displayName", "Hidden"}, {"directory", false}}};
    QVERIFY(m_server->setBotDirectory(bots));
    auto *request = new ZemvoGetBotDirectoryContext(0);
    QSignalSpy done(request, &ZemvoGetBotDirectoryContext::signalRequestCompleted);
    QVERIFY(connect(request, &ZemvoGetBotDirectoryContext::signalRequestCompleted, m_main,
                    &zemvoMain::slotBotGetDirectoryDone, Qt::QueuedConnection));
    QVERIFY(ZemvoRuntime::makeRequest(request, false, 0));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(ZemvoCore::getUserWithUserID(QStringLiteral("listed-bot@example.org")), 10000);
    QVERIFY(known->isBot && known->isActiveBot);
    QCOMPARE(known->userCustomName, QStringLiteral("Helper Bot"));
    ZemvoCore::ZemvoUser *listed = ZemvoCore::getUserWithUserID(QStringLiteral("listed-bot@example.org"));
    QVERIFY(listed->isBot && listed->isActiveBot);
    QCOMPARE(listed->userCustomName, QStringLiteral("Listed"));
    QCOMPARE(listed->networkFlag, 1);
    QVERIFY(!ZemvoCore::getUserWithUserID(QStringLiteral("hidden-bot@example.org")));
}

// The logout's second stage runs only once the conversation backup request
// has completed; then the session, the store and the timers are gone.
void TestZemvoMainSignIn::logoutWaitsForTheBackupRequest()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    EnvironmentMgr *environment = ZemvoRuntime::getEnvironmentMgr();
    QVERIFY(environment->applyUserSettings({{"permmod", 500}}, false));
    QCOMPARE(environment->lastSettingsStamp(), quint32(500));
    // A call rings as the user logs out: the call manager, whose call names
    // this session's users, forgets it with them.
    ZemvoCore::ZemvoAudioVideoControlMgr *calls = ZemvoRuntime::getAudioVideoControlMgr();
    QVERIFY(calls);
    ZemvoConvoFind find;
    QVERIFY(find.addUserName(nettest::userId));
    ZemvoCore::ZemvoConvo *convo = find.serviceExecute();
    ZemvoCore::ZemvoUser *caller = ZemvoCore::getUserWithUserID(nettest::userId);
    QVERIFY(convo && caller);
    const auto start = ZemvoCore::ZemvoAudioVideoControlMessage::makeStart(
        ZemvoCore::ZEMVO_AV_MSG_STARTCALL, QStringLiteral("call-at-logout"), "key", QStringLiteral("127.0.0.1:9"), QString(), {},
        QString(), convo->vGroupID, std::nullopt, {}, false);
    auto *ring = new ZemvoCore::ZemvoInbox(ZemvoCore::MsgState_Committed, false, QStringLiteral("start-at-logout"),
                                           convo->vGroupID, 7000, 0, int(ZemvoWallClock::seconds()), 1,
                                           QStringLiteral("app"), caller->userIDHash, 0, nullptr);
    MessageBody body;
    start.buildBody(body, {});
    ring->setBody(body, true, false);
    convo->updateFromMessage(ring);
    QVERIFY(calls->processControlMessage(ring));
    QCOMPARE(calls->state(), ZemvoCore::ZemvoAudioVideoControlMgr::VV_FSM_RINGING);
    QVERIFY(!calls->callId().isEmpty());

    takeLines();
    QSignalSpy loggingOut(m_main, &zemvoMain::signalLoggingout);
    m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    QCOMPARE(loggingOut.count(), 0);
    QVERIFY(waitForState(zemvoMain::LOGOUT));
    const QStringList lines = takeLines();
    int backup = -1, logout = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (backup < 0 && lines.at(i).startsWith(QLatin1String("CONVO BACKUP")))
            backup = i;
        if (logout < 0 && lines.at(i) == QLatin1String("APPLICATION STATE TRANSITION: LOGOUT"))
            logout = i;
    }
    QVERIFY2(backup >= 0 && backup < logout, qPrintable(lines.join('\n')));
    QCOMPARE(loggingOut.count(), 1);
    QVERIFY(!ZemvoCore::ZemvoSession::activeSession());
    QVERIFY(!ZemvoDBAdapter::isOpen());
    QVERIFY(!m_main->statusTimer().isActive());
    QVERIFY(!m_main->dutyTimer().isActive());
    QVERIFY(m_main->databaseLoadPending());
    QCOMPARE(m_main->reloginTime(), qint64(0));
    // The next account's settings apply whatever their stamp.
    QCOMPARE(environment->lastSettingsStamp(), quint32(0));
    QCOMPARE(calls->state(), ZemvoCore::ZemvoAudioVideoControlMgr::VV_FSM_READY);
    QVERIFY(calls->callId().isEmpty());
    QVERIFY(calls->vGroupId().isEmpty());
    QVERIFY(calls->participants().isEmpty());
    QCOMPARE(calls->numParticipantsJoined(), 0);
}

// Status 52: the one-time-code screen, and automatic login stays off until
// a login with the code succeeds; that login consumes the pending code
// instead of turning automatic login back on.
void TestZemvoMainSignIn::oneTimeCodeIsAskedFor()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::LOGOUT));
    m_main->preferences()->setIsAutoLoginCheckEnable(true);
    auto *answer = new ZemvoLoginContext(kUser, kPassword, QString(), zemvoMain::kClientVersion);
    answer->apiStatus = 52;
    answer->resultText = QStringLiteral("Two-factor authentication requires a one-time passcode");
    m_main->slotLoginDone(answer);
    QCOMPARE(m_main->applicationState(), int(zemvoMain::LOGIN_FAILED));
    QVERIFY(!m_main->preferences()->isAutoLoginCheckEnable());
    QCOMPARE(ZemvoSettings::getFailedLoginAttempts(*m_main->userSettings()), 0); // not a wrong password
    QVERIFY(signIn());
    QVERIFY(!m_main->preferences()->isAutoLoginCheckEnable());
}

// A sign-up with a step of its own left holds the sign-in before the store
// loads: the identity connect, then the contact finder; the sign-in goes on
// once the sign-up loads the store.
void TestZemvoMainSignIn::signUpStepsComeBeforeTheStoreLoad()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::STARTED));
    UserSelfProvisioningHelper *signUp = m_main->selfProvisioningHelper();
    QSignalSpy contactFinder(signUp, &UserSelfProvisioningHelper::signalContactFinderStep);
    // The store load announces the session it loaded.
    QSignalSpy loaded(m_main, &zemvoMain::signalActiveSessionCreated);
    const auto signInHeld = [this, &loaded](const QString &line) {
        m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
        if (!waitForState(zemvoMain::LOGOUT))
            return false;
        takeLines();
        loaded.clear();
        m_main->slotLoginStart(kUser, kPassword, QString(), QStringLiteral("test"));
        QElapsedTimer waited;
        waited.start();
        while (!takeLinesContaining(line) && waited.elapsed() < kWait)
            QTest::qWait(20);
        QTest::qWait(200); // nothing more follows
        return waited.elapsed() < kWait && m_main->applicationState() == zemvoMain::LOGIN_STARTED
               && !m_main->databaseLoadPending() && loaded.isEmpty();
    };

    // The identity-connect step holds the sign-in until the window ends
    // it; the sign-in then goes on by itself, to the contact finder's step.
    signUp->beginIdConnect();
    signUp->setState(UserSelfProvisioningHelper::ContactFinderStep);
    QVERIFY(signInHeld(QStringLiteral("SIGN-UP: waiting for the identity connect step.")));
    QCOMPARE(contactFinder.count(), 0);
    signUp->endIdConnect();
    QVERIFY(!signUp->idConnectPending());
    QTRY_COMPARE_WITH_TIMEOUT(contactFinder.count(), 1, kWait);
    QTest::qWait(200);
    QCOMPARE(m_main->applicationState(), int(zemvoMain::LOGIN_STARTED));
    QCOMPARE(contactFinder.count(), 1);
    QVERIFY(loaded.isEmpty());

    QVERIFY(signInHeld(QStringLiteral("SIGN-UP: the contact finder step goes first.")));
    QCOMPARE(contactFinder.count(), 2);
    signUp->setFinished(true);
    m_main->startDatabaseLoad();
    QVERIFY(waitForState(zemvoMain::STARTED));
    signUp->setState(UserSelfProvisioningHelper::Idle);
    signUp->setFinished(false);
}

void TestZemvoMainSignIn::administratorKickShowsItsNoticeAndLogsOut_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("password changed") << 1 << "Your password has been changed and you have been logged out.";
    QTest::newRow("account suspended") << 2 << "Your account has been suspended and you have been logged out.";
    QTest::newRow("device suspended") << 6 << "Your app has been suspended and you have been logged out.";
    QTest::newRow("no code") << 0 << "You have been logged out of the system.\nREASON: Unknown reason or error.";
}

// A kick frame on the push channel: its notice, then the two-stage logout.
void TestZemvoMainSignIn::administratorKickShowsItsNoticeAndLogsOut()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    if (m_main->applicationState() != zemvoMain::STARTED)
        QVERIFY(signIn());
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    QSignalSpy loggingOut(m_main, &zemvoMain::signalLoggingout);
    m_server->switchboard({{"op", "event"}, {"app", ZemvoRuntime::signedInAppId()}, {"kind", "kick"}, {"code", code}});
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kWait);
    QCOMPARE(errors.first().at(0).toString(), text);
    QVERIFY(waitForState(zemvoMain::LOGOUT));
    QCOMPARE(loggingOut.count(), 1);
    QVERIFY(!ZemvoCore::ZemvoSession::activeSession());
    QVERIFY(ZemvoDBAdapter::dbFileExists()); // a logout, not a reset
}

void TestZemvoMainSignIn::forcedLockoutResetsTheDevice_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("lowerTo");    // 0: the limit stays
    QTest::addColumn<int>("failures");   // the failure that resets
    QTest::newRow("fifth failure of five") << 5 << 0 << 5;
    // Three failures, then the limit drops to two: the count is already
    // past it, so the next failure resets.
    QTest::newRow("limit lowered below the count") << 5 << 2 << 4;
}

// Wrong passwords count up; the failure that reaches the limit resets the
// device: only the files a reset keeps remain, and the user must sign in
// (register this device again) with the right password.
void TestZemvoMainSignIn::forcedLockoutResetsTheDevice()
{
    QFETCH(int, limit);
    QFETCH(int, lowerTo);
    QFETCH(int, failures);
    if (m_main->applicationState() != zemvoMain::STARTED)
        QVERIFY(signIn());
    m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
    QVERIFY(waitForState(zemvoMain::LOGOUT));
    EnvironmentMgr *environment = ZemvoRuntime::getEnvironmentMgr();
    environment->setForceDeviceLockout(limit);
    ZemvoSettings::resetFailedLoginAttempts(*m_main->userSettings());
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    for (int attempt = 1; attempt <= failures; ++attempt) {
        if (lowerTo && attempt == failures)
            environment->setForceDeviceLockout(lowerTo);
        if (attempt == failures)
            holdCachedCredentials();
        QVERIFY(ZemvoDBAdapter::dbFileExists());
        m_main->slotLoginStart(kUser, QStringLiteral("not the password"), QString(), QStringLiteral("test"));
        // Each failure shows one error; the reset leaves LOGIN_FAILED at once.
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), attempt, kWait);
        if (attempt < failures)
            QCOMPARE(ZemvoSettings::getFailedLoginAttempts(*m_main->userSettings()), attempt);
    }
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Too many failed login attempts. Your device has been reset."));
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    const QStringList kept{"bootstrap", "bootstrap.default", "ds.zmv", "servers", "settings"};
    for (const QString &name : dataFiles())
        QVERIFY2(kept.contains(name), qPrintable(name));
    QVERIFY(ZemvoSettings::getLastSuccessfulUser(*m_main->userSettings()).isEmpty());
    QVERIFY(m_main->userSettings()->cachedPassword().empty());
    QVERIFY(m_main->userSettings()->cachedDatabaseKey().empty());
    environment->setForceDeviceLockout(0);
    QVERIFY(registerAgainAfterReset());
}

// What a start with automatic login holds in memory of the account.
void TestZemvoMainSignIn::holdCachedCredentials()
{
    ZemvoSettings &settings = *m_main->userSettings();
    ZemvoSettings::setAutoLogin(settings, true);
    ZemvoSettings::CredentialCache cache;
    cache.readCachedPassword = [] { return QStringLiteral("cached password"); };
    cache.readCachedDatabaseKey = [] { return QStringLiteral("cached store key"); };
    ZemvoSettings::initialize(settings, true, nullptr, cache);
    QVERIFY(!settings.cachedPassword().empty());
    QVERIFY(!settings.cachedDatabaseKey().empty());
}

// After a device reset the right password registers the device again and
// signs in. The reset forgot the server's pinned authority and keys, as a
// fresh install has none until its configuration is written.
bool TestZemvoMainSignIn::registerAgainAfterReset()
{
    EnvironmentMgr *environment = ZemvoRuntime::getEnvironmentMgr();
    environment->setCertPinning(true);
    environment->loadPinnedCertificates({QString::fromLatin1(m_server->caPem())}, QStringLiteral("(test)"));
    if (!m_server->installServerKey())
        return false;
    m_server->reset();
    return scriptNetworkConfig() && signIn();
}

// The contact that comes with a handed-over backup.
const QString kHandedOverContact = QStringLiteral("dana.handover@example.org");

// A device backup as another device of the account hands it over: the
// contacts' backup of version 7 with one contact (its server ID hash made
// of `hashFill`), and a one-to-one conversation with that contact; without
// its settings the conversation cannot be restored.
static DeviceBackup handedOverBackup(const QString &vGroupID, const QString &contactId, char hashFill,
                                     bool withSettings)
{
    const std::string hash(64, hashFill);
    DeviceBackup backup;
    backup.set_version(1);
    backup.set_platformname("Windows");
    ContactBackup *contacts = backup.mutable_contactbackup();
    contacts->set_version(7);
    ContactBackup_Contact *contact = contacts->add_contacts();
    contact->set_idhash(hash);
    contact->set_id(contactId.toStdString());
    contact->set_name("Dana");
    ConvoBackup_ConvoInfo *convo = backup.mutable_convobackup()->add_convos();
    convo->set_vgroupid(vGroupID.toStdString());
    convo->add_participants()->set_idhash(hash);
    if (withSettings)
        convo->mutable_settings()->set_ttl(3600);
    return backup;
}

// A new device's sign-in with a backup handed over by another device
// fills the store from it: its conversation is there, its contacts'
// version is the account's, the server's conversation backup is not
// asked for, and the mark of a restore in progress is gone.
void TestZemvoMainSignIn::handedOverBackupFillsTheStore()
{
    QVERIFY(signOutAsNewDevice());
    ZemvoSettings::setDeviceRestoreInProgress(*m_main->userSettings());
    const QString vGroupID = QStringLiteral("O-handed-over");
    m_main->setPendingProvisioning(
        std::make_unique<DeviceProvisioningData>(handedOverBackup(vGroupID, kHandedOverContact, 'd', true)));
    const int restores = requestsTo(*m_server, QStringLiteral("/getGroupBackup.php"));
    QVERIFY(signIn());
    QVERIFY(!m_main->hasPendingProvisioning());
    QVERIFY(!ZemvoSettings::isDeviceRestoreInProgress(*m_main->userSettings()));
    QCOMPARE(requestsTo(*m_server, QStringLiteral("/getGroupBackup.php")), restores);
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    QVERIFY(convo);
    QCOMPARE(int(convo->destructTime), 3600);
    QVERIFY(ZemvoCore::getUserWithUserID(kHandedOverContact));
    QCOMPARE(m_main->contactBackupVersion(), qint64(7));
    const auto session = ZemvoCore::ZemvoSession::activeSession();
    QVERIFY(session && session->account());
    QCOMPARE(session->account()->bVersion, 7);
    // The next sign-in loads the store as it is, the handed-over
    // conversation with it.
    m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
    QVERIFY(waitForState(zemvoMain::LOGOUT));
    QVERIFY(signIn());
    QVERIFY(ZemvoCore::getConvoWithVGroupID(vGroupID));
}

// A handed-over backup that cannot be restored resets the device and says
// why; nothing of it is kept for the next sign-in.
void TestZemvoMainSignIn::failedHandOverRestoreResetsTheDevice()
{
    QVERIFY(signOutAsNewDevice());
    ZemvoSettings::setDeviceRestoreInProgress(*m_main->userSettings());
    m_main->setPendingProvisioning(
        std::make_unique<DeviceProvisioningData>(handedOverBackup(QStringLiteral("O-no-settings"), QStringLiteral("eli.handover@example.org"), 'e', false)));
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    m_main->slotLoginStart(kUser, kPassword, QString(), QStringLiteral("test"));
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kWait);
    QCOMPARE(errors.first().at(0).toString(),
             QStringLiteral("Application restoration has failed due to device synchronization data errors, your "
                            "application has been reset. Error = Convo Settings missing from 1:1 conversation, "
                            "ignoring convo."));
    QVERIFY(waitForState(zemvoMain::LOGOUT));
    QVERIFY(!m_main->hasPendingProvisioning());
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    QVERIFY(!ZemvoSettings::isDeviceRestoreInProgress(*m_main->userSettings()));
    QVERIFY(ZemvoSettings::getLastSuccessfulUser(*m_main->userSettings()).isEmpty());
    QVERIFY(registerAgainAfterReset());
    QVERIFY(!ZemvoCore::getConvoWithVGroupID(QStringLiteral("O-no-settings")));
}

void TestZemvoMainSignIn::newDeviceLinkEndsWithAClearError_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("error");
    // A refusal on the other device sends nothing: the wait ends by its limit.
    QTest::newRow("no approval in time") << "wait" << int(NewDeviceLink::Failed) << "was not approved in time";
    // Cut, and every reconnection the session is allowed refused.
    QTest::newRow("connection cut for good")
        << "cut" << int(NewDeviceLink::Failed)
        << "could not be retrieved from your other device. Error = Network error, could not connect to server.";
    QTest::newRow("cancelled") << "cancel" << int(NewDeviceLink::Idle) << "";
}

// The program's link of this computer to an existing account, signed out:
// it shows a code while its session waits on the server; a wait that ends
// without an approval ends with a clear error (or none when the person
// cancelled), its session gone from the server, so that no later hand-over
// reaches a code no longer shown. A new start shows a new code.
void TestZemvoMainSignIn::newDeviceLinkEndsWithAClearError()
{
    QFETCH(QString, ending);
    QFETCH(int, state);
    QFETCH(QString, error);
    if (m_main->applicationState() == zemvoMain::STARTED) {
        m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
        QVERIFY(waitForState(zemvoMain::LOGOUT));
    }
    NewDeviceLink *link = m_main->newDeviceLink();
    QVERIFY(link);
    const auto restore = qScopeGuard([link] {
        link->cancel();
        link->setWaitLimit(NewDeviceLink::kDefaultWaitLimit);
    });
    auto waitingSessions = [this] { return m_server->deviceLink({{"op", "status"}}).value("waiting").toArray().size(); };
    const int appState = m_main->applicationState();
    link->setWaitLimit(std::chrono::minutes(10));
    link->start(kUser);
    QCOMPARE(link->state(), int(NewDeviceLink::Waiting));
    const QString code = link->code();
    QVERIFY(!code.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(waitingSessions(), 1, kWait);
    if (ending == QLatin1String("wait"))
        link->setWaitLimit(std::chrono::milliseconds(1));
    if (ending == QLatin1String("cut"))
        QCOMPARE(m_server->deviceLink({{"op", "cut"}, {"times", NewDeviceLink::kReconnects + 1}}).value("cut").toInt(),
                 1);
    if (ending == QLatin1String("cancel"))
        link->cancel();
    QTRY_COMPARE_WITH_TIMEOUT(link->state(), state, kWait);
    QVERIFY2(error.isEmpty() ? link->errorText().isEmpty() : link->errorText().contains(error),
             qPrintable(link->errorText()));
    QVERIFY(link->code().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(waitingSessions(), 0, kWait);
    // Nothing signed in.
    QCOMPARE(m_main->applicationState(), appState);
    // Again: a new code.
    link->setWaitLimit(std::chrono::minutes(10));
    link->start(kUser);
    QCOMPARE(link->state(), int(NewDeviceLink::Waiting));
    QVERIFY(!link->code().isEmpty() && link->code() != code);
}

// A connection that breaks off once while the code shows is made again:
// the same code waits on the server once more, and the link goes on.
void TestZemvoMainSignIn::newDeviceLinkSurvivesACut()
{
    if (m_main->applicationState() == zemvoMain::STARTED) {
        m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
        QVERIFY(waitForState(zemvoMain::LOGOUT));
    }
    NewDeviceLink *link = m_main->newDeviceLink();
    QVERIFY(link);
    const auto restore = qScopeGuard([link] { link->cancel(); });
    auto waiting = [this] { return m_server->deviceLink({{"op", "status"}}).value("waiting").toArray(); };
    link->start(kUser);
    const QString code = link->code();
    QTRY_COMPARE_WITH_TIMEOUT(waiting().size(), 1, kWait);
    const QJsonValue transaction = waiting().first().toObject().value("transaction");
    QCOMPARE(m_server->deviceLink({{"op", "cut"}}).value("cut").toInt(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(waiting().size(), 0, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(waiting().size(), 1, kWait);
    QCOMPARE(waiting().first().toObject().value("transaction"), transaction);
    QCOMPARE(link->state(), int(NewDeviceLink::Waiting));
    QCOMPARE(link->code(), code);
    QVERIFY(link->errorText().isEmpty());
    link->cancel();
    QTRY_COMPARE_WITH_TIMEOUT(waiting().size(), 0, kWait);
}

// Signed out, with the next sign-in restoring the conversations as a new
// device's does.
bool TestZemvoMainSignIn::signOutAsNewDevice()
{
    if (m_main->applicationState() != zemvoMain::STARTED && !signIn())
        return false;
    m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
    if (!waitForState(zemvoMain::LOGOUT))
        return false;
    ZemvoSettings::setFirstLogin(*m_main->userSettings(), true);
    return true;
}

// A new device's conversation restore that finds the server unable to
// serve waits its back-off on the moved clock and tries again; the sign-in
// goes on once the restore succeeds, and nothing was reset. The end of the
// first synchronisation makes the device a known one.
void TestZemvoMainSignIn::convoRestoreRetriesTransientFailures()
{
    QVERIFY(signOutAsNewDevice());
    const int failures = 2;
    QVERIFY(m_server->script({{"path", "/getGroupBackup.php"}, {"times", failures}, {"httpStatus", 503}}));
    m_main->slotLoginStart(kUser, kPassword, QString(), QStringLiteral("test"));
    for (int n = 1; n <= failures; ++n) {
        QTRY_VERIFY_WITH_TIMEOUT(m_main->convoRestoreRetryTime() != 0, kWait);
        const qint64 delay = m_main->convoRestoreRetryTime() - g_now;
        QVERIFY2(delay >= 2 && delay < (qint64(1) << (n + 1)), qPrintable(QString::number(delay)));
        QCOMPARE(m_main->applicationState(), int(zemvoMain::LOGIN_STARTED));
        m_main->slotStatus(); // not due yet
        QVERIFY(m_main->convoRestoreRetryTime() != 0);
        g_now += delay;
        m_main->slotStatus();
        QCOMPARE(m_main->convoRestoreRetryTime(), qint64(0));
    }
    QVERIFY(waitForState(zemvoMain::STARTED));
    QVERIFY(ZemvoDBAdapter::dbFileExists());
    QCOMPARE(ZemvoSettings::getLastSuccessfulUser(*m_main->userSettings()), kUser);
    QTRY_VERIFY_WITH_TIMEOUT(!ZemvoSettings::getFirstLogin(*m_main->userSettings()), kWait);
}

// The server's answer refuses the backup: the account is reset and the
// user told why.
void TestZemvoMainSignIn::convoRestoreRefusalResetsTheAccount()
{
    QVERIFY(signOutAsNewDevice());
    QVERIFY(m_server->script({{"path", "/getGroupBackup.php"}, {"apiStatus", 5}}));
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    m_main->slotLoginStart(kUser, kPassword, QString(), QStringLiteral("test"));
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kWait);
    QVERIFY2(errors.last().at(0).toString().startsWith(
                 QLatin1String("Secure Rooms and Conversations could not be restored on this device")),
             qPrintable(errors.last().at(0).toString()));
    QCOMPARE(m_main->applicationState(), int(zemvoMain::LOGOUT));
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    QVERIFY(ZemvoSettings::getLastSuccessfulUser(*m_main->userSettings()).isEmpty());
}

// The account wants a code from one of its devices before it takes this
// one: the registration waits in the takeover helper for the code. A code
// of blanks is no code (a new registration, waiting in turn); a wrong code
// is refused and the same registration waits for another; the right one
// registers the device and the sign-in goes on.
void TestZemvoMainSignIn::takeoverCodeIsAskedForAndChecked()
{
    QCOMPARE(m_main->applicationState(), int(zemvoMain::LOGOUT));
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    QVERIFY(!m_userHash.isEmpty());
    QVERIFY(m_server->requireTakeoverCode(m_userHash, QStringLiteral("482913")));
    ATORegistrationHelper *helper = m_main->atoHelper();
    QSignalSpy invalid(helper, &ATORegistrationHelper::invalidAtoCode);
    m_main->slotLoginStart(kUser, kPassword, QString(), QStringLiteral("test"));
    QTRY_VERIFY_WITH_TIMEOUT(helper->pendingRegistration(), kWait);
    QCOMPARE(helper->userIdHash(), m_userHash);
    QVERIFY(!helper->deviceId().isEmpty());
    QPointer<ZemvoRegisterUserContext> first = helper->pendingRegistration();

    const auto enterCode = [this](const QString &code) {
        m_main->slotRegisterEnterprise(kUser, kPassword, QStringLiteral("UNUSED"), false, true, false, code);
    };
    enterCode(QStringLiteral("  \t "));
    QTRY_VERIFY_WITH_TIMEOUT(!first, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(helper->pendingRegistration(), kWait);
    QPointer<ZemvoRegisterUserContext> waiting = helper->pendingRegistration();

    enterCode(QStringLiteral("111 111"));
    QTRY_COMPARE_WITH_TIMEOUT(invalid.count(), 1, kWait);
    QCOMPARE(helper->pendingRegistration(), waiting.data());
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    QCOMPARE(waiting->getArgument(38).toString(), QStringLiteral("111111"));

    enterCode(QStringLiteral("482 913"));
    QVERIFY(waitForState(zemvoMain::STARTED));
    QCOMPARE(invalid.count(), 1);
    QVERIFY(!helper->pendingRegistration());
    QVERIFY(ZemvoDBAdapter::dbFileExists());
    QCOMPARE(ZemvoSettings::getLastSuccessfulUser(*m_main->userSettings()), kUser);
}

// The server takes the new password but this device cannot write its new
// key files (a read-only data folder): the change is reported failed and
// the old files stay whole. Asked again with the same passwords, only the
// files are written, without the server; from then on the new password
// signs in. Given up instead (signed out with the old files), a sign-in
// with the new password repairs them.
void TestZemvoMainSignIn::passwordFilesNotWrittenAreReportedAndRetried()
{
    const QString newPassword = QStringLiteral("the files follow this one");
    if (m_main->applicationState() != zemvoMain::STARTED)
        QVERIFY(signIn());
    const auto changes = [this] {
        int count = 0;
        for (const QJsonValue &entry : m_server->requests())
            count += entry.toObject().value("target").toString().endsWith("/doChangePw.php") ? 1 : 0;
        return count;
    };
    const auto keyFiles = [] {
        QFile salt(getDataFilePath(QStringLiteral("ds.zmv")));
        return ZemvoDBAdapter::readDBKeyFileRaw() + (salt.open(QIODevice::ReadOnly) ? salt.readAll() : QByteArray());
    };
    const QString notWritten = QStringLiteral("There was a problem writing device encryption information");
    QSignalSpy completed(m_main, &zemvoMain::signalChangePasswordCompleted);
    const auto changeOnce = [&](const QString &from, const QString &to) {
        completed.clear();
        m_main->slotChangePasswordStart(from, to);
        return completed.count() == 1 || completed.wait(kWait);
    };

    const QByteArray oldFiles = keyFiles();
    const int changesBefore = changes();
    {
        ReadOnlyFolder folder(getDataLocation());
        if (!folder.refusesWrites())
            QSKIP("this machine lets the data folder be written whatever its mode");
        QVERIFY(changeOnce(kPassword, newPassword));
        QCOMPARE(completed.first().at(0).toBool(), false);
        QVERIFY2(completed.first().at(1).toString().startsWith(notWritten), qPrintable(completed.first().at(1).toString()));
        QCOMPARE(completed.first().at(2).toBool(), false);
        QCOMPARE(changes(), changesBefore + 1);
        QCOMPARE(keyFiles(), oldFiles);
        // Again while the folder still refuses: the same report, and the
        // server is not asked again.
        QVERIFY(changeOnce(kPassword, newPassword));
        QCOMPARE(completed.first().at(0).toBool(), false);
        QCOMPARE(changes(), changesBefore + 1);
        QCOMPARE(keyFiles(), oldFiles);
    }
    // A wrong current password does not finish it.
    QVERIFY(changeOnce(QStringLiteral("not the password"), newPassword));
    QCOMPARE(completed.first().at(0).toBool(), false);
    QCOMPARE(keyFiles(), oldFiles);
    QVERIFY(changeOnce(kPassword, newPassword));
    QVERIFY2(completed.first().at(0).toBool(), qPrintable(completed.first().at(1).toString()));
    QCOMPARE(changes(), changesBefore + 1);
    QVERIFY(keyFiles() != oldFiles);
    m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
    QVERIFY(waitForState(zemvoMain::LOGOUT));
    m_main->slotLoginStart(kUser, kPassword, QString(), QStringLiteral("test"));
    QVERIFY(waitForState(zemvoMain::LOGIN_FAILED));
    m_main->slotLoginStart(kUser, newPassword, QString(), QStringLiteral("test"));
    QVERIFY(waitForState(zemvoMain::STARTED));

    // Back to the first password; the files cannot be written and the user
    // signs out with the old ones: the new password still signs in.
    const QByteArray filesBefore = keyFiles();
    {
        ReadOnlyFolder folder(getDataLocation());
        QVERIFY(folder.refusesWrites());
        QVERIFY(changeOnce(newPassword, kPassword));
        QCOMPARE(completed.first().at(0).toBool(), false);
        QCOMPARE(keyFiles(), filesBefore);
    }
    m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
    QVERIFY(waitForState(zemvoMain::LOGOUT));
    QVERIFY(signIn());
}

// A change the server refuses leaves the store's key file and the device
// salt as they were: the old password still opens the store and signs in.
// An accepted change switches them: from then on only the new password
// signs in. Equal passwords never reach the server.
void TestZemvoMainSignIn::passwordChangeTakesEffectOnlyOnceAccepted()
{
    const QString newPassword = QStringLiteral("a quite different password");
    if (m_main->applicationState() != zemvoMain::STARTED)
        QVERIFY(signIn());
    QSignalSpy completed(m_main, &zemvoMain::signalChangePasswordCompleted);
    m_main->slotChangePasswordStart(kPassword, kPassword);
    QCOMPARE(completed.count(), 1);
    QCOMPARE(completed.takeFirst().at(1).toString(),
             QStringLiteral("The new password must be different from the old password"));
    QVERIFY(m_main->dashboard()->changePasswordInProgress());

    const QByteArray keyFile = ZemvoDBAdapter::readDBKeyFileRaw();
    QFile saltFile(getDataFilePath(QStringLiteral("ds.zmv")));
    QVERIFY(saltFile.open(QIODevice::ReadOnly));
    const QByteArray salt = saltFile.readAll();
    saltFile.close();
    QVERIFY(!keyFile.isEmpty());
    QVERIFY(m_server->script({{"path", "/doChangePw.php"}, {"apiStatus", 13}}));
    m_main->slotChangePasswordStart(kPassword, newPassword);
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, kWait);
    QCOMPARE(completed.first().at(0).toBool(), false);
    QCOMPARE(completed.takeFirst().at(2).toBool(), false);
    QCOMPARE(ZemvoDBAdapter::readDBKeyFileRaw(), keyFile);
    QVERIFY(saltFile.open(QIODevice::ReadOnly));
    QCOMPARE(saltFile.readAll(), salt);
    saltFile.close();
    m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
    QVERIFY(waitForState(zemvoMain::LOGOUT));
    QVERIFY(signIn());

    m_main->slotChangePasswordStart(kPassword, newPassword);
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, kWait);
    QVERIFY2(completed.first().at(0).toBool(), qPrintable(completed.first().at(1).toString()));
    QVERIFY(ZemvoDBAdapter::readDBKeyFileRaw() != keyFile);
    m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
    QVERIFY(waitForState(zemvoMain::LOGOUT));
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    m_main->slotLoginStart(kUser, kPassword, QString(), QStringLiteral("test"));
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kWait);
    QCOMPARE(m_main->applicationState(), int(zemvoMain::LOGIN_FAILED));
    m_main->slotLoginStart(kUser, newPassword, QString(), QStringLiteral("test"));
    QVERIFY(waitForState(zemvoMain::STARTED));
}

// Updates only where the network allows them; the background check runs
// again two hours later even when it failed; the interactive updater is
// made once and reused, and trusts the signing key of the installation (the
// file beside the program), not one planted in the user's settings.
void TestZemvoMainSignIn::updatesFollowTheNetworkAndRearm()
{
    const QString feedId = QStringLiteral("0b6f3c1e-4a53-4d8e-9c1f-2a7d5e8b9c30");
    const QString feedPath = QStringLiteral("v0.1/public/sparkle/apps/") + feedId;
    QVERIFY(QDir(m_feed.directory()).mkpath(QStringLiteral("www/v0.1/public/sparkle/apps")));
    const QByteArray package = QByteArray("installer ").repeated(2000);
    QVERIFY(m_feed.writeFile("new.pkg", package));
    QSettings &settings = *m_main->userSettings();
    QString host = m_feed.url(QString());
    host.chop(1);
    settings.setValue("updateFeedHost", host);
    settings.setValue("updateFeedId", feedId);
    settings.setValue("updateSigningKey", m_feed.otherPublicKey());
    QFile installedKey(QCoreApplication::applicationDirPath() + QStringLiteral("/update-signing-key"));
    QVERIFY(installedKey.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(installedKey.write(m_feed.publicKey().toLatin1() + '\n') > 0);
    installedKey.close();
    const auto removeKey = qScopeGuard([&installedKey] { installedKey.remove(); });
    EnvironmentMgr *env = ZemvoRuntime::getEnvironmentMgr();
    QTimer &rearm = m_main->updateCheckTimer();
    QCOMPARE(rearm.interval(), 7200000);

    env->setCheckForUpdates(false);
    m_main->slotAutoUpdateCheck();
    m_main->slotAutoUpdate();
    QTest::qWait(200);
    QVERIFY(!rearm.isActive());
    QVERIFY(!m_main->autoUpdater());
    QVERIFY(!m_main->dashboard()->updateAvailable());

    // The runtime trusts only the system's authorities for an outside
    // host, so this check fails on the test feed: it still runs again.
    env->setCheckForUpdates(true);
    m_main->slotAutoUpdateCheck();
    QTRY_VERIFY_WITH_TIMEOUT(rearm.isActive(), 20000);
    QVERIFY(!m_main->dashboard()->updateAvailable());
    rearm.stop();

    // The updater offers the current release as nothing new.
    QVERIFY(m_feed.writeFeed(feedPath, {updatetest::FeedRelease{"Release (5.98.4 001)", "new.pkg",
                                                                m_feed.signRelease("5.98.4 001", package)}}));
    m_main->slotAutoUpdate();
    ZemvoWinSparkle *updater = m_main->autoUpdater();
    QVERIFY(updater);
    QSignalSpy notFound(updater, &ZemvoWinSparkle::signalUpdateNotFound);
    QSignalSpy found(updater, &ZemvoWinSparkle::signalUpdateFound);
    QSignalSpy errors(updater, &ZemvoWinSparkle::signalError);
    QTRY_COMPARE_WITH_TIMEOUT(notFound.count(), 1, 20000);

    // A newer release signed by the installation's key is found by the same
    // updater, although the settings name another key.
    QVERIFY(m_feed.writeFeed(feedPath, {updatetest::FeedRelease{"Release (5.98.5 002)", "new.pkg",
                                                                m_feed.signRelease("5.98.5 002", package)}}));
    m_main->slotAutoUpdate();
    QCOMPARE(m_main->autoUpdater(), updater);
    QTRY_COMPARE_WITH_TIMEOUT(found.count() + errors.count(), 1, 20000);
    QCOMPARE(found.count(), 1);
    env->setCheckForUpdates(false);
}

// A first sign-in behind a proxy that wants credentials: the window is
// asked for them (nothing is created meanwhile), and once they are given
// the registration starts again and the sign-in reaches the started state.
void TestZemvoMainSignIn::registrationBehindAnAuthenticatingProxyAsksAndFinishes()
{
    if (!AuthenticatingProxy::available())
        QSKIP("tinyproxy is not installed (scripts/install-deps installs it)");
    AuthenticatingProxy proxy;
    QString why;
    QVERIFY2(proxy.start(&why), qPrintable(why));
    if (m_main->applicationState() == zemvoMain::STARTED) {
        m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
        QVERIFY(waitForState(zemvoMain::LOGOUT));
    }
    ZemvoDBAdapter::closeDatabase();
    // The installation of the other tests comes back afterwards.
    const QString installation = getDataLocation();
    const auto back = qScopeGuard([this, installation] {
        if (m_main->applicationState() == zemvoMain::STARTED) {
            m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
            waitForState(zemvoMain::LOGOUT);
        }
        ZemvoDBAdapter::closeDatabase();
        nettest::useDataDirectory(installation);
    });
    QVERIFY(nettest::useDataDirectory(m_root.path() + QStringLiteral("/behind-a-proxy")));
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    ZemvoProxyCredentials::set(QString(), QString());
    // Qt sends loopback traffic past the application proxy; the access
    // managers' own proxy applies to every host.
    ZemvoTaskScheduling::setAccessManagerProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));
    ZemvoRuntime::getTaskService()->resetNetwork();
    const auto restore = qScopeGuard([] {
        ZemvoTaskScheduling::setAccessManagerProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        ZemvoRuntime::getTaskService()->resetNetwork();
        ZemvoProxyCredentials::set(QString(), QString());
    });
    m_main->slotLoginStart(kUser, kPassword, QString(), QStringLiteral("test"));
    QVERIFY(m_main->dashboard()->loginAnimation());
    // The refused registration ends the sign-in's progress and asks.
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->dashboard()->loginAnimation(), kWait);
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    m_main->slotProxyCredentialsGiven(QStringLiteral("proxyuser"), QStringLiteral("proxypass"));
    QVERIFY(waitForState(zemvoMain::STARTED));
    QVERIFY(ZemvoDBAdapter::dbFileExists());
    QVERIFY(ZemvoProxyCredentials::attempts() >= 1);
}

// A first sign-in on a new device of an on-premises network whose token the
// server does not know ends failed with its reason; a missing password says
// so before anything is sent.
void TestZemvoMainSignIn::onPremisesFirstSignInEndsWithItsReason_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown token") << kPassword << "did not accept this computer's registration token";
    QTest::newRow("no password") << QString() << "Please enter your user name and password";
}

void TestZemvoMainSignIn::onPremisesFirstSignInEndsWithItsReason()
{
    QFETCH(QString, password);
    QFETCH(QString, reason);
    if (m_main->applicationState() == zemvoMain::STARTED) {
        m_main->slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
        QVERIFY(waitForState(zemvoMain::LOGOUT));
    }
    ZemvoDBAdapter::closeDatabase();
    QVERIFY(nettest::useDataDirectory(m_root.path() + QStringLiteral("/on-premises-") + QTest::currentDataTag()));
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    QVERIFY(ZemvoRuntime::getEnvironmentMgr()->applyBootstrapConfig(QJsonDocument(QJsonObject{{"regToken", "t"}})));
    QVERIFY(ZemvoRuntime::getEnvironmentMgr()->isOnPrem());
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    m_main->slotLoginStart(kUser, password, QString(), QStringLiteral("test"));
    QVERIFY(waitForState(zemvoMain::LOGIN_FAILED));
    QVERIFY(!m_main->dashboard()->loginAnimation());
    QCOMPARE(errors.count(), 1);
    QVERIFY2(errors.first().at(0).toString().contains(reason), qPrintable(errors.first().at(0).toString()));
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
}

// The network knows the token of its bootstrap file: a user it has never
// seen is enrolled, this device registered with the password typed, and the
// sign-in goes on to the started session with a store of its own.
void TestZemvoMainSignIn::onPremisesFirstSignInEnrolsTheUser()
{
    ZemvoDBAdapter::closeDatabase();
    QVERIFY(!m_server->sealBootstrapFile(QJsonObject{{"regToken", "net-7"}}, QStringLiteral("seal-7")).isEmpty());
    QVERIFY(nettest::useDataDirectory(m_root.path() + QStringLiteral("/on-premises-enrolled")));
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    QVERIFY(ZemvoRuntime::getEnvironmentMgr()->applyBootstrapConfig(QJsonDocument(QJsonObject{{"regToken", "net-7"}})));
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    m_main->slotLoginStart(QStringLiteral("olga@example.org"), kPassword, QString(), QStringLiteral("test"));
    QVERIFY(waitForState(zemvoMain::STARTED));
    QCOMPARE(errors.count(), 0);
    QVERIFY(ZemvoDBAdapter::dbFileExists());
    QCOMPARE(ZemvoRuntime::signedInUserName(), QStringLiteral("olga@example.org"));
}

QTEST_GUILESS_MAIN(TestZemvoMainSignIn)
#include "tst_zemvoMainSignIn.moc"
