#pragma once
// The two small shared cells of a spawn: the result cell and the joiner's
// waker. Lock order: JoinState before JoinWaker, everywhere.
#include "rt/OneByteMutex.h"
#include "rt/Poll.h"
#include "rt/RefCounted.h"
#include "rt/Waker.h"

#include <optional>

namespace urt::rt {

template <class Out>
struct JoinState final : RefCounted {
    OneByteMutex lock;
    std::optional<Out> result;  // stored by the task, taken by the join
    bool finished = false;
    // The body was destroyed without completing (cancel, runtime stop, or a
    // runtime that never ran it): a joiner is told instead of waiting for ever.
    bool dropped = false;
};

struct JoinWaker final : RefCounted {
    OneByteMutex lock;
    Waker waker;
};

}  // namespace urt::rt
