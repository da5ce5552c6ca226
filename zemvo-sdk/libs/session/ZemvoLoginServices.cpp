#include "ZemvoLoginServices.h"

#include <atomic>

namespace ZemvoCore {

namespace {
ZemvoLoginServices &inert()
{
    static ZemvoLoginServices services;
    return services;
}
std::atomic<ZemvoLoginServices *> installed{nullptr};
} // namespace

ZemvoLoginServices &ZemvoLoginServices::current()
{
    ZemvoLoginServices *services = installed.load();
    return services ? *services : inert();
}

void ZemvoLoginServices::install(ZemvoLoginServices *services)
{
    installed.store(services);
}

} // namespace ZemvoCore
