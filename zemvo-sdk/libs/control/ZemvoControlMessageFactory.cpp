#include "ZemvoControlMessageFactory.h"

#include "ZemvoControlLog.h"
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

#include "MessageBody.pb.h"

namespace ZemvoCore {

namespace {

ZemvoControlMessage *fromState(const MessageBody_Control_State &state, const QString &vGroupID)
{
    if (state.justcreated())
        return new ZemvoGroupControlCreateSecureRoom(state, vGroupID, ZemvoControlMessage::CtlCreateRoom);
    if (state.addedmembers_size() == 0 && state.deletedmembers_size() == 0)
        return new ZemvoGroupControlChangeRoomConfiguration(state, vGroupID);
    return new ZemvoGroupControlChangeMembers(state, vGroupID);
}

ZemvoControlMessage *fromAction(const MessageBody_Control &control, const QString &vGroupID)
{
    switch (control.action_case()) {
    case MessageBody_Control::kUpdate: return fromState(control.update(), vGroupID);
    case MessageBody_Control::kLeave: return new ZemvoGroupControlLeaveRoom();
    case MessageBody_Control::kDestroy: return new ZemvoGroupControlDeleteSecureRoom(vGroupID);
    case MessageBody_Control::kRecoveryRequest: return new ZemvoGroupControlSyncRecoveryReq(control.recoveryrequest());
    case MessageBody_Control::kRecoveryResponse: return new ZemvoGroupControlSyncRecoveryRsp(control.recoveryresponse());
    case MessageBody_Control::kDeleteMsgRequest:
        return new ZemvoGroupControlDeleteMessage(control.deletemsgrequest(), vGroupID);
    case MessageBody_Control::kMessageAttributesMsg:
        return new ZemvoGroupControlMessageAttributes(control.messageattributesmsg(), vGroupID);
    case MessageBody_Control::kPrivateProperties:
        return new ZemvoGroupControlModifyPrivateProperty(control.privateproperties(), vGroupID);
    default: return nullptr;
    }
}

} // namespace

ZemvoControlMessage *ZemvoControlMessageFactory::controlMessageFromBody(const MessageBody &body, const QString &vGroupID)
{
    if (!body.has_control()) {
        qCDebug(lcControl).noquote().nospace()
            << "CONTROL MESSAGE: Error - Protocol Buffer Unknown Message Type. Protobuf = "
            << QString::fromStdString(body.DebugString());
        return nullptr;
    }
    ZemvoControlMessage *message = fromAction(body.control(), vGroupID);
    if (!message) {
        qCDebug(lcControl).noquote().nospace()
            << "CONTROL MESSAGE: Error - Protocol Buffer Unknown Control Message Type. Protobuf = "
            << QString::fromStdString(body.DebugString());
        return nullptr;
    }
    message->vGroupID = vGroupID;
    return message;
}

} // namespace ZemvoCore
