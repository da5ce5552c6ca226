/*
 * Runs one cache load and reports its end through signalRequestCompleted, on failure too.
 */
#include "ZemvoDatabaseCacheMessages.h"

#include "ZemvoConvo.h"

ZemvoDatabaseCacheMessages::ZemvoDatabaseCacheMessages(const QString &message, const QString &convo, int loadMode,
                                                       int id)
    : ZemvoRequestContext(ZemvoRequestType::DatabaseCacheMessages, id)
    , mode(loadMode)
    , vGroupID(convo)
    , msgId(message)
{
    // Queued connections need the pointer type registered before they can carry it.
    qRegisterMetaType<ZemvoDatabaseCacheMessages *>("ZemvoDatabaseCacheMessages*");
    localJob = true;
}

bool ZemvoDatabaseCacheMessages::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

bool ZemvoDatabaseCacheMessages::executeJob()
{
    ZemvoCore::ZemvoConvo::cacheMessagesForConvo(msgId, vGroupID, mode, loadedCount);
    // Emitted last, since the receiver may dispose of this object.
    emit signalRequestCompleted(this);
    return true;
}
