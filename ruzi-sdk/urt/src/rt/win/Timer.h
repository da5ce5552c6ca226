#pragma once
// A one-shot relative delay that a task awaits. The delay counts from the
// first poll (arming). The timer's routine runs on the runtime thread inside
// its alertable wait, marks the timer fired and wakes the last poller.
// Destroying an armed timer cancels it; its routine never runs afterwards.
#include "WaitableTimer.h"
#include "rt/Poll.h"
#include "rt/Waker.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace urt::rt::win {

class Timer {
public:
    enum State : uint8_t { Idle = 0, Armed = 1, Done = 2 };

    static Timer create(uint64_t seconds, uint32_t nanoseconds);
    static Timer after(std::chrono::nanoseconds delay);

    Timer(Timer &&other) noexcept;
    Timer &operator=(Timer &&other) noexcept;
    Timer(const Timer &) = delete;
    ~Timer();

    Poll<Unit> poll(Context &cx);
    bool isTerminated() const { return state_ == Done; }
    State state() const { return state_; }

private:
    // Where the routine writes: stays put while the Timer value moves.
    struct Cell {
        Waker waker;
        bool fired = false;
    };
    Timer(uint64_t seconds, uint32_t nanoseconds, cport::WaitableTimer *handle);
    void complete();
    static void onTimerFired(void *argument, uint32_t lowTime, uint32_t highTime);

    uint64_t seconds_ = 0;
    uint32_t nanoseconds_ = 0;
    cport::WaitableTimer *handle_ = nullptr;
    std::unique_ptr<Cell> cell_;
    State state_ = Idle;
};

}  // namespace urt::rt::win
