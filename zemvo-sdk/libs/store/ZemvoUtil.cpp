/*
 * Reads the system clocks and words a Unix time for display, relative to a now that is the current
 * time unless the caller passes one.
 */
#include "ZemvoUtil.h"

#include <QLocale>

#include <time.h>

qint64 currentUnixTime()
{
    return QDateTime::currentSecsSinceEpoch();
}

qint64 getSystemBootTime()
{
    timespec real{};
    timespec boot{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const qint64 realMs = qint64(real.tv_sec) * 1000 + real.tv_nsec / 1000000;
    const qint64 bootMs = qint64(boot.tv_sec) * 1000 + boot.tv_nsec / 1000000;
    // Cut to seconds only after subtracting: 1000.250 s minus 400.750 s is 599500 ms, so 599,
    // where whole seconds would give 600.
    return (realMs - bootMs) / 1000;
}

QString ZemvoUtil::dateTimeDisplayString(qint64 unixSeconds)
{
    return dateTimeDisplayString(unixSeconds, QDateTime::currentDateTime());
}

QString ZemvoUtil::dateTimeDisplayString(qint64 unixSeconds, const QDateTime &now)
{
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(unixSeconds).toLocalTime();
    const QLocale locale = QLocale::system();
    const QDate today = now.toLocalTime().date();
    const QString time = locale.toString(moment.time(), locale.timeFormat(QLocale::ShortFormat).toLower());
    if (moment.date() == today)
        return tr("Today, ") + time;
    // Calendar days count, not hours: at 00:10, a moment at 23:50 is already yesterday.
    if (moment.date() == today.addDays(-1))
        return tr("Yesterday, ") + time;
    QString format = locale.dateTimeFormat(QLocale::ShortFormat);
    // Only the am/pm marker is lowered: in a date format MM is the month and mm the minutes.
    if (format.endsWith(QLatin1String("AP")))
        format.replace(format.size() - 2, 2, QStringLiteral("ap"));
    return locale.toString(moment, format);
}
