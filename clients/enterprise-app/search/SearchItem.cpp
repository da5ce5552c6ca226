#include "SearchItem.h"

#include <QDateTime>

SearchItem::SearchItem(const QString &vGroupID_, const QString &title_, const QString &senderUserID_, qint64 seconds,
                       const QString &msgID_, bool starred_, int section_)
    : vGroupID(vGroupID_)
    , title(title_)
    , senderUserID(senderUserID_)
    , msgID(msgID_)
    , starred(starred_)
    , section(section_)
{
    if (seconds > 0) {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
        dateText = when.toString(QStringLiteral("MMM dd"));
        timeText = when.toString(QStringLiteral("h:mm AP"));
    }
}

void registerSearchItemMetaType()
{
    qRegisterMetaType<SearchItem>("SearchItem");
}
