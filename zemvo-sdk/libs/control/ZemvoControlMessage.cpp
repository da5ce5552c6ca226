#include "ZemvoControlMessage.h"

namespace ZemvoCore {

int ZemvoControlMessage::messageType() const
{
    switch (ctlMsgType) {
    case CtlCreateRoom: return 4001;
    case CtlEditRoomMembers: return 4002;
    case CtlLeaveRoom: return 4003;
    case CtlEditRoomSettings: return 4004;
    case CtlDeleteRoom: return 4005;
    case CtlRecoveryRequest: return 4006;
    case CtlRecoveryResponse: return 4007;
    case CtlHistoryRequest: return 4008;
    case CtlHistoryResponse: return 4009;
    case CtlDeleteMessage: return 4011;
    case CtlMessageAttributes: return 4012;
    case CtlSyncMsgsAttributesRequest: return 4013;
    case CtlModifyPrivateProperty: return 4014;
    case CtlUnknown:
    case CtlGetContext: break;
    }
    return 0;
}

} // namespace ZemvoCore
