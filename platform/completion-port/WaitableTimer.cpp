#include "WaitableTimer.h"

#include "CompletionPort.h"
#include "TimerArm.h"
#include "WinCodes.h"

namespace cport {

WaitableTimer *WaitableTimer::create()
{
    return new WaitableTimer();
}

void WaitableTimer::close(WaitableTimer *timer)
{
    if (!timer)
        return;
    timer->cancel();
    delete timer;
}

uint32_t WaitableTimer::set(CompletionPort &port, int64_t dueTime, TimerRoutine routine, void *argument)
{
    if (dueTime > 0 || !routine)
        return win::ERROR_INVALID_PARAMETER;  // only relative due times are used
    cancel();
    auto *arm = new TimerArm();
    arm->routine = routine;
    arm->argument = argument;
    arm->owner = this;
    arm->port = &port;
    arm->inRing = true;
    // Due time in 100 ns units, negative = relative.
    uint64_t hundreds = dueTime == 0 ? 0 : static_cast<uint64_t>(-(dueTime + 1)) + 1;
    arm->delay.tv_sec = static_cast<long long>(hundreds / 10000000ULL);
    arm->delay.tv_nsec = static_cast<long long>((hundreds % 10000000ULL) * 100);
    port.registerArm(arm);
    io_uring_sqe *sqe = port.nextSubmission();
    io_uring_prep_timeout(sqe, &arm->delay, 0, 0);
    io_uring_sqe_set_data64(sqe, reinterpret_cast<uint64_t>(arm) | CompletionPort::kTagTimer);
    port.submit();
    arm_ = arm;
    return win::ERROR_SUCCESS;
}

void WaitableTimer::cancel()
{
    TimerArm *arm = arm_;
    if (!arm)
        return;
    arm_ = nullptr;
    arm->owner = nullptr;
    arm->cancelled = true;
    if (arm->inRing) {
        // The expiry still comes back (as removed or expired) and frees the arm.
        io_uring_sqe *sqe = arm->port->nextSubmission();
        io_uring_prep_timeout_remove(sqe, reinterpret_cast<uint64_t>(arm) | CompletionPort::kTagTimer, 0);
        io_uring_sqe_set_data64(sqe, CompletionPort::kTagIgnore);
        sqe->flags |= IOSQE_CQE_SKIP_SUCCESS;
        arm->port->submit();
    }
    // An expiry already received but not delivered is dropped when its turn comes.
}

}  // namespace cport
