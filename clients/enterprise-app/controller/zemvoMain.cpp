#include "zemvoMain.h"
#include "NPLProxyAdapter.h"
#include "ZemvoAudioVideoControlMgr.h"

#include "ControllerTrayHost.h"
#include "ConvoModelMgr.h"
#include "DashboardData.h"
#include "DesktopLockProbe.h"
#include "ImageCacheAdapter.h"
#include "MessageModel.h"
#include "Settings.h"
#include "TempFilePurger.h"
#include "TrayNotices.h"
#include "TrayNotification.h"
#include "ZemvoAppLog.h"
#include "ZemvoApplication.h"
#include "ZemvoImageProvider.h"
#include "ProductIdentity.h"
#include "ATORegistrationHelper.h"
#include "DeviceProvisioningData.h"
#include "UserSelfProvisioningHelper.h"
#include "ZemvoProFreeWorkFlow.h"
#include "ZemvoOIDCWorkFlow.h"
#include "ZemvoEnterpriseWorkFlow.h"
#include "NewDeviceLink.h"
#include "ServerModel.h"
#include "UsernameValidatorHelper.h"
#include "zemvoQuickMain.h"

#include "EnvironmentMgr.h"
#include "WindowsPowerEventFilter.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoLogger.h"
#include "ZemvoNetworkServers.h"
#include "ZemvoNetworkSettings.h"
#include "ZemvoPreRegistrationData.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRuntime.h"
#include "ZemvoNetworkInvitesGetContext.h"
#include "ZemvoOneToOneMgr.h"
#include "ZemvoSendContext.h"
#include "ZemvoSession.h"
#include "ZemvoSettings.h"
#include "ZemvoWallClock.h"

#include <QCoreApplication>
#include <iterator>
#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QWindow>
#include <QGuiApplication>
#include <QMainWindow>
#include <QQuickWindow>
#include <QSslSocket>
#include <QThread>

using ZemvoCore::ZemvoRuntime;

namespace {

zemvoMain *g_instance = nullptr;
bool g_constructing = false;

const char *const kStateTexts[] = {
    "UNINITIALIZED",   "INITIALIZED", "LOGIN_STARTED", "LOGIN_COMPLETE", "LOGIN FAILED",
    "RELOGIN_STARTED", "RELOGIN_COMPLETE", "RELOGIN_FAILED", "STARTED",  "LOGOUT",
    "SUSPENDING",      "SLEEP",       "WAKE",          "NETWORK_BEARER_OFFLINE", "NETWORK_BEARER_ONLINE",
};

// The data directory the stores live in when "-datalocation" was given,
// without its trailing "/"; empty selects the platform's stores.
QString storeDirectory()
{
    if (!ZemvoProcessValues::instance().dataLocationGiven)
        return QString();
    QString directory = getDataLocation();
    directory.chop(1);
    return directory;
}

// A store's file exists from the first start on, created private by the
// call that creates it (the runtime has narrowed the creation mask).
void createStoreFile(const QSettings &store)
{
    QFile file(store.fileName());
    if (!file.exists() && !file.open(QIODevice::WriteOnly | QIODevice::Append))
        qCWarning(lcApp).noquote() << "SETTINGS: cannot create " + ZemvoLogger::redacted(store.fileName());
}

} // namespace

zemvoMain::zemvoMain()
{
    openSettingsStores();
    m_statusTimer.setTimerType(Qt::PreciseTimer);
    m_statusTimer.setInterval(kStatusIntervalMs);
    m_dutyTimer.setTimerType(Qt::PreciseTimer);
    m_dutyTimer.setInterval(kDutyIntervalMs);
    m_updateCheckTimer.setSingleShot(true);
    m_updateCheckTimer.setInterval(kUpdateCheckIntervalMs);
    connect(&m_updateCheckTimer, &QTimer::timeout, this, &zemvoMain::slotAutoUpdateCheck);
    createUiState();
}

