#pragma once

#include <QDateTime>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

// Base of the background jobs the task service runs through its job queue
// (profile refresh, message download). Each job class declares its own
// signalJobCompleted with a pointer to the job.
class ZemvoJobContext : public QObject
{
    Q_OBJECT
public:
    explicit ZemvoJobContext(int jobType);

    enum { ProfileRefresh = 2 };

    mutable QReadWriteLock lock{QReadWriteLock::Recursive};
    int jobType;
    int counterA = 0;
    int counterB = 0;
    bool completed = false;
    QString resultText;
    QDateTime startTime;
    QDateTime endTime;
    bool autoDelete = false;

    void markDone(const QString &text);
};
