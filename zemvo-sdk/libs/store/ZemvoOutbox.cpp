#include "ZemvoOutbox.h"

#include "ZemvoStoreLog.h"

namespace ZemvoCore {

ZemvoOutbox::ZemvoOutbox(const QSqlQuery &query, const MessageColumnIndexes &columns, ZemvoConvoLink *convo)
    : ZemvoMessage(MsgState_Waiting, false, query, columns, convo)
{
}

void ZemvoOutbox::setCleanupTime(int t)
{
    qCDebug(lcStore).noquote() << "setting cleanup time for outbox from" << destructTime << "to" << t;
    storeCleanupTime(t);
}

QString ZemvoOutbox::getMsgID() const
{
    if (msgID.isEmpty() && !tMsgID.isEmpty())
        return tMsgID;
    return msgID;
}

QString ZemvoOutbox::getRelativeTimeText()
{
    return QStringLiteral("You - ") + ZemvoMessage::getRelativeTimeText();
}

} // namespace ZemvoCore
