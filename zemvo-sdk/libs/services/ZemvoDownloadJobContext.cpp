/*
 * Keeps the reply state of each message in a download job and derives from it when the job has all
 * its replies. A slot leaves Waiting at most once, for Replied, Unsent or Withdrawn, so no message
 * is counted twice; the first two add to responsesReceived, the last to m_withdrawn. These changes
 * happen under the base's lock, while the job's lifetime runs separately through the atomic holder
 * count.
 */
#include "ZemvoDownloadJobContext.h"

#include <QReadLocker>
#include <QWriteLocker>

namespace {
enum ReplyState : quint8 { Waiting = 0, Replied = 1, Withdrawn = 2, Unsent = 3 };
}

ZemvoDownloadJobContext::ZemvoDownloadJobContext(int jobNumber_, int appContext_,
                                                 const QList<ZemvoCore::ZemvoMessage *> &messages_)
    : ZemvoJobContext(downloadJobType)
    , appContext(appContext_)
    , messages(messages_)
    , m_replyState(messages_.size(), Waiting)
{
    counterA = jobNumber_;
    timer.start();
}

// The messages belong to their conversations (or to whoever queued them).
ZemvoDownloadJobContext::~ZemvoDownloadJobContext() = default;

bool ZemvoDownloadJobContext::recordReply(int index)
{
    QWriteLocker locker(&lock);
    if (index < 0 || index >= m_replyState.size() || m_replyState[index] != Waiting)
        return false;
    m_replyState[index] = Replied;
    ++responsesReceived;
    updateRepliedStateLocked();
    return true;
}

void ZemvoDownloadJobContext::recordUnsent(int index)
{
    QWriteLocker locker(&lock);
    if (index < 0 || index >= m_replyState.size() || m_replyState[index] != Waiting)
        return;
    m_replyState[index] = Unsent;
    ++responsesReceived;
    updateRepliedStateLocked();
}

QList<ZemvoCore::ZemvoMessage *> ZemvoDownloadJobContext::withdrawUnreplied()
{
    QWriteLocker locker(&lock);
    QList<ZemvoCore::ZemvoMessage *> withdrawn;
    for (int i = 0; i < m_replyState.size(); ++i) {
        if (m_replyState[i] != Waiting)
            continue;
        // The message stays in the list, so the indexes of the others hold; a late reply for this
        // slot then gets false from recordReply.
        m_replyState[i] = Withdrawn;
        ++m_withdrawn;
        withdrawn.append(messages.at(i));
    }
    updateRepliedStateLocked();
    return withdrawn;
}

void ZemvoDownloadJobContext::retain()
{
    ++m_holders;
}

// The last holder deletes it at once, on its own thread: nobody else can
// reach the job any more, and a deferred delete would never run once the
// download thread has ended.
void ZemvoDownloadJobContext::release()
{
    if (--m_holders == 0)
        delete this;
}

void ZemvoDownloadJobContext::discard()
{
    QWriteLocker locker(&lock);
    completed = true;
}

bool ZemvoDownloadJobContext::isDiscarded() const
{
    QReadLocker locker(&lock);
    return completed;
}

bool ZemvoDownloadJobContext::isWithdrawn(int index) const
{
    QReadLocker locker(&lock);
    return index >= 0 && index < m_replyState.size() && m_replyState[index] == Withdrawn;
}

bool ZemvoDownloadJobContext::isUnsent(int index) const
{
    QReadLocker locker(&lock);
    return index >= 0 && index < m_replyState.size() && m_replyState[index] == Unsent;
}

int ZemvoDownloadJobContext::expectedCount() const
{
    QReadLocker locker(&lock);
    return m_replyState.size() - m_withdrawn;
}

void ZemvoDownloadJobContext::setState(int newState)
{
    QWriteLocker locker(&lock);
    state = newState;
}

// The caller holds the write lock. With 5 messages and 1 withdrawn, the fourth reply or unsent
// mark gives 4 == 5 - 1 and the job moves to AllReplied; withdrawing the last waiting message can
// do the same. Only Downloading moves on, so a later state is not set back here.
void ZemvoDownloadJobContext::updateRepliedStateLocked()
{
    if (state == Downloading && responsesReceived == m_replyState.size() - m_withdrawn)
        state = AllReplied;
}
