/*
 * Holds a request for a room's state, read from a received body or made locally, and writes it
 * back into a message body with its optional reference.
 */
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

ZemvoGroupControlSyncRecoveryReq::ZemvoGroupControlSyncRecoveryReq(const QString &refid)
    : ZemvoControlMessage(CtlRecoveryRequest, QString()), refid(refid)
{
}

QByteArray ZemvoGroupControlSyncRecoveryReq::serialize() const
{
    return serializeAs("RECOVERY REQUEST MESSAGE");
}

void ZemvoGroupControlSyncRecoveryReq::buildControlBody(MessageBody &body) const
{
    ZemvoControlMessage::buildControlBody(body);
    // Taking the mutable request creates it in the body even when refid is null, so a request
    // without a reference still shows its kind.
    MessageBody_Control_StateRecoveryRequest *request = body.mutable_control()->mutable_recoveryrequest();
    if (!refid.isNull())
        request->set_refid(refid.toStdString());
}

} // namespace ZemvoCore