// What the window reads of the session: the preferences and the dashboard,
// and the temporary-file purge on the wall clock (tests move it).
void zemvoMain::createUiState()
{
    m_preferences = new Settings(m_userSettings, this);
    m_preferences->setServerListStore(m_serverList);
    m_dashboard = new DashboardData(this);
    // The server model's health check tells the window whether the server
    // answers.
    connect(m_serverModel, &ServerModel::signalServerConnected, m_dashboard, &DashboardData::slotIsServerConnected);
    m_purger = new TempFilePurger([] { return ZemvoWallClock::seconds() * 1000; });
    m_atoHelper = new ATORegistrationHelper(this);
    connect(m_atoHelper, &ATORegistrationHelper::showAtoTrayMessage, this, &zemvoMain::showTrayMsg);
    m_selfProvisioning = new UserSelfProvisioningHelper(this);
    connect(m_selfProvisioning, &UserSelfProvisioningHelper::signalIdConnectEnded, this,
            &zemvoMain::slotIdConnectEnded);
    connectEmailSignUp();
    connectOnPremSignUp();
    m_proFreeWorkFlow = new ZemvoProFreeWorkFlow(this);
    // A hand-over to a device being added logs the push channel out while
    // its backup is built; it comes back once the hand-over ended.
    m_oidcWorkFlow = new ZemvoOIDCWorkFlow(this);
    connect(m_oidcWorkFlow, &ZemvoOIDCWorkFlow::signalDeviceSyncEnded, this, [this](bool, bool loggedOut) {
        if (loggedOut)
            loginPushChannel();
    });
    connectSingleSignOn();
    m_enterpriseWorkFlow = new ZemvoEnterpriseWorkFlow(this);
    connectEnterpriseConfiguration();
    createNewDeviceLink();
}

zemvoMain::~zemvoMain()
{
    // The auto-updater is a child of the controller: its clean-up joins
    // the updater's thread, so no callback outlives it.
    delete m_hiddenMainWindow;
    delete m_purger;
    delete m_imageCache;
    delete m_preferences;
    delete m_dashboard;
    delete m_lockProbe;
    delete m_notices;
    delete m_trayHost;
    delete m_serverModel;
    delete m_serverList;
    delete m_bootstrap;
    delete m_defaultBootstrap;
    delete m_userSettings;
    releasePreRegistrationData(m_pendingRegistration);
    delete m_pendingRegistration;
    if (g_instance == this)
        g_instance = nullptr;
}

zemvoMain *zemvoMain::instance()
{
    if (!g_instance && !g_constructing) {
        g_constructing = true;
        g_instance = new zemvoMain;
        g_constructing = false;
    }
    return g_instance;
}

zemvoMain *zemvoMain::existing()
{
    return g_instance;
}

QString zemvoMain::stateText(int state)
{
    if (state < 0 || state >= int(std::size(kStateTexts)))
        return QStringLiteral("UNKNOWN");
    return tr(kStateTexts[state]);
}

bool zemvoMain::isLoginAcceptedState(int state)
{
    return state == INITIALIZED || state == LOGIN_FAILED || state == LOGOUT || state == WAKE;
}

bool zemvoMain::isReloginState(int state)
{
    return state == RELOGIN_FAILED || state == STARTED || state == WAKE || state == NETWORK_BEARER_ONLINE;
}

QSettings *zemvoMain::bootstrapStore() const { return m_bootstrap; }
QSettings *zemvoMain::defaultBootstrapStore() const { return m_defaultBootstrap; }
QSettings *zemvoMain::serverListStore() const { return m_serverList; }

void zemvoMain::openSettingsStores()
{
    const QString directory = storeDirectory();
    m_userSettings = new ZemvoSettings(directory);
    m_defaultBootstrap = new ZemvoNetworkSettings(QStringLiteral("bootstrap.default"), directory);
    m_bootstrap = new ZemvoNetworkSettings(QStringLiteral("bootstrap"), directory);
    m_serverList = new ZemvoNetworkServers(directory);
    for (const QSettings *store : {static_cast<QSettings *>(m_userSettings), static_cast<QSettings *>(m_defaultBootstrap),
                                   static_cast<QSettings *>(m_bootstrap), static_cast<QSettings *>(m_serverList)})
        createStoreFile(*store);
    m_serverModel = new ServerModel(m_serverList, m_bootstrap);
    // A server switch stops the network services before the address
    // changes and signs them in again after.
    connect(m_serverModel, &ServerModel::signalStopServices, this, &zemvoMain::stopRuntimeServices);
    connect(m_serverModel, &ServerModel::signalRestartServices, this, &zemvoMain::restartServicesAndRelogin);
}

