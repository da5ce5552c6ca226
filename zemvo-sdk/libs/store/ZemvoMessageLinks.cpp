/*
 * Builds the one shared set of callbacks on first use and reads the account and clock through it,
 * answering null or -1 when the entry is unset.
 */
#include "ZemvoMessageLinks.h"

namespace ZemvoCore {

ZemvoMessageLinks &ZemvoMessageLinks::instance()
{
    static ZemvoMessageLinks links;
    return links;
}

ZemvoAccount *ZemvoMessageLinks::currentAccount()
{
    const ZemvoMessageLinks &links = instance();
    return links.account ? links.account() : nullptr;
}

qint64 ZemvoMessageLinks::currentClockTime()
{
    const ZemvoMessageLinks &links = instance();
    if (!links.clockTime)
        return -1;
    const qint64 now = links.clockTime();
    return now < 0 ? -1 : now;
}

} // namespace ZemvoCore
