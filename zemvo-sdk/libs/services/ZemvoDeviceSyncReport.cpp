#include "ZemvoDeviceSyncReport.h"

#include "ZemvoConvo.h"

bool ZemvoDeviceSyncReport::applyToStore(bool *known, ZemvoDeviceSyncReport *correction) const
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vgroupID);
    *known = convo != nullptr;
    if (!convo)
        return false;
    if (convo->setLastReadTimestamp(readTime, secs * 1000000 + microSecs))
        return true;
    const qint64 localRead = convo->lastReadTimestamp;
    *correction = {convo->vGroupID, convo->lastViewTimestamp, localRead / 1000000, int(localRead % 1000000)};
    return false;
}
