#pragma once

#include "ZemvoCallClock.h"

namespace ZemvoCore {

// A call clock moved by hand; timers on it fire as it passes their
// deadlines. Tests and the headless driver run ring times and call
// durations on it instead of waiting.
class ZemvoManualCallClock : public ZemvoCallClock
{
    Q_OBJECT
public:
    explicit ZemvoManualCallClock(QObject *parent = nullptr);

    qint64 nowMs() const override { return m_now; }
    bool drivesTimers() const override { return true; }
    void advance(qint64 ms);

private:
    qint64 m_now = 1000;
};

} // namespace ZemvoCore
