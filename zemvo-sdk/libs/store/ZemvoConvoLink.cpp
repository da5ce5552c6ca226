#include "ZemvoConvoLink.h"

#include "ZemvoConvoList.h"

namespace ZemvoCore {

ZemvoConvoLink *ZemvoConvoLink::find(const QString &vGroupID)
{
    if (vGroupID.isEmpty())
        return nullptr;
    return dynamic_cast<ZemvoConvoLink *>(ZemvoConvoList::instance().getItem(vGroupID));
}

} // namespace ZemvoCore
