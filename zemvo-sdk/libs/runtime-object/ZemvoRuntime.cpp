// Construction and shutdown of the runtime. The order of both is fixed; a
// library that builds one of the services or managers creates it in its
// place in createServicesAndManagers() and deletes it in its place in stop().
// docs/runtime.md lists both orders with the places still open.
#include "ZemvoRuntime.h"

#include "EnvironmentMgr.h"
#include "ZemvoAppContext.h"
#include "ZemvoAudioVideoControlMgr.h"
#include "ZemvoCallClock.h"
#include "ZemvoCommandLine.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoDatabaseThread.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoDirSearchService.h"
#include "ZemvoConvoList.h"
#include "ZemvoEditMgr.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoGetUserStatusContext.h"
#include "ZemvoDeepLinkHandler.h"
#include "ZemvoGuardMgr.h"
#include "ZemvoLocationMgr.h"
#include "ZemvoLoginServices.h"
#include "ZemvoPlatformTexts.h"
#include "ZemvoProcessValues.h"
#include "ZemvoProxyMgr.h"
#include "ZemvoRuntimeCallLinks.h"
#include "ZemvoRuntimeLog.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoRunTimeThread.h"
#include "ZemvoSession.h"
#include "ZemvoShredderService.h"
#include "ZemvoFileTransferService.h"
#include "ZemvoFileTransferThread.h"
#include "ZemvoFriendFinderService.h"
#include "EdsAddressBook.h"
#include "ZemvoTaskScheduling.h"
#include "ZemvoMessageService.h"
#include "ZemvoMockService.h"
#include "ZemvoKeyVerificationMgr.h"
#include "ZemvoOneToOneMgr.h"
#include "ZemvoOutbox.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoSwitchboardThread.h"
#include "ZemvoTaskService.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoUserEnvironment.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserStatusRefreshMgr.h"
#include "ZemvoUtil.h"

#include <zemvocore/ZemvoCore.h>

#include <QDebug>
#include <QMutex>

