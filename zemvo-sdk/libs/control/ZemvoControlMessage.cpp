#include "ZemvoControlMessage.h"

#include "ZemvoBodyContent.h"

namespace ZemvoCore {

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

} // namespace ZemvoCore
