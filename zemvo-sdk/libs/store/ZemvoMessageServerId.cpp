// The server's message id and time for an outbox that was posted, or whose
// sending the push channel confirmed.
#include "ZemvoConvoLink.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageList.h"

namespace ZemvoCore {

namespace {

// A pending outbox takes the id once: it has a pending id and no server id.
bool takesServerId(const ZemvoMessage &m, const QString &id)
{
    return m.msgID.isEmpty() && !m.tMsgID.isEmpty() && !id.isEmpty() && !m.isDeleted();
}

} // namespace

void ZemvoMessage::applyServerId(const QString &id, int seconds, int usecValue)
{
    if (seconds != 0) {
        timestamp = seconds;
        usec = usecValue;
        setModified(true);
    }
    if (!takesServerId(*this, id))
        return;
    if (convo) {
        if (ZemvoMessageList *list = convo->convoMessageList())
            list->renameItem(tMsgID, id);
    }
    destructTime = ttl != 0 ? ttl + timestamp : 0;
    tMsgID.clear();
    msgID = id;
    setModified(true);
    Save();
    notifyChanged();
}

void ZemvoMessage::applyServerIdAndTime(const QString &id, qint64 microseconds)
{
    const qint64 seconds = microseconds / 1000000;
    if (seconds != 0) {
        timestamp = static_cast<int>(seconds);
        usec = static_cast<int>(microseconds % 1000000);
        setModified(true);
    }
    applyServerId(id, 0, 0);
    // A message without expiry (0) leaves a pending cleanup time alone.
    if (convo && destructTime > 0)
        convo->lowerEarliestCleanupTime(destructTime);
}

} // namespace ZemvoCore
