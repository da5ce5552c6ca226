#pragma once
// One arming of a waitable timer: lives until its expiry (or its removal) has
// come back from the ring, so a routine is never run for a cancelled arming and
// a destroyed timer is never touched by a late expiry.
#include "WaitableTimer.h"

#include <linux/time_types.h>

namespace cport {

struct TimerArm {
    TimerRoutine routine = nullptr;
    void *argument = nullptr;
    WaitableTimer *owner = nullptr;  // null once cancelled or closed
    CompletionPort *port = nullptr;
    bool cancelled = false;
    bool inRing = false;
    __kernel_timespec delay{};
    TimerArm *prev = nullptr;
    TimerArm *next = nullptr;
};

}  // namespace cport
