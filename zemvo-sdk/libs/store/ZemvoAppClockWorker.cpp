#include "ZemvoAppClockWorker.h"

#include "ZemvoStoreLog.h"

#include <time.h>

namespace {
std::atomic<bool> sessionClosing{false};
}

quint32 ZemvoAppClockWorker::systemTick()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const quint64 ms = quint64(ts.tv_sec) * 1000u + quint64(ts.tv_nsec) / 1000000u;
    return quint32(ms);
}

ZemvoAppClockWorker::ZemvoAppClockWorker(long clockTime, int step, int intervalMs, TickSource tickSource)
    : QObject(nullptr)
    , m_clockTime(clockTime)
    , m_step(step)
    , m_interval(intervalMs)
    , m_tickSource(tickSource ? std::move(tickSource) : TickSource(systemTick))
{
    Q_UNUSED(m_step);
    connect(&m_timer, &QTimer::timeout, this, &ZemvoAppClockWorker::tick);
}

ZemvoAppClockWorker::~ZemvoAppClockWorker()
{
    qCDebug(lcStore) << "APP CLOCK THREAD: Worker Destroyed.";
}

void ZemvoAppClockWorker::setSessionClosing(bool closing)
{
    sessionClosing = closing;
}

void ZemvoAppClockWorker::starttimer()
{
    if (m_running)
        return;
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(m_interval);
    m_lastTick = m_tickSource();
    m_carryMs = m_startCarryMs;
    m_startCarryMs = 0;
    qCDebug(lcStore) << "CLOCK START";
    m_running = true;
    m_timer.start();
}

void ZemvoAppClockWorker::stopRunning()
{
    m_timer.stop();
    m_running = false;
}

void ZemvoAppClockWorker::stoptimer()
{
    qCDebug(lcStore) << "CLOCK STOP";
    if (m_running)
        stopRunning();
}

void ZemvoAppClockWorker::setcurrenttime(long newTime)
{
    if (m_running) {
        qCDebug(lcStore) << "CLOCK STOP";
        stopRunning();
    }
    m_clockTime = newTime;
    starttimer();
}

void ZemvoAppClockWorker::setcurrenttimeAt(long newTime, int msIntoSecond)
{
    m_startCarryMs = qBound(0, msIntoSecond, 1999);
    setcurrenttime(newTime);
}

int ZemvoAppClockWorker::msIntoSecond(qint64 serverSeconds, qint64 nowMs)
{
    const qint64 ahead = nowMs - serverSeconds * 1000;
    return ahead >= 0 && ahead < 2000 ? int(ahead) : 0;
}

void ZemvoAppClockWorker::tick()
{
    const quint32 now = m_tickSource();
    const quint32 elapsed = now - m_lastTick; // unsigned: right across the wrap
    m_lastTick = now;
    // A tick up to 25 ms early still counts a second; a late one counts
    // every whole second that passed. What a tick leaves over (or took
    // early) is carried to the next, so ticks that each come a little late
    // do not leave the clock behind the real time.
    const qint64 due = m_carryMs + qint64(elapsed);
    const qint64 seconds = (due + 25) / 1000; // due is never below -25
    m_carryMs = due - seconds * 1000;
    m_clockTime += long(seconds);
    if (!sessionClosing)
        emit runConvoCleaner(m_clockTime.load());
    emit ZemvoAppClockWorkerDidTick();
}
