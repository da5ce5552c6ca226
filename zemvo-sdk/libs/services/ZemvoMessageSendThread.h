#pragma once

#include <QList>
#include <QObject>
#include <QReadWriteLock>

#include "ZemvoPinnedPoster.h"

class QNetworkReply;
class ZemvoMessageWorkerHost;
class ZemvoSendContext;
class ZemvoUserValidateUpdate;

// The send worker of the message service: takes a send context, checks it
// may send, has its recipients validated, adds every validated device to the
// message's encoding and posts it to "/postMessage.php" or hands it to the
// push channel. Lives on the service's send thread; everything reaches it
// by queued signals, and it reaches the service through the worker host
// and its own signals, which the service announces as its own. Every
// context it takes completes exactly once.
class ZemvoMessageSendThread : public QObject
{
    Q_OBJECT
public:
    explicit ZemvoMessageSendThread(ZemvoMessageWorkerHost *host);
    ~ZemvoMessageSendThread() override;

    // The three results of a send that did not get through (texts in the
    // API status table).
    enum SendResult { ComposeFailure = 2000, NetworkFailure = 2001, DeliveryFailure = 2002 };

signals:
    // A send handed to the push channel (uploads there are on).
    void signalMessageSendSwitchboard(ZemvoSendContext *context);
    // Whether the last post reached the server.
    void signalNetworkStatus(bool isConnected);
    // The server refused the device (true) or the account.
    void signalSuspendedAccount(bool deviceIsSuspended);
    // The compliance bot of the network's settings could not be set up.
    void signalComplianceFailure();

public slots:
    void slotLogin();
    void slotLogout(int reason);
    void slotResetNetwork();
    void slotMessageSendRequest(ZemvoSendContext *context);
    void slotMessageSendValidationResponse(ZemvoUserValidateUpdate *validationContext);
    void slotMessageSendPostResponse(QNetworkReply *reply);

private:
    bool addValidatedRecipients(ZemvoSendContext *context);
    void excludeUnansweredUsers(ZemvoSendContext *context);
    bool reachesAnotherUser(ZemvoSendContext *context) const;
    static bool isForOwnDevices(const ZemvoSendContext *context);
    void sendValidatedMessage(ZemvoSendContext *context);
    void postMessage(ZemvoSendContext *context);

    QReadWriteLock m_lock{QReadWriteLock::Recursive};
    ZemvoMessageWorkerHost *m_host; // the owning service
    int m_loginState = 0;           // 0 uninitialized, 1 logged in, 2 logged out
    ZemvoPinnedPoster m_poster;
    int m_nextRequestId = 1;
};
