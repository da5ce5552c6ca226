#pragma once
// The engine's clock, given by the caller: a monotonic time for the timers
// and the wall-clock time for handshake timestamps and statistics. Tests use
// ManualClock to move both forward without waiting.
#include <atomic>
#include <chrono>

namespace wireguard {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::nanoseconds monotonic() const = 0;
    virtual std::chrono::system_clock::time_point wall() const = 0;
};

class SystemClock final : public Clock {
public:
    std::chrono::nanoseconds monotonic() const override;
    std::chrono::system_clock::time_point wall() const override;
};

// Starts at the system's times and moves only when told to.
class ManualClock final : public Clock {
public:
    ManualClock();
    std::chrono::nanoseconds monotonic() const override;
    std::chrono::system_clock::time_point wall() const override;
    void advance(std::chrono::nanoseconds by) { offset_.fetch_add(by.count()); }

private:
    std::chrono::nanoseconds monotonicBase_;
    std::chrono::system_clock::time_point wallBase_;
    std::atomic<int64_t> offset_{0};
};

}  // namespace wireguard
