#pragma once

#include "ZemvoChannelSend.h"
#include "ZemvoCommitHandOff.h"
#include "ZemvoSwitchboardAccountEvents.h"
#include "ZemvoSwitchboardDownloads.h"
#include "ZemvoSwitchboardLinks.h"
#include "ZemvoSwitchboardLoginRequest.h"
#include "ZemvoSwitchboardReadSync.h"
#include "ZemvoSwitchboardRecovery.h"
#include "ZemvoSwitchboardTypes.h"
#include "ZemvoSwitchboardUploads.h"
#include "ZemvoSwitchboardValidations.h"

#include "Switchboard.pb.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QSslError>
#include <QString>

#include <memory>

class QTimer;
class ZemvoRequestContext;
class ZemvoSocket;
class ZemvoSwitchboardService;
namespace ZemvoCore {
class ZemvoInbox;
class ZemvoOutbox;
class ZemvoUser;
}

// The push channel's worker: one authenticated web socket to the server,
// its session states, login handshake, heartbeat, disconnections and the
// hand-over to the commit worker (this file's .cpp), and what it does with
// each frame the server sends (ZemvoSwitchboardFrames.cpp). It keeps,
// each a class of its own: the upgrade request with the device's
// credentials (ZemvoSwitchboardLoginRequest), the recovery back-off
// (ZemvoSwitchboardRecovery), the downloads with the server's numbering,
// the sync's progress and the held ones (ZemvoSwitchboardDownloads), the
// sender validations (ZemvoSwitchboardValidations), the uploads waiting
// for their confirmations (ZemvoSwitchboardUploads), the read states
// relayed from the user's other devices (ZemvoSwitchboardReadSync) and
// the account's events (ZemvoSwitchboardAccountEvents); frames become
// bytes, sealed and opened, in ZemvoSwitchboardCodec. Lives on the
// service's thread; reports through the service's signals.
class ZemvoSwitchboardThread : public QObject
{
    Q_OBJECT
public:
    enum SessionState {
        Uninitialized = 0,
        Unknown = 1,
        LoggingIn = 2,
        ConnectedState = 3,
        LoggedIn = 4,
        LoginFailure = 5,
        LoggedOut = 6,
        DisconnectedState = 7,
        SyncWait = 8,
        SyncResume = 9,
    };
    // Commit contexts handed to the commit worker with each request.
    using CommitContext = ZemvoSwitchboardDownloads::CommitContext;
    using enum ZemvoSwitchboardDownloads::CommitContext;

    ZemvoSwitchboardThread(QThread *thread, ZemvoSwitchboardService *service, const ZemvoSwitchboardLinks &links);
    ~ZemvoSwitchboardThread() override;

    static QString stateName(int state);
    static QString socketUrlFor(const QString &serverUrl) { return ZemvoSwitchboardLoginRequest::socketUrlFor(serverUrl); }

    int state() const;
    bool isLoggedIn() const;
    // The bound on the messages handed to the commit worker and not yet
    // taken in; the worker is given it where both are connected.
    const std::shared_ptr<ZemvoCommitHandOff> &commitHandOff() const { return handOff; }

