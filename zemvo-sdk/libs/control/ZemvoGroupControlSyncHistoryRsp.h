#pragma once

#include "ZemvoControlMessage.h"
#include "ZemvoSyncMsgEvent.h"

#include <QList>

#include <memory>

namespace ZemvoCore {

// A list of room-state events (kind 11; the recovery response adds kind 9).
// A history response is never sent: it serialises to nothing.
class ZemvoGroupControlSyncHistoryRsp : public ZemvoControlMessage
{
public:
    explicit ZemvoGroupControlSyncHistoryRsp(CtlMsgType kind = CtlHistoryResponse) : ZemvoControlMessage(kind, QString())
    {
    }
    bool isValid() const override { return true; }
    QByteArray serialize() const override { return {}; }
    QString displayText(const QString &) const override { return {}; }

    QList<std::shared_ptr<SyncMsgEvent>> events;
};

} // namespace ZemvoCore
