/*
 * Announces that a conversation, group or room is deleted, with the group ID and an empty marker
 * in the body as its whole content.
 */
#include "ZemvoGroupControlDeleteSecureRoom.h"

#include "ZemvoControlPeer.h"
#include "ZemvoConvo.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

ZemvoGroupControlDeleteSecureRoom::ZemvoGroupControlDeleteSecureRoom(const QString &vGroupID)
    : ZemvoControlMessage(CtlDeleteRoom, vGroupID)
{
}

// The conversation must stay alive until the body is built, as its pointer is read again there.
ZemvoGroupControlDeleteSecureRoom::ZemvoGroupControlDeleteSecureRoom(ZemvoConvo *convo)
    : ZemvoControlMessage(CtlDeleteRoom, convo ? convo->vGroupID : QString()), convo(convo)
{
}

QByteArray ZemvoGroupControlDeleteSecureRoom::serialize() const
{
    return serializeAs("DELETE ROOM MESSAGE");
}

QString ZemvoGroupControlDeleteSecureRoom::displayText(const QString &senderName) const
{
    // The texts go in the order conversation, group, room; the sender's name is filled into the
    // one chosen.
    return byConvoKind(tr("%1 has deleted this conversation."), tr("%1 has deleted this group."),
                       tr("%1 has deleted this room."))
        .arg(senderName);
}

void ZemvoGroupControlDeleteSecureRoom::buildControlBody(MessageBody &body) const
{
    ZemvoControlMessage::buildControlBody(body);
    addOneToOnePeer(body, convo, ctlMsgType);
    // Calling the mutable accessor is enough: it marks the empty submessage as present, which is
    // what makes this body a deletion.
    body.mutable_control()->mutable_destroy();
}

} // namespace ZemvoCore
