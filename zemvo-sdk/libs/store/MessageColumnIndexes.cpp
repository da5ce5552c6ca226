#include "MessageColumnIndexes.h"

#include "ZemvoDBNames.h"

#include <QSqlRecord>

namespace N = ZemvoDBNames::Message;

MessageColumnIndexes::MessageColumnIndexes(const QSqlRecord &record)
{
    // QSqlRecord::indexOf matches names without regard to case.
    const struct
    {
        int MessageColumnIndexes::*field;
        const QString &name;
    } columns[] = {
        {&MessageColumnIndexes::_id, N::_id},
        {&MessageColumnIndexes::state, N::state},
        {&MessageColumnIndexes::msgID, N::msgID},
        {&MessageColumnIndexes::vGroupID, N::vGroupID},
        {&MessageColumnIndexes::class_, N::class_},
        {&MessageColumnIndexes::readTimestamp, N::readTimestamp},
        {&MessageColumnIndexes::timestamp, N::timestamp},
        {&MessageColumnIndexes::usec, N::usec},
        {&MessageColumnIndexes::type, N::type},
        {&MessageColumnIndexes::convo, N::convo},
        {&MessageColumnIndexes::destructTime, N::destructTime},
        {&MessageColumnIndexes::appSender, N::appSender},
        {&MessageColumnIndexes::userSender, N::userSender},
        {&MessageColumnIndexes::senderAppID, N::senderAppID},
        {&MessageColumnIndexes::senderUserID, N::senderUserID},
        {&MessageColumnIndexes::bodyKey, N::bodyKey},
        {&MessageColumnIndexes::bodyText, N::bodyText},
        {&MessageColumnIndexes::bodyData, N::bodyData},
        {&MessageColumnIndexes::tMsgID, N::tMsgID},
        {&MessageColumnIndexes::ttl, N::ttl},
        {&MessageColumnIndexes::bor, N::bor},
        {&MessageColumnIndexes::needsSync, N::needsSync},
        {&MessageColumnIndexes::isRead, N::isRead},
        {&MessageColumnIndexes::isMsgStarred, N::isMsgStarred},
        {&MessageColumnIndexes::msgFileName, N::msgFileName},
        {&MessageColumnIndexes::skipCleanup, N::skipCleanup},
        {&MessageColumnIndexes::clientMSN, N::clientMSN},
        {&MessageColumnIndexes::isHidden, N::isHidden},
        {&MessageColumnIndexes::retryCount, N::retryCount},
    };
    for (const auto &column : columns)
        this->*column.field = record.indexOf(column.name);
}
