#pragma once

#include "ZemvoDecodePool.h"
#include "ZemvoDeviceSyncReport.h"
#include "ZemvoMessageBodies.h"

#include <QElapsedTimer>
#include <QList>
#include <QMultiHash>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QTimer;
class ZemvoCommitHandOff;
class ZemvoDownloadJobContext;
class ZemvoMessageWorkerHost;
class ZemvoMsgDownloadContext;
class ZemvoRequestContext;
class ZemvoTaskService;

namespace ZemvoCore {
class ZemvoConvo;
class ZemvoInbox;
class ZemvoKeyPair;
class ZemvoKeyPairSnapshot;
class ZemvoMessage;
class ZemvoUser;
} // namespace ZemvoCore

// The commit worker: turns received messages into stored ones on the commit
// thread. Push-channel messages arrive one by one with a commit context and
// are committed in arrival order; downloaded messages arrive as replies of
// their download job and are committed in job order, then list order. Each
// message goes through the subscriber registry's commit step (which keeps
// or drops it, gives it its conversation and offers it to the
// subscribers); what it keeps is queued for a bulk save and announced on
// its conversation's message list.
//
// During the sign-in sync, messages are opened ahead on a pool of decoding
// threads (the costly chain, signature and key agreement, with the key pairs
// read from a snapshot taken as the sync begins) and committed strictly in
// arrival order as their results come back: a message waits in the reorder
// buffer until every one before it is committed, and the buffer is bounded,
// so the worker waits for its head when it is full.
class ZemvoMessageCommitThread : public QObject
{
    Q_OBJECT
public:
    // Commit contexts (ZemvoApplicationState).
    enum Context {
        Normal = 0, AfterLogin = 1, LoginSync = 2, LoginSyncEnd = 3, Recovery = 5,
        FlushWithAck = 6, FlushNoAck = 7, SenderValidation = 8
    };
    static constexpr int bulkThreshold = 1000;
    static constexpr int keyRotationEvery = 20;
    static constexpr int keyTimerMs = 60000;
    static constexpr int clearPendingJobsMs = 20000;

    // Runs `action` once after `ms` on the worker's thread; tests replace it.
    using Scheduler = std::function<void(int ms, QObject *context, std::function<void()> action)>;

    explicit ZemvoMessageCommitThread(ZemvoMessageWorkerHost *host, QObject *parent = nullptr);
    ~ZemvoMessageCommitThread() override;

    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    // This device's app alias, as received messages name their sender app:
    // read from the active session once per login unless tests set it.
    void setThisDeviceAlias(const QString &alias)
    {
        m_thisDeviceAlias = alias;
        m_aliasSet = true;
    }
    // The push channel's bound on the messages waiting for this worker: each
    // message it hands over is counted taken once its commit begins.
    void setHandOff(std::shared_ptr<ZemvoCommitHandOff> handOff);
    // Opens, unlocks and applies a payload to its message: the session
    // library's decoder; tests open plain payloads instead. Given
    // `consumed`, the key pair the decode used joins it, to be consumed in
    // the transaction that stores the message; null: consumed at once.
    using BodyDecoder = ZemvoCore::ZemvoMessageResult (*)(ZemvoCore::ZemvoMessage *message, const QByteArray &payload,
                                                          QList<ZemvoCore::ZemvoKeyPair *> *consumed);
    // Tests: a body decoder of their own decodes every message on the
    // worker's thread (no decoding ahead, until setAheadDecoder).
    void setBodyDecoder(BodyDecoder decoder);
    // A decode in two steps: `ahead` runs on a decoding thread and touches
    // nothing but what it was given; `finish` runs on the worker's thread and
    // applies it to the message. No `ahead` decodes on the worker's thread.
    struct DecodeSteps {
        std::function<void()> ahead;
        // Hands the key pair it used to `consumed` (the worker consumes
        // them with its next save).
        std::function<ZemvoCore::ZemvoMessageResult(QList<ZemvoCore::ZemvoKeyPair *> *consumed)> finish;
        // After `ahead` ran, for a message that will not be finished (let go
        // unstored): closes what the open left open. May be empty.
        std::function<void()> abandon;
    };
    using AheadDecoder = DecodeSteps (*)(ZemvoCore::ZemvoMessage *message, const QByteArray &payload,
                                         const std::shared_ptr<const ZemvoCore::ZemvoKeyPairSnapshot> &keys);
    // The decoder of the sign-in sync and its number of threads (0: one per
    // core, at most eight); null decodes the sync on the worker's thread.
    void setAheadDecoder(AheadDecoder decoder, int threads = 0);
    // Messages of the sync held at most in the reorder buffer: opens enough
    // to keep eight decoding threads busy while a 1000-row batch is written.
    static constexpr int maxDecodedAhead = 1024;
    int loginState() const { return m_loginState; }

