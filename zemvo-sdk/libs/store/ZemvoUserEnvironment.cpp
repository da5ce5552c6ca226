#include "ZemvoUserEnvironment.h"

#include <atomic>

namespace ZemvoCore {

namespace {
ZemvoUserEnvironment &inert()
{
    static ZemvoUserEnvironment environment;
    return environment;
}
std::atomic<ZemvoUserEnvironment *> installed{nullptr};
}

ZemvoUserEnvironment &ZemvoUserEnvironment::current()
{
    ZemvoUserEnvironment *environment = installed.load();
    return environment ? *environment : inert();
}

void ZemvoUserEnvironment::install(ZemvoUserEnvironment *environment)
{
    installed.store(environment);
}

} // namespace ZemvoCore
