#include "ZemvoInbox.h"

#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"

namespace ZemvoCore {

ZemvoInbox::ZemvoInbox(const QSqlQuery &query, const MessageColumnIndexes &columns, ZemvoConvoLink *convo)
    : ZemvoMessage(MsgState_NotSet, true, query, columns, convo)
{
}

int ZemvoInbox::getCleanupTime()
{
    const int value = ttl != 0 ? destructTime : 0;
    if (value >= 0)
        return value;
    qCDebug(lcStore).noquote() << "ERROR: Cannot decode destruct time (in getCleanupTime()), Error =" << value;
    return timestamp + 1;
}

void ZemvoInbox::setCleanupTime(int t)
{
    qCDebug(lcStore).noquote() << "Updating time from" << destructTime << "to" << t;
    storeCleanupTime(t);
}

QString ZemvoInbox::getRelativeTimeText()
{
    ZemvoUser *sender = getSenderUser();
    const QString name = sender ? sender->getUserID() : QString();
    return name + QStringLiteral(" - ") + ZemvoMessage::getRelativeTimeText();
}

QString ZemvoInbox::getDateTimeText()
{
    ZemvoUser *sender = getSenderUser();
    const QString name = sender ? sender->getUserID() : QString();
    return name + QLatin1Char('\n') + ZemvoMessage::getDateTimeText();
}

void ZemvoInbox::releaseCompanion()
{
    if (!sentBySelf || !companion)
        return;
    ZemvoDBObject::deferredDelete(companion);
    companion = nullptr;
}

} // namespace ZemvoCore
