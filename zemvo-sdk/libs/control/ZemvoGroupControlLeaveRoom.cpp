/*
 * Announces that the sender leaves, with no data of its own beyond the kind.
 */
#include "ZemvoGroupControlLeaveRoom.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

QByteArray ZemvoGroupControlLeaveRoom::serialize() const
{
    return serializeAs("LEAVE ROOM MESSAGE");
}

QString ZemvoGroupControlLeaveRoom::displayText(const QString &senderName) const
{
    return byConvoKind(tr("%1 left the conversation."), tr("%1 left the group."), tr("%1 left the room."))
        .arg(senderName);
}

void ZemvoGroupControlLeaveRoom::buildControlBody(MessageBody &body) const
{
    ZemvoControlMessage::buildControlBody(body);
    // The result is unused on purpose: the call itself marks the empty leave submessage as present
    // in the body.
    body.mutable_control()->mutable_leave();
}

} // namespace ZemvoCore
