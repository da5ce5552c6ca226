#include "rt/Spawn.h"

namespace urt::rt {

RuntimeCore *currentRuntimeOrFatal()
{
    ThreadContext *tc = ThreadContext::current();
    if (!tc)
        fatal("cannot access a Thread Local Storage value during or after destruction");
    RuntimeCore *core = tc->runtime();
    if (!core)
        fatal("No current runtime, must execute from within a urt task");
    return core;
}

void stop()
{
    currentRuntimeOrFatal()->postStop();
}

}  // namespace urt::rt
