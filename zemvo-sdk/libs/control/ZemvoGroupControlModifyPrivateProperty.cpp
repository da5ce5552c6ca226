#include "ZemvoGroupControlModifyPrivateProperty.h"

#include "ConvoPrivateProperties.pb.h"

namespace ZemvoCore {

ZemvoGroupControlModifyPrivateProperty::ZemvoGroupControlModifyPrivateProperty(
    const ConvoPrivateProperties &properties, const QString &vGroupID)
    : ZemvoControlMessage(CtlModifyPrivateProperty, vGroupID), pinned(properties.pinned())
{
}

} // namespace ZemvoCore
