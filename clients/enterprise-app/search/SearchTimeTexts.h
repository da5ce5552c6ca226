#pragma once

#include <QHash>
#include <QString>
#include <QTimeZone>

// The date and time texts of result rows, for a caller that makes many:
// the local zone is looked up once (a local conversion per row would have
// the C library check the zone's file each time), and each local day and
// each minute of the day is formatted once, its text then shared by every
// row that has it.
class SearchTimeTexts
{
public:
    SearchTimeTexts();

    // "MMM dd" and "h:mm AP" of a time in seconds since 1970 UTC, local.
    void textsOf(qint64 seconds, QString *dateText, QString *timeText);

private:
    QTimeZone m_zone;
    QHash<qint64, QString> m_dates; // by local day number
    QHash<int, QString> m_times;    // by local minute of the day
};
