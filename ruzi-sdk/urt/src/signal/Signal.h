#pragma once
// A one-waiter event shared by clones: any clone may raise it from any
// thread; the one task waiting on it is woken and consumes the raise. Raising
// twice before a wait counts once.
#include "rt/Poll.h"
#include "rt/RefCounted.h"
#include "rt/Waker.h"

#include <atomic>
#include <mutex>

namespace urt::signal {

class Signal {
    struct Flag final : RefCounted {
        std::atomic<bool> raised{false};
    };
    struct Slot final : RefCounted {
        std::mutex lock;
        Waker waker;
    };

public:
    class Wait {
    public:
        Wait(Ref<Flag> flag, Ref<Slot> slot) : flag_(std::move(flag)), slot_(std::move(slot)) {}
        Poll<Unit> poll(Context &cx);

    private:
        Ref<Flag> flag_;
        Ref<Slot> slot_;
    };

    static Signal create();
    Signal clone() const { return Signal(flag_, slot_); }

    void raise() const;
    Wait wait() const { return Wait(flag_, slot_); }

private:
    Signal(Ref<Flag> flag, Ref<Slot> slot) : flag_(std::move(flag)), slot_(std::move(slot)) {}
    Ref<Flag> flag_;
    Ref<Slot> slot_;
};

}  // namespace urt::signal