void zemvoMain::clearSettingsStores()
{
    m_userSettings->forgetCachedCredentials();
    for (QSettings *store : {static_cast<QSettings *>(m_userSettings), static_cast<QSettings *>(m_bootstrap),
                             static_cast<QSettings *>(m_defaultBootstrap), static_cast<QSettings *>(m_serverList)}) {
        store->clear();
        store->sync();
    }
}

void zemvoMain::setApplicationState(int state)
{
    m_appState = state;
    if (m_newDeviceLink && (state == STARTED || state == LOGIN_FAILED || state == LOGOUT))
        m_newDeviceLink->signInEnded(state == STARTED);
    const QString line = QStringLiteral("APPLICATION STATE TRANSITION: ") + stateText(state);
    if (state == SLEEP || state == WAKE)
        qCCritical(lcApp).noquote() << line;
    else
        qCInfo(lcApp).noquote() << line;
}

// Sleep and wake-up as logind announces them on that bus.
void zemvoMain::attachPowerEvents(const QDBusConnection &bus)
{
    delete m_powerFilter;
    m_powerFilter = new WindowsPowerEventFilter(bus, this);
    connect(m_powerFilter, &WindowsPowerEventFilter::signalWindowsPowerEvent, this, &zemvoMain::slotClientSleepHandler,
            Qt::QueuedConnection);
}

void zemvoMain::setDesktopLockProbe(DesktopLockProbe *probe)
{
    delete m_lockProbe;
    m_lockProbe = probe;
}

void zemvoMain::callFrontController(const char *function, const QVariantList &arguments)
{
    zemvoMain *controller = existing();
    if (controller && controller->m_quickMain)
        controller->m_quickMain->callByName(function, arguments);
}

void zemvoMain::notConnected(const char *what)
{
    qCInfo(lcApp).noquote() << QStringLiteral("zemvoMain: %1 is not connected yet").arg(QLatin1String(what));
}

void zemvoMain::attachApplication(ZemvoApplication *app)
{
    m_app = app;
    attachPowerEvents(QDBusConnection::systemBus());
    setDesktopLockProbe(new DesktopLockProbe());
    connect(app, &SingleApplication::instanceStarted, this, &zemvoMain::raiseMainWindow, Qt::DirectConnection);
}

// Another start of the program by this user brings this window to the front.
// Logged at info level: the production switch drops debug lines, and this
// is the line that tells a second start happened.
void zemvoMain::raiseMainWindow()
{
    QQuickWindow *window = zemvoQuickMain::mainWindow();
    if (!window)
        return;
    qCInfo(lcApp).noquote() << "raising window from ZemvoApplication::instanceStarted";
    window->showNormal();
    window->raise();
    window->requestActivate();
}

void zemvoMain::showError(const QString &text, const QString &title)
{
    qCDebug(lcApp).noquote() << "SHOWERROR(): " + text;
    emit signalError(text);
    if (m_quickMain)
        m_quickMain->showMessageBox(text, title);
}

void zemvoMain::slotAppStartup(bool headless)
{
    qCDebug(lcApp).noquote() << "zemvoMain::onStartup(), enter";
    m_headless = headless;
    if (ZemvoSettings::getLoggingEnabled(*m_userSettings) || ZemvoLogger::isLoggingForced())
        ZemvoLogger::start();
    else
        ZemvoLogger::discardPending();
    qCInfo(lcApp).noquote() << "Crash reporting disabled";
    qCInfo(lcApp).noquote() << "";
    qCInfo(lcApp).noquote() << "PRODUCT LINE     :" << ZemvoRuntime::editionTypeName();
    qCInfo(lcApp).noquote() << "APPLICATION NAME :" << QCoreApplication::applicationName().toLower();
    qCInfo(lcApp).noquote() << "VERSION          :"
                            << QStringLiteral("windows %1 %2").arg(versionString(true),
                                                                   buildString(true));
    // The calling library reports its versions once it is built.
    qCInfo(lcApp).noquote() << "NPL VERSION      :" << "(not built)" << ", NPL OpenSSL: " << "(not built)";
    qCInfo(lcApp).noquote() << "";
    qCDebug(lcApp).noquote() << "zemvoMain::onStartup(), exit";
    runStartupSequence();
}

