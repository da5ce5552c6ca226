/*
 * Provides monotonic and wall-clock time, either live from the system or as bases captured at
 * construction plus one shared offset, so both manual readings advance together.
 */
#include "wireguard/Clock.h"

namespace wireguard {

std::chrono::nanoseconds SystemClock::monotonic() const
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

std::chrono::system_clock::time_point SystemClock::wall() const
{
    return std::chrono::system_clock::now();
}

ManualClock::ManualClock()
    : monotonicBase_(std::chrono::steady_clock::now().time_since_epoch()), wallBase_(std::chrono::system_clock::now())
{
}

std::chrono::nanoseconds ManualClock::monotonic() const
{
    return monotonicBase_ + std::chrono::nanoseconds(offset_.load());
}

std::chrono::system_clock::time_point ManualClock::wall() const
{
    // The cast is needed because system_clock may tick more coarsely than a nanosecond; the
    // remainder is truncated.
    return wallBase_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                           std::chrono::nanoseconds(offset_.load()));
}

}  // namespace wireguard
