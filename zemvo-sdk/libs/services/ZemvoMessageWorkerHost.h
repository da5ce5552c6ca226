#pragma once

#include <QList>

class ZemvoMsgSubscriberMgr;

namespace ZemvoCore {
class ZemvoMessage;
}

// What the send, download and commit workers need of the message service
// that owns them. The service implements it on the GUI thread; every
// operation may be called from a worker thread and guards the service's
// members with the service's own lock.
class ZemvoMessageWorkerHost
{
public:
    enum Worker { SendWorker = 0, DownloadWorker = 1, CommitWorker = 2 };

    virtual ~ZemvoMessageWorkerHost() = default;

    // The service state (0 not started ... 2 logged in ... 5 shut down).
    virtual int serviceState() const = 0; // a ZemvoServiceState
    // A worker logged in (1) or out (2).
    virtual void updateServiceState(int worker, int loginState, int reason) = 0;
    virtual bool hasPendingDownloads() const = 0;
    // Moves every waiting message out of the service's list.
    virtual QList<ZemvoCore::ZemvoMessage *> takePendingDownloads() = 0;
    virtual int takeNextDownloadJobNumber() = 0;
    // Releases the waiting messages and restarts the job numbers at 0.
    virtual void clearPendingDownloads() = 0;
    // Hands messages back for another download (an aborted or cleared job):
    // they are queued again and a download is requested in `appContext`.
    virtual void requeueDownloads(const QList<ZemvoCore::ZemvoMessage *> &messages, int appContext) = 0;
    virtual ZemvoMsgSubscriberMgr *subscriberMgr() = 0;
};