// The media side of the runtime's call manager, with the user's settings
// for the hub connection's fallback.
void zemvoMain::createCallingAdapter()
{
    if (m_callingAdapter)
        return;
    const QPointer<Settings> preferences = m_preferences;
    NPLProxyAdapter::Preferences callPreferences;
    callPreferences.isEnableZOAProxy = [preferences] { return preferences && preferences->isEnableZOAProxy(); };
    callPreferences.isTcpCalling = [preferences] { return preferences && preferences->isTcpCalling(); };
    callPreferences.isHDVideo = [preferences] { return preferences && preferences->isHDVideo(); };
    // A shared screen leaves out the program's own windows.
    callPreferences.ownWindows = [] {
        std::vector<int64_t> windows;
        for (QWindow *window : QGuiApplication::allWindows()) {
            if (window->isVisible())
                windows.push_back(int64_t(window->winId()));
        }
        return windows;
    };
    m_callingAdapter = new NPLProxyAdapter(callPreferences, this);
    if (ZemvoCore::ZemvoAudioVideoControlMgr *calls = ZemvoRuntime::getAudioVideoControlMgr()) {
        calls->setSessionManager(m_callingAdapter);
        m_callingAdapter->setReceiver(calls);
    }
}

// A call still running ends with the adapter, before the runtime deletes
// the call manager.
void zemvoMain::deleteCallingAdapter()
{
    if (ZemvoCore::ZemvoAudioVideoControlMgr *calls = ZemvoRuntime::getAudioVideoControlMgr())
        calls->setSessionManager(nullptr);
    delete m_callingAdapter;
    m_callingAdapter = nullptr;
}

void zemvoMain::runStartupSequence()
{
    QThread::currentThread()->setObjectName(QStringLiteral("ZemvoMainThread"));
    applyForcedDeviceLockout();
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    m_session = session.get();
    m_startupMarker = this;
    // The credential caches are read once the sign-in is built; until then
    // nothing cached is loaded and the password is always asked for.
    ZemvoSettings::initialize(*m_userSettings, true, ZemvoRuntime::getEnvironmentMgr(), ZemvoSettings::CredentialCache());
    qCInfo(lcApp).noquote() << "Using SSL Library Version:" << QSslSocket::sslLibraryVersionString();
    createFrontController();
    // The window shows once the start-up steps below are queued: its first
    // frame (the render thread's context and shaders, which the GUI thread
    // waits for) then overlaps the automatic sign-in's store and server work
    // instead of coming before it.
    if (!m_quickMain->loadMainWindow(false)) {
        qCCritical(lcApp).noquote() << "The main window could not be loaded; the program ends.";
        QCoreApplication::exit(1);
        return;
    }
    if (tr("LTR") == QLatin1String("RTL"))
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    connect(&m_statusTimer, &QTimer::timeout, this, &zemvoMain::slotStatus);
    connect(&m_dutyTimer, &QTimer::timeout, this, &zemvoMain::slotDutyTick);
    purgeTempFiles(true);
    connect(m_quickMain, &zemvoQuickMain::sigLogout, this, &zemvoMain::slotLogout);
    checkInterruptedRestore();
    loadNetworkConfiguration();
    slotZOAStartProxyOption(false, ZemvoSettings::getForceZOA(*m_serverList), true, this,
                            SLOT(slotFinishInit(bool, bool, bool, bool, const QString &)));
    QMetaObject::invokeMethod(this, &zemvoMain::showMainWindow, Qt::QueuedConnection);
}

void zemvoMain::showMainWindow()
{
    if (QQuickWindow *window = zemvoQuickMain::mainWindow())
        window->show();
}

