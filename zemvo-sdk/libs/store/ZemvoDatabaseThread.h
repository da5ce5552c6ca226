#pragma once

#include "ZemvoServiceState.h"

#include <QObject>
#include <QReadWriteLock>
#include <QStringList>

#include <functional>

class QThread;
class ZemvoDatabaseService;

namespace ZemvoCore {
class ZemvoConvo;
}

// The database service's worker: housekeeping that must stay off the GUI
// thread. Every slot runs on the worker's own thread.
//
// Each tick of the application clock removes the attachments no stored
// message refers to (when the environment's switch allows it, at most every
// ten minutes) and expires the conversations' messages. What the layers
// above must hear of (an attachment removed, a read to report to the
// user's other devices) the worker announces by signal; the jobs they queue
// run through ZemvoDatabaseJob.
class ZemvoDatabaseThread : public QObject
{
    Q_OBJECT

public:
    enum LoginState { Uninitialized = 0, LoggedIn = 1, LoggedOut = 2 };
    static constexpr qint64 attachmentCheckIntervalMs = 600000;
    // Files that could not be removed earlier are tried again at most this
    // often.
    static constexpr qint64 pendingRemovalIntervalMs = 60000;
    static constexpr int expirySweepIntervalSeconds = 300;

    // Connects itself to the service; the service then moves it to `thread`
    // and starts that thread.
    ZemvoDatabaseThread(QThread *thread, ZemvoDatabaseService *service);
    ~ZemvoDatabaseThread() override;

    // The attachment check's clock, milliseconds since the epoch (tests);
    // the system clock when unset. Before the first tick.
    void setWallClock(std::function<qint64()> wallClockMs);
    int loginState();

signals:
    // Logged in or out; the service records the state and announces it.
    void signalStateChanged(ZemvoServiceState state);
    // An attachment no stored message refers to is being removed: the
    // file-transfer service drops its transfer files.
    void signalAttachmentUnused(const QString &name);
    // A read made here, for the user's other devices.
    void signalReadReported(const QString &vGroupID, qint64 viewTime, qint64 readTime, int totalUnread,
                            const QString &label);
    // The tick of that clock time has expired the conversations' messages.
    void signalExpirationsProcessed(long currentTime);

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
    void removePendingFiles();
    qint64 nowMs();

    QReadWriteLock m_lock{QReadWriteLock::Recursive};
    int m_loginState = Uninitialized;      // worker thread only
    qint64 m_lastAttachmentCheck = 0;      // worker thread only
    qint64 m_lastPendingRemoval = 0;       // worker thread only
    std::function<qint64()> m_wallClockMs;
};