    mutable QReadWriteLock lock{QReadWriteLock::Recursive};

signals:
    // A received message, a state change (no message) or a finished sender
    // validation for the commit worker, which owns what it is handed; and
    // the read states it applies. Connected queued to the message service's
    // commit worker where both services are made; unconnected, the channel
    // keeps ownership and releases what it made.
    void signalCommitMessage(int context, ZemvoCore::ZemvoInbox *inbox, ZemvoRequestContext *validation);
    void signalCommitDeviceSync(int context, ZemvoDeviceSyncList reports);
    // A contact update: the signed-in user's status is to be refreshed.
    void signalRefreshSelfStatus();
    // The server took the user's own control message (the row carries its
    // id now). Emitted on the channel's thread; conversation control
    // applies it there, before the next frame is read.
    void signalControlMessageConfirmed(ZemvoCore::ZemvoOutbox *outbox);

public slots:
    void slotLogin(const QString &userIdHash, const QString &appIdHash, const QString &authToken,
                   const QString &networkId, bool enablePresence);
    void slotLoginRecover();
    void slotLogout(bool silentLogoff);
    void slotDownloadFlushComplete();
    void slotMessageSendSwitchboard(ZemvoChannelSend *context);
    void slotReportDeviceSync(const QString &vgroupID, qlonglong lastViewTime, qlonglong lastReadTime,
                              int unreadCount, const QString &reportLabel);
    void slotClearDeviceSync(const ZemvoDeviceSyncList &reports);
    void slotPresenceStatus(SwitchboardMessage_Presence_Status status);
    void slotClearUploadRequests();
    void slotSyncDownloadLimit(qlonglong max);
    void slotSyncDownloadResume();
    void slotConnected();
    void slotReceiveAndDecrypt(const QByteArray &data);
    void slotReceivedProtobufMsg(const QByteArray &data);
    void slotReceivedPongMsg(quint64 elapsedTime, const QByteArray &payload);
    void slotDisconnected();
    void slotLoginTimeout();
    void slotCheckStatus();
    void slotSslErrors(const QList<QSslError> &errors);
    // A sender validation finished: a success of this login goes to the
    // commit worker, which owns it from then on; anything else is released.
    void slotValidationComplete(ZemvoUserValidateUpdate *context);

private:
    friend class tst_ZemvoSwitchboard;

    // Connection (ZemvoSwitchboardThread.cpp).
    void createTimers();
    void createSocket();
    void setLoginRequest(const QString &serverUrl, const QString &userIdHash, const QString &appIdHash,
                         const QString &authToken, const QString &networkId, const QString &lastMsgId);
    void handleLoginResponse(const SwitchboardMessage_Logon &logon);
    void reportState(SBSessionStatus status, const QString &text, qint64 seq);
    void setServiceState(int serviceState);
    void flushCommits(int context);
    // Emits to the commit worker; false when nothing is connected (or the
    // validation is not a request), so the caller still owns its objects.
    bool handToCommitWorker(int context, ZemvoCore::ZemvoInbox *inbox, QObject *validation);
    bool handDeviceSyncToCommitWorker(int context, const ZemvoDeviceSyncList &reports);
    bool sendFrame(const QByteArray &bytes, const SwitchboardMessage &message, const QString &label);
    void closeSocket(int code, const QString &reason);
    ZemvoCore::ZemvoAccount *account() const;
    qint64 accountLastMsgId() const;

    // Frames (ZemvoSwitchboardFrames.cpp).
    void handleDownloadMessage(const SwitchboardMessage_DownloadMessage &download);
    // Makes an inbox of every held download whose sender can be created
    // now, and commits each in delivery order.
    void retryHeldDownloads();
    // Has the inbox's sender validated, then hands it to the commit worker.
    void commitInbox(ZemvoCore::ZemvoInbox *inbox);
    void handleSyncEnd();
    // Applies or defers the read states (readSync), sends its corrections.
    void handleDeviceSync(const SwitchboardMessage_DeviceSync &sync);
    void handleSendConfirmation(const SwitchboardMessage_SendMessageConfirmation &confirmation);
    // Queues a request with the task worker (which does not delete it);
    // false without one.
    static bool makeRequest(ZemvoRequestContext *context, int delayMs);

    ZemvoSwitchboardService *service;
    ZemvoSwitchboardLinks links;
    int sessionState = Unknown;
    QTimer *loginTimer = nullptr;
    QTimer *statusTimer = nullptr;
    ZemvoSocket *socket = nullptr;
    ZemvoSwitchboardLoginRequest login;
    bool timersPending = true;
    bool activitySeen = false;
    bool pingOutstanding = false;
    bool enablePresence = false;
    QString url;
    qint64 loginTimeMs = 0;
    ZemvoSwitchboardRecovery recovery{links.backoff};
    ZemvoSwitchboardDownloads downloads;
    // A child: it moves to the channel's thread with the worker.
    ZemvoSwitchboardValidations *validations = new ZemvoSwitchboardValidations(links.backoff, this);
    bool mockMode = false;
    ZemvoSwitchboardUploads uploads;
    ZemvoSwitchboardReadSync readSync;
    ZemvoSwitchboardAccountEvents accountEvents;
    const std::shared_ptr<ZemvoCommitHandOff> handOff = std::make_shared<ZemvoCommitHandOff>();
};
