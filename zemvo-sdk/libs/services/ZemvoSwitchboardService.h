#pragma once

#include "ZemvoServiceBase.h"
#include "ZemvoSwitchboardLinks.h"
#include "ZemvoSwitchboardTypes.h"

#include "Switchboard.pb.h"

#include <QReadWriteLock>
#include <QThread>

#include "ZemvoChannelSend.h"
class ZemvoMessageService;
class ZemvoSwitchboardThread;

// The push channel's service: lives on the GUI thread, owns the worker's
// thread and reaches the worker only through queued signals. Callable from
// any thread; every operation returns false while there is no worker.
class ZemvoSwitchboardService : public ZemvoServiceBase
{
    Q_OBJECT
public:
    static constexpr int clientApiVersion = 2;

    explicit ZemvoSwitchboardService(const ZemvoSwitchboardLinks &links = ZemvoSwitchboardLinks::defaults());
    ~ZemvoSwitchboardService() override;

    bool login(const QString &userIdHash, const QString &appIdHash, const QString &authToken,
               const QString &networkId, bool enablePresence);
    bool logout(bool silentLogoff);
    bool setPresenceStatus(SwitchboardMessage_Presence_Status status);
    bool clearUploadRequests();
    bool reportDeviceSync(const QString &vgroupID, qlonglong lastViewTime, qlonglong lastReadTime, int unreadCount,
                          const QString &reportLabel);
    bool sendMessage(ZemvoChannelSend *context);
    bool isLoggedIn() const;
    void connectServices() override;
    // Connects the channel and the message service once, where both are
    // made: its sends are wrapped for the channel, the channel's received
    // messages go queued to its commit worker, and the flush and read-sync
    // answers come back to the worker.
    void connectMessageService(ZemvoMessageService *messageService);

    // The worker's reports of the service state (any thread).
    void setWorkerServiceState(int state);
    int currentServiceState() const;

    ZemvoSwitchboardThread *worker() const { return m_worker; }

signals:
    void signalState(ZemvoServiceState state, SBSessionStatus sessionStatus, const QString &text,
                     qlonglong flowCtlSeqNum);
    void signalLogin(const QString &userIdHash, const QString &appIdHash, const QString &authToken,
                     const QString &networkId, bool enablePresence);
    void signalLogout(bool silentLogoff);
    void signalDownloadFlushComplete();
    void signalReportDeviceSync(const QString &vgroupID, qlonglong lastViewTime, qlonglong lastReadTime,
                                int unreadCount, const QString &reportLabel);
    void signalClearDeviceSync(const ZemvoDeviceSyncList &reports);
    void signalClearUploadRequests();
    void signalPresenceStatus(SwitchboardMessage_Presence_Status status);
    void signalUserVideoUpdate(const QString &vinfo);
    void signalAdminUserSuspend(SBSessionError code, const QString &reason);
    void signalAdminDeviceSuspend();
    void signalAdminSettingsUpdate(uint delay);
    void signalPushNotification(const QString &msg);
    void signalNetworkInfoUpdate();
    void signalDownloadAtLoginStart(int totalSyncMsgCount);
    void signalDeviceAddRequest(bool acceptMsgBackup, bool hideRequest);
    void signalAtoDeviceAdd(bool show, const QString &code, const QString &addingDeviceType);
    void signalMessageSendSwitchboard(ZemvoChannelSend *context);
    void signalSyncDownloadLimit(qlonglong max);
    void signalSyncDownloadResume();

private:
    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QThread m_thread;
    ZemvoSwitchboardThread *m_worker = nullptr;
    mutable QReadWriteLock m_stateLock;
};

Q_DECLARE_METATYPE(ZemvoChannelSend *)
Q_DECLARE_METATYPE(SwitchboardMessage_Presence_Status)
