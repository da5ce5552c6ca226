#pragma once

#include <QByteArray>
#include <QString>

class MessageBody;

namespace ZemvoCore {

// One group-control message in memory: creating, changing, leaving or
// deleting a room or group, recalling a message, message attributes and
// private properties, and room state recovery. Built from the control part
// of a received body (ZemvoControlMessageFactory) or by a manager for
// sending (serialize); a short-lived value, deleted through the base.
class ZemvoControlMessage
{
public:
    // The control kinds; their command names are in ZemvoControlCommands.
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

    // The conversation a vGroupID names, as the display texts tell them
    // apart.
    enum ConvoKind { OneToOne = 0, Room = 1, Group = 2 };

    ZemvoControlMessage(CtlMsgType kind, const QString &vGroupID) : ctlMsgType(kind), vGroupID(vGroupID) {}
    virtual ~ZemvoControlMessage() = default;
    ZemvoControlMessage(const ZemvoControlMessage &) = delete;
    ZemvoControlMessage &operator=(const ZemvoControlMessage &) = delete;

    virtual bool isValid() const = 0;
    // The body to send; empty for a message that is not valid or that
    // cannot be serialised (logged).
    virtual QByteArray serialize() const = 0;
    // The line the conversation shows for the message, with the sender's
    // display name; empty for kinds that show nothing.
    virtual QString displayText(const QString &senderName) const = 0;
    // Whether the signed-in user is one of the members a room state lists.
    virtual bool selfInUserList() const { return false; }
    // Writes the message into a body: the sender's user name, then the
    // control part of the kind.
    virtual void buildControlBody(MessageBody &body) const;

    // The message type the kind is sent as; 0 for kinds 0 and 5.
    int messageType() const;
    bool isRoom() const { return vGroupID.startsWith(QLatin1Char('S')); }
    bool isGroup() const { return vGroupID.startsWith(QLatin1Char('G')); }
    ConvoKind convoKind() const { return isRoom() ? Room : isGroup() ? Group : OneToOne; }
    // Whether the acting user is the signed-in user (false at construction).
    bool fromSelf() const { return m_fromSelf; }
    void setFromSelf(bool fromSelf) { m_fromSelf = fromSelf; }

    CtlMsgType ctlMsgType;
    QString vGroupID;
    QByteArray parent;     // the room state this message was built on
    QByteArray identifier; // the room state it creates

protected:
    // serialize() of every kind that sends: `label` names the kind in the
    // failure line.
    QByteArray serializeAs(const char *label) const;
    // The text for the kind of conversation the message belongs to.
    QString byConvoKind(const QString &conversation, const QString &group, const QString &room) const;

private:
    bool m_fromSelf = false;
};

} // namespace ZemvoCore
