#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QString>

// Start-up profiling: an application clock started at the first mark and a
// segment clock. Silent and returning 0 unless profiling is switched on
// (ZemvoProcessValues::profiling). Callable from any thread.
class ProfileTimer
{
public:
    enum Mark { Start = 1, SegmentStart = 2, Report = 3, SegmentEnd = 4 };

    static ProfileTimer &instance();
    static qint64 profileTime(const QString &label, int mark, bool print);
    static QString formatDuration(qint64 milliseconds);

private:
    qint64 mark(const QString &label, int mark, bool print);

    QMutex m_mutex;
    QElapsedTimer m_app;
    QElapsedTimer m_segment;
};
