/*
 * Builds a control message object from a protobuf body in two steps: ZemvoControlContent::read
 * turns the control part into a reading, then fromReading picks the class for its kind. The
 * display-text functions sit on top of that: displayTextOf builds a message from a stored one,
 * hands it to controlDisplayText and frees it once the text is made. No state is kept between
 * calls.
 */
#include "ZemvoControlMessageFactory.h"

#include "ZemvoControlContent.h"
#include "ZemvoGroupControlChangeMembers.h"
#include "ZemvoGroupControlChangeRoomConfiguration.h"
#include "ZemvoGroupControlCreateSecureRoom.h"
#include "ZemvoGroupControlDeleteMessage.h"
#include "ZemvoGroupControlDeleteSecureRoom.h"
#include "ZemvoGroupControlLeaveRoom.h"
#include "ZemvoGroupControlMessageAttributes.h"
#include "ZemvoGroupControlModifyPrivateProperty.h"
#include "ZemvoGroupControlSyncRecoveryReq.h"
#include "ZemvoGroupControlSyncRecoveryRsp.h"
#include "ZemvoMessage.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include "MessageBody.pb.h"

#include <memory>

namespace ZemvoCore {

namespace {

// Room creation and room changes are built from the reading, while recovery, message deletion,
// attributes and private properties take their own submessage of the control. A kind without a
// case gives null, which callers must expect.
ZemvoControlMessage *fromReading(const ZemvoControlReading &reading, const MessageBody_Control &control,
                                 const QString &vGroupID)
{
    switch (reading.kind) {
    case ZemvoControlContent::CreateRoom:
        return new ZemvoGroupControlCreateSecureRoom(reading, vGroupID, ZemvoControlMessage::CtlCreateRoom);
    case ZemvoControlContent::ModifyRoomParams: return new ZemvoGroupControlChangeRoomConfiguration(reading, vGroupID);
    case ZemvoControlContent::ModifyRoomMembers: return new ZemvoGroupControlChangeMembers(reading, vGroupID);
    case ZemvoControlContent::LeaveRoom: return new ZemvoGroupControlLeaveRoom();
    case ZemvoControlContent::DeleteRoom: return new ZemvoGroupControlDeleteSecureRoom(vGroupID);
    case ZemvoControlContent::RecoveryRequest: return new ZemvoGroupControlSyncRecoveryReq(control.recoveryrequest());
    case ZemvoControlContent::RecoveryResponse:
        return new ZemvoGroupControlSyncRecoveryRsp(control.recoveryresponse());
    case ZemvoControlContent::DeleteMessage:
        return new ZemvoGroupControlDeleteMessage(control.deletemsgrequest(), vGroupID);
    case ZemvoControlContent::MessageAttributes:
        return new ZemvoGroupControlMessageAttributes(control.messageattributesmsg(), vGroupID);
    case ZemvoControlContent::ModifyPrivateProperty:
        return new ZemvoGroupControlModifyPrivateProperty(control.privateproperties(), vGroupID);
    default: return nullptr;
    }
}

} // namespace

ZemvoControlMessage *ZemvoControlMessageFactory::controlMessageFromBody(const MessageBody &body, const QString &vGroupID)
{
    // The reader logs a body that is not a control body or names no kind.
    ZemvoControlReading reading;
    if (!ZemvoControlContent::read(body, &reading))
        return nullptr;
    ZemvoControlMessage *message = fromReading(reading, body.control(), vGroupID);
    // Set here for every kind, because some constructors above, such as those for LeaveRoom and
    // the two recovery messages, are not given the vGroupID.
    if (message)
        message->vGroupID = vGroupID;
    return message;
}

QString ZemvoControlMessageFactory::controlDisplayText(ZemvoUser *sender, ZemvoControlMessage *message)
{
    if (!message)
        return QString();
    // The flag is set before the text is asked for, so that displayText can depend on it. The null
    // test on the sender matters: with no sender and no signed-in user, two null pointers would
    // compare equal and the message would count as the user's own.
    message->setFromSelf(sender && sender == getSelfUser());
    return message->displayText(sender ? sender->getDisplayName(true) : QString());
}

QString ZemvoControlMessageFactory::displayTextOf(ZemvoMessage *message)
{
    // Tested before building, so that ordinary messages do not reach the reader and its log.
    if (!message || message->body.content_case() != MessageBody::kControl)
        return QString();
    // The caller owns the built message; here it lives just until the text is returned.
    std::unique_ptr<ZemvoControlMessage> control(controlMessageFromBody(message->body, message->vGroupID));
    return controlDisplayText(message->getSenderUser(), control.get());
}

} // namespace ZemvoCore
