#pragma once

#include <QByteArray>
#include <QString>

class MessageBody_Control_StateRecoveryResponse_MsgInfo;

namespace ZemvoCore {

class ZemvoInbox;
class ZemvoMessage;

// One room-state control message as a room keeps it ("Zemvo_SyncMsgEvents")
// and a recovery response carries it: enough to fetch and open the message
// again. ctlMsgType is a control kind (ZemvoControlContent::Kind).
struct SyncMsgEvent
{
    QString vGroupID;
    QString msgID;
    QByteArray msgKey;
    QString senderUserIDHash;
    QString senderAppIDHash;
    int msgType = 0;
    int ctlMsgType = 0;
    qint64 timestamp = 0; // seconds since the epoch
    QByteArray idStateKey;
    ZemvoMessage *message = nullptr; // not owned, may be null

    // From a received room-state message: its id, key, sender (user by
    // server ID hash, device by the server's app ID) and time.
    static SyncMsgEvent fromMessage(ZemvoMessage *message, const QByteArray &idStateKey, int ctlMsgType);
    // From one entry of a recovery response (its kind left unknown).
    static SyncMsgEvent fromResponseEntry(const MessageBody_Control_StateRecoveryResponse_MsgInfo &info,
                                          const QString &vGroupID, const QByteArray &idStateKey);
    // The entry of a recovery response: all six fields.
    void writeResponseEntry(MessageBody_Control_StateRecoveryResponse_MsgInfo &info) const;

    // A room-state type (4001 to 4004) with whole ids and key (at least 32
    // characters or bytes each) and a time: an event another device can
    // fetch again.
    bool isValidSyncEvent() const;

    // A new inbox row (state 0, empty body, no flags) for the message this
    // event refers to, in the conversation of vGroupID, from the metadata
    // the core library rebuilds of the event's parts: what a download by
    // id needs. The caller owns it; null without a session or a usable
    // message id or type.
    ZemvoInbox *createInboxFromEvent(const QString &vGroupID) const;
};

} // namespace ZemvoCore
