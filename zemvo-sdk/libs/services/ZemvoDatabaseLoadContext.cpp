#include "ZemvoDatabaseLoadContext.h"

#include "ZemvoConvo.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoMessageLinks.h"
#include "ZemvoProcessValues.h"
#include "ZemvoServicesLog.h"
#include "ZemvoUser.h"

ZemvoDatabaseLoadContext::ZemvoDatabaseLoadContext(bool onDemand, bool dump, int id)
    : ZemvoRequestContext(ZemvoRequestType::DatabaseLoad, id)
    , onDemandCaching(onDemand)
    , dumpDatabase(dump)
{
    qRegisterMetaType<ZemvoDatabaseLoadContext *>("ZemvoDatabaseLoadContext*");
    localJob = true;
}

bool ZemvoDatabaseLoadContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

void ZemvoDatabaseLoadContext::logDeleted(int count, const char *what) const
{
    if (count > 0)
        qCInfo(lcServices).noquote().nospace() << kindName() << ": deleted " << count << what;
}

void ZemvoDatabaseLoadContext::cleanMessages()
{
    logDeleted(ZemvoDBAdapter::queryDeleteDeleteInvalidMessageTypes(), " invalid message types.");
    logDeleted(ZemvoDBAdapter::queryDeleteDuplicateMessages(), " duplicate messages.");
    logDeleted(ZemvoDBAdapter::queryDeleteOldMessage(ZemvoCore::ZemvoMessageLinks::currentClockTime()),
               " expired messages.");
    logDeleted(ZemvoDBAdapter::deleteInboxMessageStubs(), " undownloaded messages.");
}

// Users first: the conversations and messages loaded after them find their
// members and senders in the list.
bool ZemvoDatabaseLoadContext::executeJob()
{
    qCInfo(lcServices).noquote() << kindName() + ": loading users and devices.";
    ZemvoCore::loadAllUsers(dumpDatabase);
    cleanMessages();
    qCInfo(lcServices).noquote() << kindName()
                                        + (onDemandCaching ? QStringLiteral(": loading convos. (ON-DEMAND MESSAGE CACHING ENABLED)")
                                                           : QStringLiteral(": loading convos. (ALL MESSAGES CACHED)"));
    ZemvoCore::ZemvoConvo::loadAllConvos(onDemandCaching, dumpDatabase);
    const ZemvoProcessValues &values = ZemvoProcessValues::instance();
    if (values.convoDump) {
        if (ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(values.convoDumpGroupId))
            ZemvoCore::ZemvoConvo::dumpInfo(convo, true);
    }
    result = 1;
    qCInfo(lcServices).noquote() << kindName() + ": load complete.";
    emit signalRequestCompleted(this);
    return true;
}
