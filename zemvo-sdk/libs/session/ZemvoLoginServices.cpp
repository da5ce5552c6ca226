/*
 * Routes current() and install() to the same ZemvoInstalled holder, so both work on one shared
 * setting.
 */
#include "ZemvoLoginServices.h"

#include "ZemvoInstalled.h"

namespace ZemvoCore {

ZemvoLoginServices &ZemvoLoginServices::current()
{
    return ZemvoInstalled<ZemvoLoginServices>::current();
}

void ZemvoLoginServices::install(ZemvoLoginServices *services)
{
    ZemvoInstalled<ZemvoLoginServices>::install(services);
}

} // namespace ZemvoCore