    // Read on the commit thread (or after it has stopped).
    qint64 lastSyncDurationMs() const { return m_syncDurationMs; }
    double lastSyncRate() const { return m_syncRate; }
    QString lastSyncSummary() const { return m_syncSummary; }
    int pendingSaveCount() const { return m_toInsert.size() + m_toUpdate.size(); }
    int validationQueueLength() const { return m_validationQueue.size(); }

public slots:
    void slotLogin();
    void slotLogout(int reason);
    void slotResetNetwork() {}
    void slotCommitMessage(int appState, ZemvoCore::ZemvoInbox *msg, ZemvoRequestContext *context);
    void slotCommitRequest(ZemvoMsgDownloadContext *context);
    void slotCommitDeviceSync(int syncState, ZemvoDeviceSyncList reports);
    // A job gave back messages it will never receive (aborted): commit what
    // it still can.
    void slotJobChanged(ZemvoDownloadJobContext *job);
    void slotClearPendingJobs();
    void slotCheckRotateKeys();

signals:
    void signalDownloadAtLoginStart();
    void signalDownloadAtLoginUpdate(int syncMsgCount);
    void signalDownloadAtLoginEnd(double messagesPerSecond);
    void signalDownloadFlushComplete();
    void signalClearDeviceSync(ZemvoDeviceSyncList reports);

private:
    struct Ahead;
    // ---- push-channel road ----
    void releaseUnhandled(int appState, ZemvoCore::ZemvoInbox *msg, ZemvoRequestContext *context);
    void enqueueMessage(ZemvoCore::ZemvoInbox *msg);
    // What the checks before a decode decided for a message.
    struct Screened {
        bool released = false;
        bool drop = false;
        bool copyWaits = false;
        bool decodes() const { return !released && !drop; }
    };
    enum class Redelivery { None, Stored, Waiting };
    // `known`: the copy check already made for the message's batch.
    Screened screen(ZemvoCore::ZemvoMessage *msg, const Redelivery *known = nullptr) const;
    void commitOne(ZemvoCore::ZemvoMessage *msg);
    void commitInOrder(ZemvoCore::ZemvoMessage *msg);
    void commitOpened(ZemvoCore::ZemvoMessage *msg, Screened screened, const ZemvoCore::ZemvoMessageResult &result);
    void decodeAhead(ZemvoCore::ZemvoMessage *msg);
    void screenAhead();
    ZemvoDecodePool &pool();
    // A message of the sync that waits in the validation queue behind
    // another sender's validation, although its own sender may go: it is
    // opened now and committed in its turn.
    void openEarly(const QList<ZemvoCore::ZemvoMessage *> &waiting);
    void abandonOpened(Ahead &entry);
    // Commits the reorder buffer's head while it is decoded, waiting for it
    // while more than `keep` messages are buffered.
    void commitAhead(int keep);
    bool commitOrHold(ZemvoCore::ZemvoMessage *msg, bool heldBefore = false);
    void queueCommitted(ZemvoCore::ZemvoMessage *msg);
    static ZemvoCore::ZemvoConvo *conversationOf(ZemvoCore::ZemvoMessage *msg, ZemvoCore::ZemvoMessage *row);
    void retryHeldMessages();
    bool saveMessages(bool force, int threshold);
    void saveHeldConversations();
    void syncEnd(int mode);
    void endBackupHolds();
    static void queueBackup(ZemvoTaskService *tasks, ZemvoRequestContext *backup);
    void flush(int mode, bool report);
    void senderValidated(ZemvoRequestContext *context);
    void markSenderValidated(ZemvoCore::ZemvoUser *sender);
    void recordRoomKeyChange(ZemvoCore::ZemvoUser *sender);
    void applyDeviceSync();
    void queueForSave(ZemvoCore::ZemvoMessage *msg, QList<ZemvoCore::ZemvoMessage *> &insert,
                      QList<ZemvoCore::ZemvoMessage *> &update);
    void noteNotStored(const ZemvoCore::ZemvoMessage *msg);
    Redelivery redelivery(const ZemvoCore::ZemvoMessage *msg) const;
    bool sentByThisDevice(const ZemvoCore::ZemvoMessage *msg) const;
    void forgetThisDevice();
    std::vector<Redelivery> redeliveries(const QList<ZemvoCore::ZemvoMessage *> &batch) const;
    bool waitsAlready(const ZemvoCore::ZemvoMessage *msg) const;
    void rememberWaiting(ZemvoCore::ZemvoMessage *msg);
    void rebuildWaiting();

