#include "rt/win/Timer.h"

#include "WinCodes.h"
#include "rt/Fatal.h"
#include "rt/RuntimeCore.h"
#include "rt/Spawn.h"

#include <utility>

namespace urt::rt::win {

Timer Timer::create(uint64_t seconds, uint32_t nanoseconds)
{
    cport::WaitableTimer *handle = cport::WaitableTimer::create();
    if (!handle)
        fatal("failed to create a waitable timer");
    return Timer(seconds, nanoseconds, handle);
}

Timer Timer::after(std::chrono::nanoseconds delay)
{
    auto ns = static_cast<uint64_t>(delay.count() < 0 ? 0 : delay.count());
    return create(ns / 1000000000ULL, static_cast<uint32_t>(ns % 1000000000ULL));
}

Timer::Timer(uint64_t seconds, uint32_t nanoseconds, cport::WaitableTimer *handle)
    : seconds_(seconds), nanoseconds_(nanoseconds), handle_(handle), cell_(std::make_unique<Cell>())
{
}

Timer::Timer(Timer &&other) noexcept
    : seconds_(other.seconds_),
      nanoseconds_(other.nanoseconds_),
      handle_(std::exchange(other.handle_, nullptr)),
      cell_(std::move(other.cell_)),
      state_(std::exchange(other.state_, Done))
{
}

Timer &Timer::operator=(Timer &&other) noexcept
{
    if (this != &other) {
        this->~Timer();
        new (this) Timer(std::move(other));
    }
    return *this;
}

Timer::~Timer()
{
    // Cancelling also drops an expiry that arrived but was not yet delivered.
    cport::WaitableTimer::close(std::exchange(handle_, nullptr));
}

void Timer::complete()
{
    cport::WaitableTimer::close(std::exchange(handle_, nullptr));
    cell_->waker.reset();
    state_ = Done;
}

Poll<Unit> Timer::poll(Context &cx)
{
    if (state_ == Done)
        return std::nullopt;  // a completed timer never becomes ready again
    unsigned __int128 micros =
        static_cast<unsigned __int128>(seconds_) * 1000000u + nanoseconds_ / 1000u;
    if (micros == 0 || cell_->fired) {
        complete();
        return Unit{};
    }
    cell_->waker = cx.waker().clone();
    if (state_ == Armed)
        return std::nullopt;
    state_ = Armed;
    unsigned __int128 hundreds = micros * 10u;
    if (hundreds >= (static_cast<unsigned __int128>(1) << 63))
        fatal("Timer value too large");
    RuntimeCore *core = currentRuntimeOrFatal();
    uint32_t rc = handle_->set(core->port(), -static_cast<int64_t>(hundreds), onTimerFired, cell_.get());
    if (rc != 0)
        fatal("SetWaitableTimer failed: os error " + std::to_string(rc));
    return std::nullopt;
}

void Timer::onTimerFired(void *argument, uint32_t, uint32_t)
{
    auto *cell = static_cast<Cell *>(argument);
    if (!cell || cell->waker.empty())
        fatal("timer fired without a waiting task");
    cell->fired = true;
    Waker waker = std::move(cell->waker);
    waker.wake();
}

}  // namespace urt::rt::win
