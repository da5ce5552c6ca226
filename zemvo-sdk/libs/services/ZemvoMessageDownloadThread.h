#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QSet>

#include "ZemvoPinnedPoster.h"

class QNetworkReply;
class ZemvoDownloadJobContext;
class ZemvoMessageWorkerHost;
class ZemvoMsgDownloadContext;
class ZemvoRequestContext;

namespace ZemvoCore {
class ZemvoMessage;
}

// The download worker: forms a download job of every message the service
// holds for download, has senders without a known device validated first,
// and posts one "/downloadMessage.php" request per message. Each reply goes
// to the commit worker, which commits the job's messages in order.
class ZemvoMessageDownloadThread : public QObject
{
    Q_OBJECT
public:
    explicit ZemvoMessageDownloadThread(ZemvoMessageWorkerHost *host, QObject *parent = nullptr);
    ~ZemvoMessageDownloadThread() override;

    int loginState() const { return m_loginState; }

public slots:
    void slotLogin();
    void slotLogout(int reason);
    void slotResetNetwork();
    void slotMessageDownloadRequest(int appContext);
    void slotMessageDownloadResponse(QNetworkReply *reply);
    void slotCheckJobComplete(ZemvoRequestContext *context);

signals:
    void signalMessageCommit(ZemvoMsgDownloadContext *context);
    // The job gave messages back or will never receive some replies.
    void signalJobChanged(ZemvoDownloadJobContext *job);
    void signalNetworkStatus(bool isConnected);

private:
    bool startSenderCheck(ZemvoDownloadJobContext *job);
    void startJob(ZemvoDownloadJobContext *job);
    bool post(ZemvoMsgDownloadContext *context);
    void abortJob(ZemvoDownloadJobContext *job);

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    ZemvoMessageWorkerHost *m_host;
    int m_loginState = 0;
    ZemvoPinnedPoster m_poster;
    QHash<ZemvoCore::ZemvoMessage *, int> m_failures; // failed downloads in a row, per message
    QSet<ZemvoMsgDownloadContext *> m_inFlight;       // posted, reply not yet handled
};
