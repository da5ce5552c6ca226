#include "ProfileTimer.h"

#include "ZemvoProcessValues.h"
#include "ZemvoRuntimeLog.h"

#include <QDebug>

namespace {
QString clockName(QElapsedTimer::ClockType type)
{
    switch (type) {
    case QElapsedTimer::SystemTime: return QStringLiteral("SYSTEM");
    case QElapsedTimer::MonotonicClock: return QStringLiteral("MONOTONIC");
    case QElapsedTimer::TickCounter: return QStringLiteral("TICK");
    case QElapsedTimer::MachAbsoluteTime: return QStringLiteral("MACH");
    case QElapsedTimer::PerformanceCounter: return QStringLiteral("PERFORMANCE");
    }
    return QStringLiteral("SYSTEM");
}

qint64 elapsedOrZero(const QElapsedTimer &timer)
{
    return timer.isValid() ? timer.elapsed() : 0;
}

void info(const QString &label, const QString &text)
{
    qCInfo(lcRuntime).noquote().nospace() << "PROFILE TIME (" << label << "): " << text;
}
}

ProfileTimer &ProfileTimer::instance()
{
    static ProfileTimer *timer = new ProfileTimer; // never destroyed
    return *timer;
}

qint64 ProfileTimer::profileTime(const QString &label, int mark, bool print)
{
    if (!ZemvoProcessValues::instance().profiling)
        return 0;
    return instance().mark(label, mark, print);
}

QString ProfileTimer::formatDuration(qint64 ms)
{
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60,
                             ms % 1000);
}

qint64 ProfileTimer::mark(const QString &label, int kind, bool print)
{
    QMutexLocker locker(&m_mutex);
    const QString app = formatDuration(elapsedOrZero(m_app));
    switch (kind) {
    case Start:
        info(label, QStringLiteral("using ") + clockName(QElapsedTimer::clockType()) + QStringLiteral(" CLOCK."));
        m_app.start();
        m_segment.start();
        if (print)
            info(label, QStringLiteral(" Total App Time = ") + formatDuration(0)
                            + QStringLiteral(", Segment Time = (Application Start)"));
        return 0;
    case SegmentStart:
        if (print)
            info(label, QStringLiteral(" App Elapsed Time = ") + app + QStringLiteral(", Segment Total Time = (Segment Start)"));
        m_segment.start();
        return 0;
    case Report: {
        const qint64 segment = elapsedOrZero(m_segment);
        if (print)
            info(label, QStringLiteral(" App Elapsed Time = ") + app + QStringLiteral(", Segment Elapsed Time = ")
                            + formatDuration(segment));
        return segment;
    }
    case SegmentEnd: {
        const qint64 segment = m_segment.isValid() ? m_segment.restart() : (m_segment.start(), 0);
        if (print)
            info(label, QStringLiteral(" App Elapsed Time = ") + app + QStringLiteral(", Segment Total Time = ")
                            + formatDuration(segment));
        return segment;
    }
    }
    return 0;
}
