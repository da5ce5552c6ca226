#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

// Unix seconds from the system clock, cut to 32 bits.
qint64 currentUnixTime();
// The moment the system booted, in Unix seconds: now minus the time since
// boot (suspend included). Constant over a run apart from rounding.
qint64 getSystemBootTime();

// Time texts for the user interface; the class is their translation context.
class ZemvoUtil : public QObject
{
    Q_OBJECT

public:
    // "Today, " or "Yesterday, " and the locale's short time for those two
    // days; the locale's short date and time otherwise.
    static QString dateTimeDisplayString(qint64 unixSeconds);
    static QString dateTimeDisplayString(qint64 unixSeconds, const QDateTime &now);
};
