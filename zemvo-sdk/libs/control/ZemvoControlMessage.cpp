/*
 * Holds the shared half of sending a control message: the wire type for a kind, the common part of
 * the body, and serialization. A derived kind calls serializeAs, which checks validity, has the
 * virtual buildControlBody fill a MessageBody and turns that into bytes.
 */
#include "ZemvoControlMessage.h"

#include "ZemvoBodyContent.h"
#include "ZemvoControlLog.h"
#include "ZemvoProtoSerializer.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

// There is no default case, so compilers that check enum switches can point out a newly added
// kind.
int ZemvoControlMessage::messageType() const
{
    switch (ctlMsgType) {
    case CtlCreateRoom: return ZemvoBodyContent::MsgType_Ctrl_CreateRoom;
    case CtlEditRoomMembers: return ZemvoBodyContent::MsgType_Ctrl_ModifyRoomMembers;
    case CtlLeaveRoom: return ZemvoBodyContent::MsgType_Ctrl_LeaveRoom;
    case CtlEditRoomSettings: return ZemvoBodyContent::MsgType_Ctrl_ModifyRoomParams;
    case CtlDeleteRoom: return ZemvoBodyContent::MsgType_Ctrl_DeleteRoom;
    case CtlRecoveryRequest: return ZemvoBodyContent::MsgType_Ctrl_RecoveryRequest;
    case CtlRecoveryResponse: return ZemvoBodyContent::MsgType_Ctrl_RecoveryResponse;
    case CtlHistoryRequest: return ZemvoBodyContent::MsgType_Ctrl_HistoryRequest;
    case CtlHistoryResponse: return ZemvoBodyContent::MsgType_Ctrl_HistoryResponse;
    case CtlDeleteMessage: return ZemvoBodyContent::MsgType_Ctrl_DeleteMessage;
    case CtlMessageAttributes: return ZemvoBodyContent::MsgType_Ctrl_MessageAttributesMsg;
    case CtlSyncMsgsAttributesRequest: return ZemvoBodyContent::MsgType_Ctrl_MessageAttribsSyncReq;
    case CtlModifyPrivateProperty: return ZemvoBodyContent::MsgType_Ctrl_ModifyPrivateProperty;
    case CtlUnknown:
    case CtlGetContext: break;
    }
    return 0;
}

// With nobody signed in the sender name stays unset and the body is still built.
void ZemvoControlMessage::buildControlBody(MessageBody &body) const
{
    if (ZemvoUser *self = getSelfUser())
        body.set_senderusername(self->getUserID().toStdString());
    // Accessing the mutable field creates the control part, so it is present even if nothing is
    // written into it.
    body.mutable_control();
}

// Rooms take the path after the switch, which also gives every route a return value.
QString ZemvoControlMessage::byConvoKind(const QString &conversation, const QString &group, const QString &room) const
{
    switch (convoKind()) {
    case OneToOne: return conversation;
    case Group: return group;
    case Room: break;
    }
    return room;
}

// An invalid message and a failed serialization both return empty bytes, but only the failure is
// logged. Callers must treat an empty result as nothing to send.
QByteArray ZemvoControlMessage::serializeAs(const char *label) const
{
    if (!isValid())
        return {};
    MessageBody body;
    // Virtual call: an override supplies the fields of its own kind here.
    buildControlBody(body);
    QByteArray bytes;
    if (!ZemvoProtoSerializer::serialize(body, &bytes)) {
        // The initialisation error names missing fields, never content.
        qCWarning(lcControl).noquote().nospace() << label << ": Error - Failed to Serialize Message:\n"
                                                 << QString::fromStdString(body.InitializationErrorString());
        return {};
    }
    return bytes;
}

} // namespace ZemvoCore
