#include "ZemvoConvoChangeHold.h"

namespace ZemvoCore {

namespace {
thread_local bool t_held = false;
} // namespace

void holdConvoChangeSaves(bool hold)
{
    t_held = hold;
}

bool convoChangeSavesHeld()
{
    return t_held;
}

} // namespace ZemvoCore
