#pragma once

#include "ZemvoJobContext.h"

#include <QElapsedTimer>
#include <QList>
#include <QVector>

#include <atomic>

namespace ZemvoCore {
class ZemvoMessage;
}

// One download job: the messages of one download request, downloaded one
// reply each and committed in list order once the job is at the head of the
// job queue. Shared by the download worker (replies, states 1, 2, 5) and the
// commit worker (states 3, 4, the commit counters and lists); what both
// touch is guarded by the base's lock or atomic.
class ZemvoDownloadJobContext : public ZemvoJobContext
{
    Q_OBJECT
public:
    enum State { Downloading = 1, AllReplied = 2, AllProcessed = 3, AllCommitted = 4, Aborted = 5 };
    static constexpr int downloadJobType = 1;

    ZemvoDownloadJobContext(int jobNumber, int appContext, const QList<ZemvoCore::ZemvoMessage *> &messages);
    ~ZemvoDownloadJobContext() override;

    int jobNumber() const { return counterA; }
    qint64 elapsedMs() const { return timer.elapsed(); }

    // ---- download worker ----
    // A reply arrived for the message at `index`; false when that message was
    // withdrawn (its reply is dropped). Sets state 2 once every message that
    // is still part of the job has its reply.
    bool recordReply(int index);
    // The message at `index` can never be asked for (no download string): it
    // counts as an answered error, so the job still completes.
    void recordUnsent(int index);
    // Withdraws every message without a reply from the job and returns them,
    // for another download. The job goes on with the replies it has.
    QList<ZemvoCore::ZemvoMessage *> withdrawUnreplied();

    // Shared by the queue and each download request of the job: a reply
    // still on its way after the job finished reads it safely. The job is
    // deleted when the last holder lets go; it starts held once, by whoever
    // made it.
    void retain();
    void release();

    // The job is thrown away (logout): late replies are only dropped.
    void discard();
    bool isDiscarded() const;

    // ---- commit worker ----
    bool isWithdrawn(int index) const;
    bool isUnsent(int index) const;
    // Messages still expected: the list less the withdrawn ones.
    int expectedCount() const;
    void setState(int newState);

    int appContext;
    std::atomic<int> state{Downloading};
    QList<ZemvoCore::ZemvoMessage *> messages; // fixed after construction
    QElapsedTimer timer;
    bool aborted = false; // the abort line was logged

    int responsesReceived = 0; // under lock
    int keyConsumingCount = 0; // download worker only
    int newMessages = 0;       // commit worker from here on
    int errorMessages = 0;
    int processedCount = 0;
    int committedCount = 0;
    int nextCommitIndex = 0;
    QList<ZemvoCore::ZemvoMessage *> toInsert;
    QList<ZemvoCore::ZemvoMessage *> toUpdate;

private:
    void updateRepliedStateLocked();

    QVector<quint8> m_replyState; // 0 waiting, 1 replied, 2 withdrawn, 3 unsent; under lock
    int m_withdrawn = 0;
    std::atomic<int> m_holders{1};
};
