#include "ZemvoGroupControlSyncRecoveryReq.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

ZemvoGroupControlSyncRecoveryReq::ZemvoGroupControlSyncRecoveryReq(
    const MessageBody_Control_StateRecoveryRequest &request)
    : ZemvoControlMessage(CtlRecoveryRequest, QString())
{
    if (request.has_refid())
        refid = QString::fromStdString(request.refid());
}

} // namespace ZemvoCore
