#pragma once

#include <QByteArray>
#include <QString>

namespace ZemvoCore {

// One group-control message in memory: creating, changing, leaving or
// deleting a room or group, recalling a message, message attributes and
// private properties, and room state recovery. Built from the control part
// of a received body (ZemvoControlMessageFactory); deleted through the base.
class ZemvoControlMessage
{
public:
    // The control kinds and the command names of ZemvoControlCommands.
    enum CtlMsgType {
        CtlUnknown = 0,
        CtlCreateRoom = 1,
        CtlEditRoomMembers = 2,
        CtlLeaveRoom = 3,
        CtlEditRoomSettings = 4,
        CtlGetContext = 5,
        CtlDeleteRoom = 6,
        CtlDeleteMessage = 7,
        CtlRecoveryRequest = 8,
        CtlRecoveryResponse = 9,
        CtlHistoryRequest = 10,
        CtlHistoryResponse = 11,
        CtlMessageAttributes = 12,
        CtlSyncMsgsAttributesRequest = 13,
        CtlModifyPrivateProperty = 14,
    };

    ZemvoControlMessage(CtlMsgType kind, const QString &vGroupID) : ctlMsgType(kind), vGroupID(vGroupID) {}
    virtual ~ZemvoControlMessage() = default;
    ZemvoControlMessage(const ZemvoControlMessage &) = delete;
    ZemvoControlMessage &operator=(const ZemvoControlMessage &) = delete;

    virtual bool isValid() const = 0;

    // The message type the kind is sent as; 0 for kinds 0 and 5.
    int messageType() const;
    bool isRoom() const { return vGroupID.startsWith(QLatin1Char('S')); }
    bool isGroup() const { return vGroupID.startsWith(QLatin1Char('G')); }
    // Whether the acting user is the signed-in user (false at construction).
    bool isFromSelf() const { return m_fromSelf; }
    void setFromSelf(bool fromSelf) { m_fromSelf = fromSelf; }

    CtlMsgType ctlMsgType;
    QString vGroupID;
    QByteArray parent;     // the room state this message was built on
    QByteArray identifier; // the room state it creates

private:
    bool m_fromSelf = false;
};

} // namespace ZemvoCore
