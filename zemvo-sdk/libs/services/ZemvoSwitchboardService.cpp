#include "ZemvoSwitchboardService.h"

#include "ZemvoInbox.h"
#include "ZemvoMessageCommitThread.h"
#include "ZemvoMessageService.h"
#include "ZemvoSendContext.h"
#include "ZemvoSendContextUpload.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSwitchboardThread.h"

#include <QDateTime>

ZemvoSwitchboardService::ZemvoSwitchboardService(const ZemvoSwitchboardLinks &links)
{
    setObjectName(QStringLiteral("ZemvoSwitchboardService"));
    m_leftLoggedInTime = 0;
    m_serviceState = ZemvoServiceStates::Constructed;
    registerZemvoServiceStateMetaType();
    qRegisterMetaType<SBSessionError>("SBSessionError");
    qRegisterMetaType<SBSessionStatus>("SBSessionStatus");
    qRegisterMetaType<SBPresenceStatus>("SBPresenceStatus");
    qRegisterMetaType<ZemvoDeviceSyncReport>("ZemvoDeviceSyncReport");
    qRegisterMetaType<ZemvoDeviceSyncList>("ZemvoDeviceSyncList");
    qRegisterMetaType<SwitchboardMessage_Presence_Status>("::SwitchboardMessage_Presence_Status");
    qRegisterMetaType<SwitchboardMessage_Presence_Status>("SwitchboardMessage_Presence_Status");
    qRegisterMetaType<ZemvoChannelSend *>("ZemvoChannelSend*");
    {
        QWriteLocker locker(&m_lock);
        m_worker = new ZemvoSwitchboardThread(&m_thread, this, links);
    }
    const auto q = Qt::QueuedConnection;
    ZemvoSwitchboardThread *w = m_worker;
    connect(this, &ZemvoSwitchboardService::signalLogin, w, &ZemvoSwitchboardThread::slotLogin, q);
    connect(this, &ZemvoSwitchboardService::signalLogout, w, &ZemvoSwitchboardThread::slotLogout, q);
    connect(this, &ZemvoSwitchboardService::signalDownloadFlushComplete, w,
            &ZemvoSwitchboardThread::slotDownloadFlushComplete, q);
    connect(this, &ZemvoSwitchboardService::signalReportDeviceSync, w, &ZemvoSwitchboardThread::slotReportDeviceSync, q);
    connect(this, &ZemvoSwitchboardService::signalClearDeviceSync, w, &ZemvoSwitchboardThread::slotClearDeviceSync, q);
    connect(this, &ZemvoSwitchboardService::signalClearUploadRequests, w,
            &ZemvoSwitchboardThread::slotClearUploadRequests, q);
    connect(this, &ZemvoSwitchboardService::signalPresenceStatus, w, &ZemvoSwitchboardThread::slotPresenceStatus, q);
    connect(this, &ZemvoSwitchboardService::signalMessageSendSwitchboard, w,
            &ZemvoSwitchboardThread::slotMessageSendSwitchboard, q);
    connect(this, &ZemvoSwitchboardService::signalSyncDownloadLimit, w, &ZemvoSwitchboardThread::slotSyncDownloadLimit, q);
    connect(this, &ZemvoSwitchboardService::signalSyncDownloadResume, w,
            &ZemvoSwitchboardThread::slotSyncDownloadResume, q);
    m_thread.setObjectName(QStringLiteral("ZemvoSwitchboardThread"));
    m_thread.start(QThread::InheritPriority);
    qCInfo(lcServices).noquote() << QStringLiteral("SWITCHBOARD SERVICE: Started. Client Switchboard API Version = ")
                                        + QString::number(clientApiVersion);
    setWorkerServiceState(ZemvoServiceStates::Started);
}

ZemvoSwitchboardService::~ZemvoSwitchboardService()
{
    {
        QWriteLocker locker(&m_lock);
        m_thread.quit();
        m_thread.wait();
        qCInfo(lcServices, "SWITCHBOARD THREAD: Shutdown Thread (%p)", static_cast<void *>(&m_thread));
        m_worker = nullptr;
    }
    qCInfo(lcServices, "SWITCHBOARD SERVICE: Shutdown.");
    setWorkerServiceState(ZemvoServiceStates::ShutDown);
}

void ZemvoSwitchboardService::setWorkerServiceState(int state)
{
    QWriteLocker locker(&m_stateLock);
    setServiceState(state);
}

int ZemvoSwitchboardService::currentServiceState() const
{
    QReadLocker locker(&m_stateLock);
    return serviceState();
}

bool ZemvoSwitchboardService::login(const QString &userIdHash, const QString &appIdHash, const QString &authToken,
                                    const QString &networkId, bool enablePresence)
{
    if (!m_worker)
        return false;
    emit signalLogin(userIdHash, appIdHash, authToken, networkId, enablePresence);
    return true;
}

bool ZemvoSwitchboardService::logout(bool silentLogoff)
{
    if (!m_worker)
        return false;
    emit signalLogout(silentLogoff);
    return true;
}

bool ZemvoSwitchboardService::setPresenceStatus(SwitchboardMessage_Presence_Status status)
{
    if (!m_worker)
        return false;
    emit signalPresenceStatus(status);
    return true;
}

bool ZemvoSwitchboardService::clearUploadRequests()
{
    if (!m_worker)
        return false;
    emit signalClearUploadRequests();
    return true;
}

bool ZemvoSwitchboardService::reportDeviceSync(const QString &vgroupID, qlonglong lastViewTime, qlonglong lastReadTime,
                                               int unreadCount, const QString &reportLabel)
{
    if (!m_worker)
        return false;
    emit signalReportDeviceSync(vgroupID, lastViewTime, lastReadTime, unreadCount, reportLabel);
    return true;
}

bool ZemvoSwitchboardService::sendMessage(ZemvoChannelSend *context)
{
    if (!m_worker)
        return false;
    emit signalMessageSendSwitchboard(context);
    return true;
}

bool ZemvoSwitchboardService::isLoggedIn() const
{
    QReadLocker locker(&m_lock);
    return m_worker && m_worker->isLoggedIn();
}

void ZemvoSwitchboardService::connectServices() {}

// Connected once where both services are made: sends the message service
// routes to the channel, the received messages and read states the channel
// hands to the commit worker (queued, in the order they came), and the
// flush and read-sync answers back.
void ZemvoSwitchboardService::connectMessageService(ZemvoMessageService *messageService)
{
    if (!messageService)
        return;
    connect(messageService, &ZemvoMessageService::signalMessageSendSwitchboard, this,
            [this](ZemvoSendContext *context) { sendMessage(new ZemvoSendContextUpload(context)); },
            Qt::DirectConnection);
    if (ZemvoMessageCommitThread *commit = messageService->commitWorker()) {
        commit->setHandOff(m_worker->commitHandOff());
        connect(m_worker, &ZemvoSwitchboardThread::signalCommitMessage, commit,
                &ZemvoMessageCommitThread::slotCommitMessage, Qt::QueuedConnection);
        connect(m_worker, &ZemvoSwitchboardThread::signalCommitDeviceSync, commit,
                &ZemvoMessageCommitThread::slotCommitDeviceSync, Qt::QueuedConnection);
    }
    connect(messageService, &ZemvoMessageService::signalDownloadFlushComplete, this,
            &ZemvoSwitchboardService::signalDownloadFlushComplete);
    connect(messageService, &ZemvoMessageService::signalClearDeviceSync, this,
            &ZemvoSwitchboardService::signalClearDeviceSync);
}
