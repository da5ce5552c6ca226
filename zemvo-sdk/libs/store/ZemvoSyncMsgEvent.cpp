#include "ZemvoSyncMsgEvent.h"

#include "ZemvoMessage.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

namespace {

constexpr int minimumReferenceLength = 32;

} // namespace

SyncMsgEvent SyncMsgEvent::fromMessage(ZemvoMessage *message, const QByteArray &idStateKey, int ctlMsgType)
{
    SyncMsgEvent event;
    if (!message)
        return event;
    event.vGroupID = message->vGroupID;
    event.msgID = message->getMsgID();
    event.msgKey = message->bodyKey;
    event.senderUserIDHash = message->getSenderServerIDHash();
    event.senderAppIDHash = message->senderAppID;
    event.msgType = message->type;
    event.ctlMsgType = ctlMsgType;
    event.timestamp = message->timestamp;
    event.idStateKey = idStateKey;
    event.message = message;
    return event;
}

SyncMsgEvent SyncMsgEvent::fromResponseEntry(const MessageBody_Control_StateRecoveryResponse_MsgInfo &info,
                                             const QString &vGroupID, const QByteArray &idStateKey)
{
    SyncMsgEvent event;
    event.vGroupID = vGroupID;
    event.msgID = QString::fromStdString(info.msgid());
    event.msgKey = QByteArray::fromStdString(info.key());
    event.senderUserIDHash = QString::fromStdString(info.senderuser());
    event.senderAppIDHash = QString::fromStdString(info.senderapp());
    event.msgType = int(info.type());
    event.timestamp = int(info.timestamp());
    event.idStateKey = idStateKey;
    return event;
}

void SyncMsgEvent::writeResponseEntry(MessageBody_Control_StateRecoveryResponse_MsgInfo &info) const
{
    info.set_msgid(msgID.toStdString());
    info.set_senderapp(senderAppIDHash.toStdString());
    info.set_senderuser(senderUserIDHash.toStdString());
    info.set_timestamp(quint64(quint32(timestamp)));
    info.set_type(quint32(msgType));
    info.set_key(msgKey.toStdString());
}

bool SyncMsgEvent::isValidSyncEvent() const
{
    return msgType >= 4001 && msgType <= 4004 && msgID.size() >= minimumReferenceLength
           && msgKey.size() >= minimumReferenceLength && senderUserIDHash.size() >= minimumReferenceLength
           && senderAppIDHash.size() >= minimumReferenceLength && timestamp != 0;
}

} // namespace ZemvoCore
