/*
 * Carries the pinning of a conversation to the user's other devices.
 */
#include "ZemvoGroupControlModifyPrivateProperty.h"

#include "ZemvoControlPeer.h"

#include "ConvoPrivateProperties.pb.h"
#include "MessageBody.pb.h"

namespace ZemvoCore {

ZemvoGroupControlModifyPrivateProperty::ZemvoGroupControlModifyPrivateProperty(
    const ConvoPrivateProperties &properties, const QString &vGroupID)
    : ZemvoControlMessage(CtlModifyPrivateProperty, vGroupID), pinned(properties.pinned())
{
}

QByteArray ZemvoGroupControlModifyPrivateProperty::serialize() const
{
    return serializeAs("MODIFY PRIVATE PROPERTY");
}

void ZemvoGroupControlModifyPrivateProperty::buildControlBody(MessageBody &body) const
{
    ZemvoControlMessage::buildControlBody(body);
    addOneToOnePeer(body, convo, ctlMsgType);
    // hasPinned tells a chosen false from no choice at all, so unpinning is written too. Without a
    // choice the accessor is not called, as it would create the submessage.
    if (hasPinned)
        body.mutable_control()->mutable_privateproperties()->set_pinned(pinned);
}

} // namespace ZemvoCore
