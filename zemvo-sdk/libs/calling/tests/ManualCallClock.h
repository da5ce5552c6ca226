#pragma once

#include "ZemvoCallClock.h"

// A call clock the test moves by hand; timers on it fire as it passes
// their deadlines.
class ManualCallClock : public ZemvoCore::ZemvoCallClock
{
public:
    qint64 nowMs() const override { return m_now; }
    bool drivesTimers() const override { return true; }
    void advance(qint64 ms)
    {
        m_now += ms;
        emit moved();
    }

private:
    qint64 m_now = 1000;
};