    // ---- download-job road ----
    ZemvoCore::ZemvoMessageResult processDownloadedMessage(ZemvoDownloadJobContext *job, int index,
                                                ZemvoCore::ZemvoMessage *message, const QByteArray &reply);
    void queueJobResult(ZemvoDownloadJobContext *job, int index);
    bool commitReady(int index, ZemvoDownloadJobContext *job);
    void commitIntoJob(ZemvoDownloadJobContext *job, ZemvoCore::ZemvoMessage *message);
    void markJobProcessed(ZemvoDownloadJobContext *job);
    void drainJobs(ZemvoDownloadJobContext *job);
    void finishJob(ZemvoDownloadJobContext *job);
    void saveJobMessages(ZemvoDownloadJobContext *job);

    // The class and blocked-sender rules shared by both roads.
    bool keepByClass(ZemvoCore::ZemvoMessage *msg, bool *isError) const;
    void replenish(int count);

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QMutex m_handOffLock;
    std::shared_ptr<ZemvoCommitHandOff> m_handOff;
    ZemvoMessageWorkerHost *m_host;
    int m_loginState = 0;
    bool m_clearTimerArmed = false;
    int m_highWatermark = 0;
    int m_syncMode = Normal;
    qint64 m_syncMessageCount = 0;
    qint64 m_syncDurationMs = 0;
    double m_syncRate = 0;
    QString m_syncSummary;
    bool m_syncEndPending = false;
    std::vector<qint64> m_droppedMsns;
    QString m_lastServerMsgId;
    QTimer *m_keyTimer = nullptr;
    int m_keyCount = 0;
    QList<ZemvoCore::ZemvoMessage *> m_toInsert;
    // Received messages whose conversation could not be stored yet.
    QList<ZemvoCore::ZemvoMessage *> m_awaitingConvo;
    QList<ZemvoCore::ZemvoMessage *> m_toUpdate;
    // The ids of m_toInsert and m_awaitingConvo, for the copy check.
    QMultiHash<QString, ZemvoCore::ZemvoMessage *> m_waiting;
    QList<ZemvoCore::ZemvoMessage *> m_validationQueue;
    QMultiHash<ZemvoCore::ZemvoUser *, QString> m_pendingValidations;
    ZemvoDeviceSyncList m_deviceSyncReports;
    QElapsedTimer m_syncTimer;
    Scheduler m_scheduler;
    mutable QString m_thisDeviceAlias;
    bool m_aliasSet = false;
    BodyDecoder m_decodeBody;

    // Decoding ahead (the sign-in sync).
    struct Ahead {
        ZemvoCore::ZemvoMessage *msg = nullptr;
        Screened screened;
        DecodeSteps steps;
        std::shared_ptr<ZemvoDecodePool::Item> item;
    };
    AheadDecoder m_aheadDecoder;
    int m_aheadThreads = 0;
    std::unique_ptr<ZemvoDecodePool> m_pool;
    std::shared_ptr<const ZemvoCore::ZemvoKeyPairSnapshot> m_syncKeys;
    std::deque<Ahead> m_ahead;
    // Messages of the validation queue opened early, at most
    // maxDecodedAhead; their ids are in m_aheadIds.
    std::unordered_map<ZemvoCore::ZemvoMessage *, Ahead> m_openedEarly;
    // Arrived messages of the sync not yet checked for copies (one batch).
    QList<ZemvoCore::ZemvoMessage *> m_unscreened;
    bool m_screenPosted = false;
    QSet<QString> m_aheadIds;
    // Conversations whose change waits for the batch's save.
    QList<ZemvoCore::ZemvoConvo *> m_heldConvos;
    // Pairs the sync's messages used, consumed with the next bulk insert.
    QList<ZemvoCore::ZemvoKeyPair *> m_keysToConsume;
    bool m_committingAhead = false;
};
