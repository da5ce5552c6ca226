#pragma once
// Waitable timers whose completion routine runs only inside an alertable wait
// of the completion port the timer was armed on (the runtime thread).
#include <cstdint>

namespace cport {

class CompletionPort;
struct TimerArm;

using TimerRoutine = void (*)(void *argument, uint32_t lowTime, uint32_t highTime);

class WaitableTimer {
public:
    // CreateWaitableTimerW(no attributes, auto reset, no name).
    static WaitableTimer *create();
    // CloseHandle: cancels a pending routine call, then frees the timer.
    static void close(WaitableTimer *timer);

    // SetWaitableTimer with a negative (relative) due time in 100 ns units and
    // period 0. Re-arming replaces the earlier arming. Returns an error code.
    uint32_t set(CompletionPort &port, int64_t dueTime, TimerRoutine routine, void *argument);
    // CancelWaitableTimer: the routine will not run for the current arming,
    // even when its expiry was already received but not yet delivered.
    void cancel();

private:
    WaitableTimer() = default;
    ~WaitableTimer() = default;
    friend class CompletionPort;
    TimerArm *arm_ = nullptr;
};

}  // namespace cport