namespace ZemvoCore {

namespace {
std::atomic<bool> g_started{false};
std::atomic<ZemvoRuntime *> g_instance{nullptr};

// A message subscriber made and registered with the message service.
template <class Manager>
Manager *registeredSubscriber(ZemvoMessageService *service)
{
    auto *manager = new Manager;
    service->subscribers().registerSubscriber(manager);
    return manager;
}

QMutex g_passwordMutex;
QByteArray g_productionPassword;
QByteArray g_developmentPassword;

QByteArray basicCredential(bool production)
{
    QMutexLocker locker(&g_passwordMutex);
    const QByteArray &password = production ? g_productionPassword : g_developmentPassword;
    if (password.isEmpty()) {
        qCCritical(lcRuntime, "RUNTIME: no HTTP Basic password is configured; server requests will be refused.");
        return QByteArray();
    }
    return (production ? QByteArrayLiteral("veziz_json:") : QByteArrayLiteral("veziz_json2:")) + password;
}

template <typename T>
T *take(std::atomic<T *> &member)
{
    return member.exchange(nullptr);
}
}

ZemvoRuntime &ZemvoRuntime::instance(int argc, char **argv)
{
    static ZemvoRuntime runtime(argc, argv);
    return runtime;
}

ZemvoRuntime *ZemvoRuntime::existing()
{
    return g_instance.load();
}

bool ZemvoRuntime::isStarted()
{
    return g_started.load();
}

void ZemvoRuntime::setBasicPasswords(const QByteArray &production, const QByteArray &development)
{
    QMutexLocker locker(&g_passwordMutex);
    g_productionPassword = production;
    g_developmentPassword = development;
}

void ZemvoRuntime::setPlatformTexts(const QString &platformName, const QString &versionText)
{
    ZemvoPlatformTexts::set(platformName, versionText);
}

void ZemvoRuntime::setConfigurationErrorReporter(std::function<void(const QString &, const QString &)> reporter)
{
    ::setConfigurationErrorReporter(std::move(reporter));
}

ZemvoRuntime::ZemvoRuntime(int argc, char **argv)
{
    construct(argc, argv);
    g_instance.store(this);
}

void ZemvoRuntime::construct(int argc, char **argv)
{
    ZemvoProcessValues &v = ZemvoProcessValues::instance();
    v.requestCredential = basicCredential(v.production);
    const bool longKeys = v.production && v.editionType != ZemvoEditionMessenger;
    v.keyExpiryFallback = longKeys ? 86400 : 3600;
    v.keyExpiryNormal = longKeys ? 86400 : 3600;
    v.keyExpiryUnused = 604800;
    if (!v.production)
        v.profiling = true;
    zemvoProductSetProductType(v.productType);
    ZemvoAppContext::setDefaultBaseURLs(v.defaultServerURL, v.defaultDirectoryURL);
    qCDebug(lcRuntime).noquote() << v.productName << "System was booted"
                       << ZemvoUtil::dateTimeDisplayString(getSystemBootTime());

    const ZemvoCommandLineResult commandLine = readCommandLine(argc, argv);
    if (v.dataLocationGiven)
        checkDataLocation(commandLine.dataLocationGiven, commandLine.dataLocationExpanded);
    setupDataDirectories(v.dataLocation);
    v.databaseEncryption = true;
    if (!v.userSwitchName.isEmpty())
        ZemvoDBAdapter::setDatabaseName(ZemvoDBAdapter::getDatabaseName() + QLatin1Char('.') + v.userSwitchName);
    createServicesAndManagers();
    createDeepLinkHandler(commandLine, argc > 0 && argv ? QString::fromLocal8Bit(argv[0]) : QString());
}

// Mode 0 first replaces the session and creates the mock service; then the
// services (switchboard, task, message, shredder, contact finder, file
// transfer, directory search, database) and the guard manager; outside mode 2 the message
// subscribers (secure room, one-to-one, key verification, location, edit,
// audio/video control), each registered with the message service, and the
// user status refresh manager; the mock server's mode has them all, the
// audio/video control manager too. Of those the switchboard, task, message,
// shredder, directory search and database services, the guard manager, the
// one-to-one and audio/video control managers and the user status refresh
// manager are built yet; the others take their places around them as their libraries arrive.
void ZemvoRuntime::createServicesAndManagers()
{
    const ZemvoProcessValues &v = ZemvoProcessValues::instance();
    installSessionHooks();
    ZemvoTaskScheduling::setNetworkProbe(&ZemvoRuntime::isNetworkAvailable);
    if (v.runtimeMode == ZemvoRuntimeModeMockServer) {
        m_mockService.store(new ZemvoMockService(QStringLiteral("MockServer"), 22222));
        // The mock channel's frames open under a session of their own.
        ZemvoSession::closeSession(true);
        ZemvoSession::createDefault();
    }
    m_switchboardService.store(new ZemvoSwitchboardService);
    m_taskService.store(new ZemvoTaskService);
    m_messageService.store(new ZemvoMessageService);
    m_switchboardService.load()->connectMessageService(m_messageService.load());
    m_shredderService.store(new ZemvoShredderService(10));
    m_fileTransferService.store(new ZemvoFileTransferService);
    // The contact finder reads the desktop's address book.
    m_friendFinderService.store(new ZemvoFriendFinderService(&EdsAddressBook::readSystemAddressBook));
    m_dirSearchService.store(new ZemvoDirSearchService(m_taskService.load()));
    auto *databaseService = new ZemvoDatabaseService;
    // Reads made here reach the user's other devices over the push channel.
    QObject::connect(databaseService->worker(), &ZemvoDatabaseThread::signalReadReported,
                     m_switchboardService.load(), &ZemvoSwitchboardService::reportDeviceSync, Qt::QueuedConnection);
    // An attachment no message refers to goes with its companions.
    QObject::connect(databaseService->worker(), &ZemvoDatabaseThread::signalAttachmentUnused,
                     m_fileTransferService.load(), [](const QString &name) {
                         fileTransferCommand(ZemvoFileTransferThread::removeLocalCopiesCommand, name);
                     }, Qt::QueuedConnection);
    m_databaseService.store(databaseService);
    auto *guardMgr = new ZemvoGuardMgr;
    m_guardMgr.store(guardMgr);
    ZemvoGuardMgr::install(guardMgr);
    // A draining process only deletes what the commit worker hands it.
    if (v.runtimeMode != ZemvoRuntimeModeDrain) {
        createSecureRoomMgr();
        createOneToOneMgr();
        auto *verification = new ZemvoKeyVerificationMgr;
        m_messageService.load()->subscribers().registerSubscriber(verification);
        m_keyVerificationMgr.store(verification);
        m_locationMgr.store(registeredSubscriber<ZemvoLocationMgr>(m_messageService.load()));
        m_editMgr.store(registeredSubscriber<ZemvoEditMgr>(m_messageService.load()));
        verification->setRoomMembership(m_secureRoomMgr.load());
        createAudioVideoControlMgr();
        m_userStatusRefreshMgr.store(new ZemvoUserStatusRefreshMgr);
        m_userStatusRefreshMgr.load()->setSecureRoomManagerPresent(m_secureRoomMgr.load() != nullptr);
        m_userStatusRefreshMgr.load()->setRoomMembership(m_secureRoomMgr.load());
        connectUserStatusRefresh();
    }
    if (v.runtimeMode == ZemvoRuntimeModeDrain || v.runtimeMode == ZemvoRuntimeModeMockServer)
        startRunTimeThread();
    m_environmentMgr.store(new EnvironmentMgr(v.editionType, v.production, environmentAccount()));
    m_proxyMgr.store(new ZemvoProxyMgr(v.production));
}

void ZemvoRuntime::createOneToOneMgr()
{
    auto *manager = new ZemvoOneToOneMgr;
    // A group the window deletes is left or deleted as a room.
    manager->setRoomExit(m_secureRoomMgr.load());
    m_messageService.load()->subscribers().registerSubscriber(manager);
    m_oneToOneMgr.store(manager);
    // The user's own confirmed deletes, recalls, stars and pins apply here
    // too, on the channel's thread, as the room manager's do.
    QObject::connect(m_switchboardService.load()->worker(), &ZemvoSwitchboardThread::signalControlMessageConfirmed,
                     manager, &ZemvoOneToOneMgr::processSentControlMessage, Qt::DirectConnection);
}

// The call signalling manager, the last of the message subscribers; it
// reaches the services through the runtime's facade.
void ZemvoRuntime::createAudioVideoControlMgr()
{
    static ZemvoRuntimeCallLinks links;
    auto *manager = new ZemvoAudioVideoControlMgr(ZemvoCallClock::processClock());
    manager->setRuntime(&links);
    m_messageService.load()->subscribers().registerSubscriber(manager);
    m_audioVideoControlMgr.store(manager);
}

// The user status refresh manager (GUI thread) asks for the status of the
// signed-in user on a contact update of the push channel, and of a member
// whose key a conversation lacks; it applies every status answer on the
// task worker, before the request completes.
void ZemvoRuntime::connectUserStatusRefresh()
{
    ZemvoUserStatusRefreshMgr *manager = m_userStatusRefreshMgr.load();
    QObject::connect(&ZemvoConvoList::instance(), &ZemvoConvoList::signalMemberKeyWanted, manager,
                     [manager](ZemvoUser *user) { manager->slotSingleUserStatusRefreshRequest(user, true); });
    QObject::connect(m_taskService.load(), &ZemvoTaskService::signalUserStatusAnswered, manager,
                     &ZemvoUserStatusRefreshMgr::processUserStatusResponse, Qt::DirectConnection);
    QObject::connect(m_switchboardService.load()->worker(), &ZemvoSwitchboardThread::signalRefreshSelfStatus, manager,
                     [manager] {
                         if (ZemvoUser *self = getSelfUser())
                             manager->slotSingleUserStatusRefreshRequest(self, false);
                     },
                     Qt::QueuedConnection);
}

// A link given on the command line is handed over; without one the scheme
// is registered for this program.
void ZemvoRuntime::createDeepLinkHandler(const ZemvoCommandLineResult &commandLine, const QString &program)
{
    const QString scheme = ZemvoProcessValues::instance().urlScheme;
    if (scheme.isEmpty())
        return;
    auto *handler = new ZemvoDeepLinkHandler(scheme);
    m_deepLinkHandler.store(handler);
    if (!commandLine.url.isEmpty())
        handler->setUrl(QUrl(commandLine.url));
    else
        handler->registerProtocol(program, commandLine.dataLocationGiven);
}

void ZemvoRuntime::startRunTimeThread()
{
    auto *thread = new ZemvoRunTimeThread(m_eventQueue);
    m_runTimeThread.store(thread);
    thread->start(QThread::InheritPriority);
    qCDebug(lcRuntime, "RUNTIME THREAD: Started");
}

ZemvoRuntime::~ZemvoRuntime()
{
    if (g_started.load())
        stop();
    g_instance.store(nullptr);
}

void ZemvoRuntime::start(int argc, char **argv, int productType, const QString &organizationName,
                         const QString &productName, const QString &defaultServerURL,
                         const QString &defaultDirectoryURL, const QString &urlScheme, bool production,
                         int editionType, const QString &dataLocation, int runtimeMode, bool keepEdits)
{
    if (g_started.load())
        return;
    ZemvoProcessValues &v = ZemvoProcessValues::instance();
    v.productType = productType;
    v.organizationName = organizationName;
    v.productName = productName;
    v.defaultServerURL = defaultServerURL;
    v.defaultDirectoryURL = defaultDirectoryURL;
    v.urlScheme = urlScheme;
    v.production = production;
    v.editionType = editionType;
    v.dataLocation = dataLocation;
    // The mock channel takes unsealed frames from anything on the host: a
    // production start never runs it.
    if (production && runtimeMode == ZemvoRuntimeModeMockServer) {
        qCCritical(lcRuntime, "RUNTIME: the mock server mode is refused in a production start; running normally.");
        runtimeMode = ZemvoRuntimeModeNormal;
    }
    v.runtimeMode = runtimeMode;
    v.keepEdits = keepEdits;
    ZemvoAppContext::setAccountCloser([] {
        ZemvoSession::closeSession(true);
        ZemvoDBAdapter::dropDatabase();
    });
    ZemvoRuntime &runtime = instance(argc, argv);
    if (ZemvoSecureRoomMgr *rooms = runtime.m_secureRoomMgr.load())
        rooms->connectServices();
    runtime.m_phaseTimer.start();
    g_started.store(true);
}

// Each member is emptied before its object is deleted, so a facade call
// racing with the shutdown finds its target absent.
void ZemvoRuntime::stop()
{
    if (g_started.load()) {
        // The switchboard comes first; the directory search goes before the
        // task service its queries are queued on; then the task service; the
        // message, shredder and file transfer services come before the
        // database.
        delete take(m_switchboardService);
        delete take(m_dirSearchService);
        // The contact finder's look-ups are queued on the task service too.
        delete take(m_friendFinderService);
        delete take(m_taskService);
        delete take(m_messageService);
        delete take(m_shredderService);
        delete take(m_fileTransferService);
        delete take(m_databaseService);
        delete take(m_mockService);
        // Then the guard manager and the message subscribers; the user status
        // refresh manager once nothing that asks it or answers to it runs;
        // then the audio/video control manager.
        ZemvoGuardMgr::install(nullptr);
        delete take(m_guardMgr);
        if (ZemvoOneToOneMgr *oneToOne = m_oneToOneMgr.load())
            oneToOne->setRoomExit(nullptr);
        // The managers that ask the room manager for member changes let go
        // of it before it goes.
        if (ZemvoKeyVerificationMgr *verification = m_keyVerificationMgr.load())
            verification->setRoomMembership(nullptr);
        if (ZemvoUserStatusRefreshMgr *status = m_userStatusRefreshMgr.load())
            status->setRoomMembership(nullptr);
        delete take(m_secureRoomMgr);
        delete take(m_oneToOneMgr);
        delete take(m_keyVerificationMgr);
        delete take(m_locationMgr);
        delete take(m_editMgr);
        delete take(m_userStatusRefreshMgr);
        deleteAudioVideoControlMgr();
        stopRunTimeThread();
        delete take(m_environmentMgr);
        ZemvoUserEnvironment::install(nullptr);
        ZemvoLoginServices::install(nullptr);
        ZemvoMessageEnvironment::install(nullptr);
        // Stops a running tunnel and withdraws the application proxy.
        delete take(m_proxyMgr);
        delete take(m_deepLinkHandler);
    }
    g_started.store(false);
}

// Its requests and sends complete on its own thread: from there it goes at
// once, from any other by a deferred delete.
void ZemvoRuntime::deleteAudioVideoControlMgr()
{
    ZemvoAudioVideoControlMgr *manager = take(m_audioVideoControlMgr);
    if (!manager)
        return;
    if (manager->thread() == QThread::currentThread())
        delete manager;
    else
        manager->deleteLater();
}

void ZemvoRuntime::stopRunTimeThread()
{
    ZemvoRunTimeThread *thread = take(m_runTimeThread);
    if (!thread)
        return;
    thread->requestStop();
    thread->quit();
    thread->wait();
    delete thread;
}

void ZemvoRuntime::shutdown()
{
    if (ZemvoRuntime *runtime = existing())
        runtime->stop();
}

QString ZemvoRuntime::editionTypeName()
{
    if (!g_started.load())
        return QStringLiteral("UNKNOWN");
    switch (ZemvoProcessValues::instance().editionType) {
    case ZemvoEditionMessenger: return QStringLiteral("MESSENGER");
    case ZemvoEditionProfessional: return QStringLiteral("PROFESSIONAL");
    case ZemvoEditionEnterprise: return QStringLiteral("ENTERPRISE");
    case ZemvoEditionPlus: return QStringLiteral("PLUS");
    case ZemvoEditionBlackout: return QStringLiteral("BLACKOUT");
    }
    return QStringLiteral("UNKNOWN");
}

} // namespace ZemvoCore
