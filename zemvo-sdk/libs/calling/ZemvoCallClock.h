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

    // The process-wide monotonic clock.
    static ZemvoCallClock *processClock();

    virtual qint64 nowMs() const;
    // True when timers must wait for moved() rather than for Qt's timers.
    virtual bool drivesTimers() const { return false; }

signals:
    void moved();

private:
    QElapsedTimer m_elapsed;
};

} // namespace ZemvoCore
