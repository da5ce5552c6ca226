#include "SearchItem.h"

#include <QDateTime>

SearchItem::SearchItem(const QString &vGroupID_, const QString &title_, const QString &senderUserID_, qint64 seconds,
                       const QString &msgID_, bool starred_, int section_, const QTimeZone &zone)
    : vGroupID(vGroupID_)
    , title(title_)
    , senderUserID(senderUserID_)
    , msgID(msgID_)
    , starred(starred_)
    , section(section_)
{
    if (seconds > 0) {
        // The wall-clock time of the zone, kept as UTC: formatting it reads
        // no zone again.
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        const QDateTime when = zone.isValid() ? utc.addSecs(zone.offsetFromUtc(utc)) : utc.toLocalTime();
        dateText = when.toString(QStringLiteral("MMM dd"));
        timeText = when.toString(QStringLiteral("h:mm AP"));
    }
}

void registerSearchItemMetaType()
{
    qRegisterMetaType<SearchItem>("SearchItem");
}
