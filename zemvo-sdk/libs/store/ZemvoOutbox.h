#pragma once

#include "ZemvoMessage.h"

class ConvoBackup_Message;

namespace ZemvoCore {

// A message sent from this device. Until the server confirms it, its id is
// the pending local id tMsgID.
class ZemvoOutbox : public ZemvoMessage
{
public:
    using ZemvoMessage::ZemvoMessage;
    // A stored row of class 2.
    ZemvoOutbox(const QSqlQuery &query, const MessageColumnIndexes &columns, ZemvoConvoLink *convo);
    // A sent message of a conversation backup (state ready, read).
    ZemvoOutbox(const ConvoBackup_Message &record, const QString &senderUserIDHash, const QString &senderAppID,
                const QString &vGroupID);

    qint64 getCleanupTime() override { return destructTime; }
    void setCleanupTime(qint64 t) override;
    QString getMsgID() const override;
    QString getRelativeTimeText() override;
};

} // namespace ZemvoCore
