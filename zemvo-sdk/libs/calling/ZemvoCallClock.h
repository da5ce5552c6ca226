#pragma once

#include <QElapsedTimer>
#include <QObject>

namespace ZemvoCore {

// The monotonic time the call manager measures durations and ring times
// with. The process clock lets Qt's timers do the waiting; a clock that
// drives its own timers (tests) moves by hand and says so with moved().
class ZemvoCallClock : public QObject
{
    Q_OBJECT
public:
    explicit ZemvoCallClock(QObject *parent = nullptr);

    // The clock the process's call manager runs on: the monotonic clock,
    // unless one was put in its place.
    static ZemvoCallClock *processClock();
    // Before the runtime makes its call manager (the headless driver's
    // hand-driven clock); the clock must outlive that manager.
    static void replaceProcessClock(ZemvoCallClock *clock);

    virtual qint64 nowMs() const;
    // True when timers must wait for moved() rather than for Qt's timers.
    virtual bool drivesTimers() const { return false; }

signals:
    void moved();

private:
    QElapsedTimer m_elapsed;
};

} // namespace ZemvoCore
