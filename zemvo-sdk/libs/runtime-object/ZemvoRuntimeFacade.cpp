// The static facade. A facade call never builds the runtime: before start()
// built it there is nothing to reach, and building it here would fix its
// data location and mode before start() could pass them.
//
// Forwarding operations whose target is not part of the build yet, or does
// not offer the operation yet, are refused exactly as when the target is
// absent; the library that builds the operation replaces the refusal with
// the forwarding call.
#include "ZemvoRuntime.h"

#include "ZemvoDatabaseLoadContext.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoFriendFinderService.h"
#include "ZemvoMessageService.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRequestContext.h"
#include "ZemvoRunTimeThread.h"
#include "ZemvoSendContext.h"
#include "ZemvoSession.h"
#include "ZemvoShredderService.h"
#include "ZemvoShredderThread.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoTaskService.h"

namespace ZemvoCore {

#define ZEMVO_GETTER(Type, name, field) \
    Type *ZemvoRuntime::name() { ZemvoRuntime *r = existing(); return r ? r->field.load() : nullptr; }

ZEMVO_GETTER(ZemvoMessageService, getMessageService, m_messageService)
ZEMVO_GETTER(ZemvoTaskService, getTaskService, m_taskService)
ZEMVO_GETTER(ZemvoSwitchboardService, getSwitchboardService, m_switchboardService)
ZEMVO_GETTER(ZemvoFileTransferService, getFileTransferService, m_fileTransferService)
ZEMVO_GETTER(ZemvoDirSearchService, getDirSearchService, m_dirSearchService)
ZEMVO_GETTER(ZemvoDatabaseService, getDatabaseService, m_databaseService)
ZEMVO_GETTER(ZemvoShredderService, getShredderService, m_shredderService)
ZEMVO_GETTER(EnvironmentMgr, getEnvironmentMgr, m_environmentMgr)
ZEMVO_GETTER(ZemvoProxyMgr, getProxyMgr, m_proxyMgr)
ZEMVO_GETTER(ZemvoGuardMgr, getGuardMgr, m_guardMgr)
ZEMVO_GETTER(ZemvoSecureRoomMgr, getSecureRoomMgr, m_secureRoomMgr)
ZEMVO_GETTER(ZemvoOneToOneMgr, getOneToOneMgr, m_oneToOneMgr)
ZEMVO_GETTER(ZemvoKeyVerificationMgr, getKeyVerificationMgr, m_keyVerificationMgr)
ZEMVO_GETTER(ZemvoLocationMgr, getLocationMgr, m_locationMgr)
ZEMVO_GETTER(ZemvoEditMgr, getEditMgr, m_editMgr)
ZEMVO_GETTER(ZemvoUserStatusRefreshMgr, getUserStatusRefreshMgr, m_userStatusRefreshMgr)
ZEMVO_GETTER(ZemvoAudioVideoControlMgr, getAudioVideoControlMgr, m_audioVideoControlMgr)
ZEMVO_GETTER(ZemvoDeepLinkHandler, getDeepLinkHandler, m_deepLinkHandler)
ZEMVO_GETTER(ZemvoRunTimeThread, getRunTimeThread, m_runTimeThread)
#undef ZEMVO_GETTER

bool ZemvoRuntime::isNetworkAvailable()
{
    ZemvoRuntime *r = existing();
    return !r || r->m_networkAvailable.load();
}

namespace {
ZemvoMessageService *startedMessageService()
{
    return ZemvoRuntime::isStarted() ? ZemvoRuntime::getMessageService() : nullptr;
}
}

bool ZemvoRuntime::loginMessageService()
{
    ZemvoMessageService *service = startedMessageService();
    return service && service->login();
}
// The secure room manager's recovery-request queueing comes first once
// that manager exists.
bool ZemvoRuntime::logoutMessageService(int reason)
{
    ZemvoMessageService *service = startedMessageService();
    // Requests for room states that arrive from now on wait for the next
    // login's download to end.
    if (ZemvoSecureRoomMgr *rooms = service ? getSecureRoomMgr() : nullptr)
        rooms->setQueueRecoveryRequests();
    return service && service->logout(reason);
}
bool ZemvoRuntime::resetMessageNetwork()
{
    ZemvoMessageService *service = startedMessageService();
    return service && service->resetNetwork();
}
bool ZemvoRuntime::isMessageServiceLoggedIn()
{
    ZemvoMessageService *service = startedMessageService();
    return service && service->isLoggedIn();
}
bool ZemvoRuntime::sendMessage(ZemvoSendContext *context, bool autoDelete)
{
    ZemvoMessageService *service = startedMessageService();
    return service && service->sendContext(context, autoDelete);
}

QPointer<ZemvoSendContext> ZemvoRuntime::sendMessageWithCallbacks(ZemvoSendContext *context, QObject *receiver,
                                                                  std::function<void()> onSuccess,
                                                                  std::function<void()> onFailure)
{
    if (!context)
        return nullptr;
    QObject::connect(
        context, &ZemvoSendContext::signalRequestCompleted, receiver ? receiver : context,
        [context, onSuccess, onFailure](ZemvoSendContext *) {
            const bool sent = context->apiStatus == 0 && context->result == 1;
            const std::function<void()> &callback = sent ? onSuccess : onFailure;
            if (callback)
                callback();
            context->deleteLater();
        },
        Qt::QueuedConnection);
    ZemvoMessageService *service = startedMessageService();
    if (service && service->sendContext(context, false))
        return context;
    return nullptr;
}
bool ZemvoRuntime::commitMessage(Qt::ApplicationState state, ZemvoInbox *inbox, ZemvoRequestContext *validation)
{
    ZemvoMessageService *service = startedMessageService();
    return service && service->commitMessage(int(state), inbox, validation);
}
bool ZemvoRuntime::commitDeviceSync(Qt::ApplicationState state, ZemvoDeviceSyncList reports)
{
    ZemvoMessageService *service = startedMessageService();
    if (service)
        return service->commitDeviceSync(int(state), reports);
    qDeleteAll(reports);
    return false;
}
bool ZemvoRuntime::requestMessageDownload(const QList<ZemvoMessage *> &messages, Qt::ApplicationState state)
{
    ZemvoMessageService *service = startedMessageService();
    return service && !messages.isEmpty() && service->requestMessageDownload(messages, int(state)) > 0;
}
bool ZemvoRuntime::publishToSubscribers(ZemvoMessage *message)
{
    ZemvoMessageService *service = startedMessageService();
    return service && service->publishToSubscribers(message);
}
bool ZemvoRuntime::loginTaskService()
{
    ZemvoTaskService *service = isStarted() ? getTaskService() : nullptr;
    if (service)
        emit service->signalLogin();
    return service != nullptr;
}
bool ZemvoRuntime::logoutTaskService()
{
    ZemvoTaskService *service = isStarted() ? getTaskService() : nullptr;
    if (service)
        emit service->signalLogout();
    return service != nullptr;
}
bool ZemvoRuntime::makeRequest(ZemvoRequestContext *context, bool autoDelete, int delayMs)
{
    ZemvoTaskService *service = isStarted() ? getTaskService() : nullptr;
    return service && context && service->makeRequest(context, autoDelete, delayMs);
}
bool ZemvoRuntime::makeJob(ZemvoJobContext *job, bool flag)
{
    ZemvoTaskService *service = isStarted() ? getTaskService() : nullptr;
    return service && job && service->makeJob(job, flag);
}
bool ZemvoRuntime::resetTaskNetwork()
{
    ZemvoTaskService *service = isStarted() ? getTaskService() : nullptr;
    if (service)
        service->resetNetwork();
    return service != nullptr;
}
bool ZemvoRuntime::holdConvoBackup(bool hold)
{
    ZemvoTaskService *service = isStarted() ? getTaskService() : nullptr;
    if (service)
        service->holdConvoBackup(hold);
    return service != nullptr;
}
bool ZemvoRuntime::holdContactBackup(bool hold)
{
    ZemvoTaskService *service = isStarted() ? getTaskService() : nullptr;
    if (service)
        service->holdContactBackup(hold);
    return service != nullptr;
}
bool ZemvoRuntime::makeDatabaseRequest(ZemvoRequestContext *context, bool autoDelete)
{
    ZemvoDatabaseService *service = getDatabaseService();
    if (!service || !context)
        return false;
    context->autoDelete = autoDelete;
    return service->makeRequest(context);
}
bool ZemvoRuntime::loadSignedInStore(bool onDemandCaching, QObject *receiver, std::function<void(bool loaded)> done,
                                     DeviceBackup *deviceBackup, DeviceTransferStats *restoreStats)
{
    if (!isStarted() || !ZemvoSession::activeSession() || !receiver)
        return false;
    auto *context = new ZemvoDatabaseLoadContext(deviceBackup, restoreStats, onDemandCaching,
                                                 ZemvoProcessValues::instance().databaseDump, 0);
    QObject::connect(
        context, &ZemvoDatabaseLoadContext::signalRequestCompleted, receiver,
        [done](ZemvoDatabaseLoadContext *finished) {
            const bool loaded = finished->result == 1;
            finished->deleteLater();
            // Rooms left or deleted before keep ignoring their late messages.
            if (ZemvoSecureRoomMgr *rooms = loaded ? getSecureRoomMgr() : nullptr)
                rooms->loadTombstones();
            if (done)
                done(loaded);
        },
        Qt::QueuedConnection);
    if (makeDatabaseRequest(context, false))
        return true;
    delete context;
    return false;
}
bool ZemvoRuntime::cacheMessages(ZemvoConvo *convo, int limit)
{
    ZemvoDatabaseService *service = getDatabaseService();
    return service && service->cacheMessages(convo, limit);
}
bool ZemvoRuntime::markMessagesRead(ZemvoConvo *convo, bool isLocal)
{
    ZemvoDatabaseService *service = getDatabaseService();
    return service && service->markReadMsgs(convo, isLocal);
}
bool ZemvoRuntime::loginSwitchboard(const QString &userIdHash, const QString &appIdHash, const QString &authToken,
                                    const QString &networkId, bool enablePresence)
{
    ZemvoSwitchboardService *service = isStarted() ? getSwitchboardService() : nullptr;
    return service && service->login(userIdHash, appIdHash, authToken, networkId, enablePresence);
}
bool ZemvoRuntime::logoutSwitchboard(bool silentLogoff)
{
    ZemvoSwitchboardService *service = isStarted() ? getSwitchboardService() : nullptr;
    return service && service->logout(silentLogoff);
}
bool ZemvoRuntime::setPresenceStatus(SwitchboardMessage_Presence_Status status)
{
    ZemvoSwitchboardService *service = isStarted() ? getSwitchboardService() : nullptr;
    return service && service->setPresenceStatus(status);
}
bool ZemvoRuntime::isSwitchboardLoggedIn()
{
    ZemvoSwitchboardService *service = isStarted() ? getSwitchboardService() : nullptr;
    return service && service->isLoggedIn();
}
bool ZemvoRuntime::clearUploadRequests()
{
    ZemvoSwitchboardService *service = isStarted() ? getSwitchboardService() : nullptr;
    return service && service->clearUploadRequests();
}
bool ZemvoRuntime::reportDeviceSync(const QString &vGroupID, qlonglong lastViewTime, qlonglong lastReadTime,
                                    int unreadCount, const QString &reportLabel)
{
    ZemvoSwitchboardService *service = isStarted() ? getSwitchboardService() : nullptr;
    return service && service->reportDeviceSync(vGroupID, lastViewTime, lastReadTime, unreadCount, reportLabel);
}
// The shredder operations call the worker on this thread; they only set
// its flags and queue a run.
namespace {
ZemvoShredderThread *startedShredder()
{
    ZemvoShredderService *service = ZemvoRuntime::isStarted() ? ZemvoRuntime::getShredderService() : nullptr;
    return service ? service->worker() : nullptr;
}
}
bool ZemvoRuntime::startShredder()
{
    ZemvoShredderThread *worker = startedShredder();
    return worker && worker->startShred();
}
bool ZemvoRuntime::startShredderWithIntensity(int intensity)
{
    ZemvoShredderThread *worker = startedShredder();
    if (worker)
        worker->startShredWithIntensity(intensity);
    return worker;
}
bool ZemvoRuntime::stopShredder()
{
    ZemvoShredderThread *worker = startedShredder();
    return worker && worker->stopShred(false);
}
bool ZemvoRuntime::startSuperShred()
{
    ZemvoShredderThread *worker = startedShredder();
    if (worker)
        worker->startSuperShred();
    return worker;
}
bool ZemvoRuntime::cancelSuperShred()
{
    ZemvoShredderThread *worker = startedShredder();
    if (worker)
        worker->cancelSuperShred();
    return worker;
}
bool ZemvoRuntime::startFriendFinder()
{
    ZemvoRuntime *r = isStarted() ? existing() : nullptr;
    ZemvoFriendFinderService *service = r ? r->m_friendFinderService.load() : nullptr;
    return service && service->start();
}
bool ZemvoRuntime::stopFriendFinder()
{
    ZemvoRuntime *r = isStarted() ? existing() : nullptr;
    ZemvoFriendFinderService *service = r ? r->m_friendFinderService.load() : nullptr;
    return service && service->stop();
}

// The store closes even without a session: a failed sign-in may have
// opened it.
bool ZemvoRuntime::signOut()
{
    if (ZemvoSecureRoomMgr *rooms = isStarted() ? getSecureRoomMgr() : nullptr)
        rooms->clearTombstones();
    const bool hadSession = ZemvoSession::closeSession(true);
    if (ZemvoShredderThread *shredder = startedShredder())
        shredder->noteSignedOut(); // its background run ends now, not after its pause
    ZemvoDBAdapter::closeDatabase();
    return hadSession;
}

QString ZemvoRuntime::signedInUserName()
{
    const ZemvoSession::Ptr session = ZemvoSession::activeSession();
    return session ? session->userName() : QString();
}

QString ZemvoRuntime::signedInAppId()
{
    const ZemvoSession::Ptr session = ZemvoSession::activeSession();
    return session ? session->appID() : QString();
}

// Any thread; not gated by the started flag. Without a runtime there is no
// queue to post to.
bool ZemvoRuntime::postEvent(const ZemvoEvent &event, bool secondToken)
{
    ZemvoRuntime *r = existing();
    return r && r->m_eventQueue.post(event, secondToken);
}

void ZemvoRuntime::mark(int slot, bool restart)
{
    if (restart) {
        m_phaseTimer.restart();
        return;
    }
    const qint64 elapsed = m_phaseTimer.isValid() ? m_phaseTimer.elapsed() : 0;
    qint64 expected = 0;
    m_timing[slot].compare_exchange_strong(expected, elapsed);
}

void ZemvoRuntime::markStartTime(bool restart) { if (ZemvoRuntime *r = existing()) r->mark(0, restart); }
void ZemvoRuntime::markLoginTime(bool restart) { if (ZemvoRuntime *r = existing()) r->mark(1, restart); }
void ZemvoRuntime::markLoadTime(bool restart) { if (ZemvoRuntime *r = existing()) r->mark(2, restart); }
void ZemvoRuntime::markElapsed(bool restart) { if (ZemvoRuntime *r = existing()) r->mark(3, restart); }

qint64 ZemvoRuntime::timingSlot(int slot)
{
    ZemvoRuntime *r = existing();
    return r && slot >= 1 && slot <= 4 ? r->m_timing[slot - 1].load() : 0;
}

} // namespace ZemvoCore