// The window side as the start-up makes it, before the window loads: the
// calling adapter first (the front controller publishes it), the front
// controller, the image cache and the tray (its image is the front
// controller's theme).
void zemvoMain::createFrontController()
{
    createCallingAdapter();
    attachFrontController(new zemvoQuickMain(this, m_preferences, m_dashboard));
    m_imageCache = new ImageCacheAdapter(m_quickMain);
    m_purger->setImageCache(m_imageCache);
    createWindowAndTray();
}

void zemvoMain::attachFrontController(zemvoQuickMain *quick)
{
    m_quickMain = quick;
    connect(quick, &QObject::destroyed, this, [this, quick] {
        if (m_quickMain == quick)
            m_quickMain = nullptr;
    });
    quick->setServerListStore(m_serverList);
    quick->setServerModel(m_serverModel);
    quick->setATORegistrationHelper(m_atoHelper);
    quick->setOIDCWorkFlow(m_oidcWorkFlow);
    quick->setEnterpriseWorkFlow(m_enterpriseWorkFlow);
    connect(quick, &zemvoQuickMain::sigProxyCredentialsGiven, this, &zemvoMain::slotProxyCredentialsGiven);
    quick->setNewDeviceLink(m_newDeviceLink);
    // Bot buttons open direct conversations through the runtime's
    // one-to-one manager and a server check of user names.
    quick->setDirectMessageServices(ZemvoRuntime::getOneToOneMgr(), new UsernameValidatorHelper);
    quick->setSelfProvisioningHelper(m_selfProvisioning);
    quick->setCallingAdapter(m_callingAdapter);
    // The network's expiry limits reach a conversation as a change the user
    // could have made.
    connect(this, &zemvoMain::signalChangeTTL, quick, &zemvoQuickMain::slotChangeTTL);
    connect(this, &zemvoMain::signalChangeBOR, quick, &zemvoQuickMain::slotChangeBOR);
    // Direct: the retry's slot text lives in the answered box only while
    // its answer runs.
    connect(quick, &zemvoQuickMain::sigZOAStartProxyOption, this, &zemvoMain::slotZOAStartProxyOption,
            Qt::DirectConnection);
}

void zemvoMain::applyForcedDeviceLockout()
{
    EnvironmentMgr *environment = ZemvoRuntime::getEnvironmentMgr();
    if (!environment)
        return;
    environment->setForceDeviceLockout(ZemvoSettings::getForceDeviceLockout(*m_userSettings));
    const int retries = environment->forceDeviceLockout().toInt();
    if (retries > 0)
        qCInfo(lcApp).noquote() << QStringLiteral("DEVICE LOGIN: Forced Device Lockout set to %1 retries.").arg(retries);
    else
        qCInfo(lcApp).noquote() << "DEVICE LOGIN: Forced Device Lockout is disabled.";
    connect(environment, &EnvironmentMgr::signalForceDeviceLockout, this, [this, environment] {
        ZemvoSettings::setForceDeviceLockout(*m_userSettings, environment->forceDeviceLockout().toInt());
    });
}

void zemvoMain::createWindowAndTray()
{
    m_tray = new TrayNotification(this);
    m_trayHost = new ControllerTrayHost(*this);
    m_notices = new TrayNotices(m_tray);
    m_notices->setHost(m_trayHost);
    m_tray->setIcon(m_trayHost->trayImage());
    m_tray->setVisible(true);
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, &zemvoMain::slotTrayMessageClicked);
    connect(m_tray, &QSystemTrayIcon::activated, m_quickMain, &zemvoQuickMain::slotRaise);
    m_relationalModel = nullptr;
    m_hiddenMainWindow = new QMainWindow;
    m_hiddenMainWindow->hide();
    m_hiddenMainWindow->setWindowTitle(tr("Zemvo Enterprise"));
    updateTrayAndNotify(false, nullptr);
}

void zemvoMain::checkInterruptedRestore()
{
    if (!ZemvoSettings::isDeviceRestoreInProgress(*m_userSettings))
        return;
    slotResetDevice();
    showError(tr("Application restoration was previously interrupted before it could complete, your application "
                 "has been reset. Please sign in again to re-add your device."),
              tr("DEVICE RESTORE INTERRUPTED"));
}

