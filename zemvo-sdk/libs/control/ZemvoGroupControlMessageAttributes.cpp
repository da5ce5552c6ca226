#include "ZemvoGroupControlMessageAttributes.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

ZemvoGroupControlMessageAttributes::ZemvoGroupControlMessageAttributes(
    const MessageBody_Control_MessageAttributesMsg &message, const QString &vGroupID)
    : ZemvoControlMessage(CtlMessageAttributes, vGroupID)
{
    for (const auto &entry : message.attributes())
        attributes.append({QString::fromStdString(entry.messageid()), entry.isstarred()});
}

} // namespace ZemvoCore
