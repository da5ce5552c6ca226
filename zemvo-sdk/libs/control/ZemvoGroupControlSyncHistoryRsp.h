#pragma once

#include "ZemvoControlMessage.h"

#include <QList>

#include <memory>

namespace ZemvoCore {

class ZemvoMessage;

// One room-state control message, as room state recovery carries it.
struct SyncMsgEvent
{
    QString vGroupID;
    QString msgID;
    QByteArray msgKey;
    QString senderUserIDHash;
    QString senderAppIDHash;
    int msgType = 0;
    ZemvoControlMessage::CtlMsgType ctlMsgType = ZemvoControlMessage::CtlUnknown;
    int timestamp = 0;
    QByteArray idStateKey;
    ZemvoMessage *message = nullptr; // not owned, may be null
};

// A list of room-state events (kind 11; the recovery response adds kind 9).
class ZemvoGroupControlSyncHistoryRsp : public ZemvoControlMessage
{
public:
    explicit ZemvoGroupControlSyncHistoryRsp(CtlMsgType kind = CtlHistoryResponse) : ZemvoControlMessage(kind, QString())
    {
    }
    bool isValid() const override { return true; }

    QList<std::shared_ptr<SyncMsgEvent>> events;
};

} // namespace ZemvoCore
