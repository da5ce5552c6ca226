#pragma once

#include "ZemvoMessage.h"

namespace ZemvoCore {

// A message sent from this device. Until the server confirms it, its id is
// the pending local id tMsgID.
class ZemvoOutbox : public ZemvoMessage
{
public:
    using ZemvoMessage::ZemvoMessage;
    // A stored row of class 2.
    ZemvoOutbox(const QSqlQuery &query, const MessageColumnIndexes &columns, ZemvoConvoLink *convo);

    int getCleanupTime() override { return destructTime; }
    void setCleanupTime(int t) override;
    QString getMsgID() const override;
    QString getRelativeTimeText() override;
};

} // namespace ZemvoCore
