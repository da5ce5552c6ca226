#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>

// Keeps the application's clock in seconds. Each timer tick advances it by
// the whole seconds that really passed since the previous tick, read from a
// millisecond tick counter, and hands it to the database worker's expiry
// processing. Every slot runs on the clock's thread (invoke them queued).
class ZemvoAppClockWorker : public QObject
{
    Q_OBJECT

public:
    // Milliseconds of a monotonic counter, cut to 32 bits (it wraps after
    // about 49.7 days; differences are taken modulo 2^32).
    using TickSource = std::function<quint32()>;
    static quint32 systemTick();

    ZemvoAppClockWorker(long clockTime, int step, int intervalMs, TickSource tickSource = systemTick);
    ~ZemvoAppClockWorker() override;

    // The clock time in seconds; read from any thread.
    long currentTime() const { return m_clockTime.load(); }
    bool isRunning() const { return m_running.load(); }
    QTimer *timer() { return &m_timer; }

    // Set by the session while it closes: ticks then advance the clock but
    // run no expiry.
    static void setSessionClosing(bool closing);
    // How far into the server's second `serverSeconds` this computer's
    // clock (nowMs) already is, when the two agree to within two seconds;
    // 0 when they do not (the computer's clock is not to be trusted).
    static int msIntoSecond(qint64 serverSeconds, qint64 nowMs);

public slots:
    void starttimer();
    void stoptimer();
    void setcurrenttime(long newTime);
    // As setcurrenttime, msIntoSecond already gone of the first second: the
    // clock then turns over when the server's does, not up to a second
    // later.
    void setcurrenttimeAt(long newTime, int msIntoSecond);
    void tick();

signals:
    void ZemvoAppClockWorkerDidTick();
    void runConvoCleaner(long currentTime);

private:
    void stopRunning();

    quint32 m_lastTick = 0;
    // Milliseconds counted since the last whole second the clock took:
    // down to -25 after a tick that came early.
    qint64 m_carryMs = 0;
    // What the next start carries into its first second.
    qint64 m_startCarryMs = 0;
    QTimer m_timer;
    std::atomic<long> m_clockTime;
    int m_step;
    int m_interval;
    std::atomic<bool> m_running{false};
    TickSource m_tickSource;
};
