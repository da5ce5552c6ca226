#include "SearchTimeTexts.h"

#include <QDateTime>

SearchTimeTexts::SearchTimeTexts()
    : m_zone(QTimeZone::systemTimeZone())
{
}

void SearchTimeTexts::textsOf(qint64 seconds, QString *dateText, QString *timeText)
{
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    // The wall-clock time of the zone, kept as UTC: formatting it reads no
    // zone again.
    const qint64 local = seconds + (m_zone.isValid() ? m_zone.offsetFromUtc(utc) : utc.toLocalTime().offsetFromUtc());
    const qint64 day = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int minute = int((local - day * 86400) / 60);
    const QDateTime when = QDateTime::fromSecsSinceEpoch(local, Qt::UTC);
    auto date = m_dates.find(day);
    if (date == m_dates.end())
        date = m_dates.insert(day, when.toString(QStringLiteral("MMM dd")));
    auto time = m_times.find(minute);
    if (time == m_times.end())
        time = m_times.insert(minute, when.toString(QStringLiteral("h:mm AP")));
    *dateText = *date;
    *timeText = *time;
}
