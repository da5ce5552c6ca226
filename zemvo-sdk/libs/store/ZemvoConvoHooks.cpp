#include "ZemvoConvoHooks.h"

#include "EnvironmentMgr.h"
#include "ZemvoMessageLinks.h"

namespace ZemvoCore {

ZemvoConvoHooks &ZemvoConvoHooks::instance()
{
    static ZemvoConvoHooks hooks;
    return hooks;
}

qint64 ZemvoConvoHooks::clockNow()
{
    return ZemvoMessageLinks::currentClockTime();
}

qint64 ZemvoConvoHooks::sessionDefaultTTL()
{
    const auto &ttl = instance().defaultTTL;
    return ttl ? ttl() : -1;
}

EnvironmentMgr *ZemvoConvoHooks::environmentMgr()
{
    return EnvironmentMgr::instance();
}

} // namespace ZemvoCore
