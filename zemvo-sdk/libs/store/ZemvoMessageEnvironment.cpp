/*
 * Forwards access to the installed environment to ZemvoInstalled, and reduces any negative clock
 * reading, say -7, to -1 so that callers have one value to test.
 */
#include "ZemvoMessageEnvironment.h"

#include "ZemvoInstalled.h"

namespace ZemvoCore {

ZemvoMessageEnvironment &ZemvoMessageEnvironment::current()
{
    return ZemvoInstalled<ZemvoMessageEnvironment>::current();
}

void ZemvoMessageEnvironment::install(ZemvoMessageEnvironment *environment)
{
    ZemvoInstalled<ZemvoMessageEnvironment>::install(environment);
}

qint64 ZemvoMessageEnvironment::currentClockTime()
{
    const qint64 now = current().clockTime();
    return now < 0 ? -1 : now;
}

} // namespace ZemvoCore
