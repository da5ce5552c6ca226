#pragma once

#include "ZemvoServiceState.h"

#include <QObject>
#include <QReadWriteLock>
#include <QStringList>

#include <functional>
#include <vector>

class QThread;
class ZemvoDatabaseService;

namespace ZemvoCore {
class ZemvoConvo;
}

// The database service's worker: housekeeping that must stay off the GUI
// thread. Every slot runs on the worker's own thread.
//
// What it needs of higher layers (the environment's switch, the names of
// attachments that stored messages refer to, the file-transfer service, the
// conversations' expiry) arrives as Housekeeping hooks, set by the runtime
// when it builds the service; a missing hook means that part does nothing.
class ZemvoDatabaseThread : public QObject
{
    Q_OBJECT

public:
    enum LoginState { Uninitialized = 0, LoggedIn = 1, LoggedOut = 2 };
    static constexpr qint64 attachmentCheckIntervalMs = 600000;
    static constexpr int expirySweepIntervalSeconds = 300;

    struct Housekeeping
    {
        std::function<bool()> cleanAttachmentsEnabled;
        std::function<QStringList()> referencedAttachments;
        // Asks the file-transfer service to drop an attachment's files.
        std::function<void(const QString &name)> removeTransferFiles;
        // Expiry passes, run in order with the clock time and the minimum
        // interval between database sweeps.
        std::vector<std::function<void(long currentTime, int minInterval)>> expiryPasses;
        // Milliseconds since the epoch; the system clock when unset.
        std::function<qint64()> wallClockMs;
        // Runs a request context's local job (the request layer is above
        // the store).
        std::function<void(QObject *context)> runLocalJob;
        // Tells the user's other devices of a read made here.
        std::function<void(const QString &vGroupID, qint64 viewTime, qint64 readTime, int totalUnread,
                           const QString &label)>
            reportDeviceSync;
    };

    // Connects itself to the service; the service then moves it to `thread`
    // and starts that thread.
    ZemvoDatabaseThread(QThread *thread, ZemvoDatabaseService *service);
    ~ZemvoDatabaseThread() override;

    // Before the first tick, from the thread that built the service.
    void setHousekeeping(Housekeeping housekeeping);
    // A copy of the hooks as installed (lets the installer check them).
    Housekeeping housekeeping();
    int loginState();

signals:
    // Logged in or out; the service records the state and announces it.
    void signalStateChanged(ZemvoServiceState state);

public slots:
    // From the service (GUI thread), queued.
    void slotLogin();
    void slotLogout();
    void slotMarkReadMsgs(ZemvoCore::ZemvoConvo *convo, bool isLocal);
    bool slotCacheMessages(ZemvoCore::ZemvoConvo *convo, int limit);
    // From the application clock's worker, queued, once per tick.
    void slotProcessExpirations(long currentTime);
    void slotMakeRequest(QObject *context);

private:
    void cleanUnusedAttachments();
    qint64 nowMs() const;

    QReadWriteLock m_lock{QReadWriteLock::Recursive};
    int m_loginState = Uninitialized;      // worker thread only
    qint64 m_lastAttachmentCheck = 0;      // worker thread only
    Housekeeping m_housekeeping;
};
