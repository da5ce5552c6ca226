#pragma once

#include "ZemvoWallClock.h"

#include <atomic>

// A wall clock the test moves by hand; installed for the fixture's lifetime.
class FakeClock
{
public:
    FakeClock() { ZemvoWallClock::setSource(&FakeClock::read); }
    ~FakeClock() { ZemvoWallClock::setSource(nullptr); }

    void set(qint64 seconds) { s_now.store(seconds); }

private:
    static qint64 read() { return s_now.load(); }
    static inline std::atomic<qint64> s_now{0};
};