void zemvoMain::loadNetworkConfiguration()
{
    if (EnvironmentMgr *environment = ZemvoRuntime::getEnvironmentMgr())
        environment->loadNetworkConfig(*m_bootstrap);
    restoreServerList();
    if (m_preferences->randomizeDomains())
        switchToRandomServer();
}

void zemvoMain::slotFinishInit(bool doHealthCheck, bool forceZOA, bool restartServices, bool proxyStarted,
                               const QString &proxyStatusText)
{
    if (!proxyStepPassed(forceZOA || ZemvoSettings::getEnableProxy(*m_userSettings), doHealthCheck, forceZOA,
                         restartServices, proxyStarted, proxyStatusText,
                         "1slotFinishInit(bool,bool,bool,bool,const QString&)"))
        return;
    setApplicationState(INITIALIZED);
    connectRuntimeServices();
    ZemvoRuntime::loginTaskService();
    if (!m_headless)
        autoLogin();
}

void zemvoMain::slotStatus()
{
    m_lastRefreshTime = ZemvoWallClock::seconds();
    updateDashboardDates(m_lastRefreshTime);
    // The remaining-time labels count down and expired rows leave on the
    // application clock, which the message items read.
    ConvoModelMgr *convos = m_quickMain ? m_quickMain->convoModelMgr() : nullptr;
    if (convos) {
        for (MessageModel *messages : convos->allMessageModels())
            messages->updateRemainingTTLs();
    }
    purgeTempFiles(false);
    retryConvoRestoreIfDue();
    if (m_session)
        checkLogin();
}

void zemvoMain::updateDashboardDates(qint64 now)
{
    const QDate today = QDateTime::fromSecsSinceEpoch(now).date();
    const QString format = QStringLiteral("MMMM d, yyyy");
    const QString text = today.toString(format);
    if (text == m_todaysDate)
        return;
    m_todaysDate = text;
    m_yesterdaysDate = today.addDays(-1).toString(format);
}

void zemvoMain::purgeTempFiles(bool force)
{
    m_purger->purgeTempFiles(force);
}

void zemvoMain::updateTrayAndNotify(bool newMessage, ZemvoCore::ZemvoMessage *message)
{
    if (m_notices)
        m_notices->updateTrayAndNotify(newMessage, message);
}

void zemvoMain::showTrayMsg(QString msg)
{
    if (m_notices)
        m_notices->showTrayMsg(msg);
}

void zemvoMain::slotTrayMessageClicked()
{
    if (m_notices)
        m_notices->slotTrayMessageClicked();
}

void zemvoMain::slotTrayShow()
{
    if (m_notices)
        m_notices->slotTrayShow();
}


// The quit sequence. The enter and exit lines are logged at info level, and
// the logger stops last, so that the end of every run shows in its log.
void zemvoMain::slotAppQuit()
{
    qCInfo(lcApp).noquote() << "zemvoMain::onAboutToQuit(), enter";
    m_statusTimer.stop();
    m_dutyTimer.stop();
    m_updateCheckTimer.stop();
    delete m_quickMain;
    m_quickMain = nullptr;
    deleteCallingAdapter();
    ZemvoRuntime::shutdown();
    ZemvoDBAdapter::closeDatabase();
    QCoreApplication::processEvents();
    // The event loop has ended: what the window's scene graph and the
    // services released with deleteLater would otherwise never be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qCInfo(lcApp).noquote() << "zemvoMain::onAboutToQuit(), exit";
    ZemvoLogger::stop();
    g_instance = nullptr;
    delete this;
}

void zemvoMain::slotOnExit()
{
    slotLogout(true, ZemvoLoginMode::LOGIN_NATIVE, 0);
}



void zemvoMain::slotTaskServiceState(ZemvoServiceState) {}
void zemvoMain::addLoggingMessage(QString) {}
void zemvoMain::slotClientOnlineHandler(bool) {}
void zemvoMain::slotStartHeadlessTest(ZemvoServiceState) {}

// Parts of the controller whose work comes with the sign-in, logout, message,
// network, profile and administration parts of the program.

