/*
 * Fills a result row's plain fields and its local date and time texts.
 */
#include "SearchItem.h"

#include "SearchTimeTexts.h"

#include <QDateTime>

SearchItem::SearchItem(const QString &vGroupID_, const QString &title_, const QString &senderUserID_, qint64 seconds,
                       const QString &msgID_, bool starred_, int section_, SearchTimeTexts *times)
    : vGroupID(vGroupID_)
    , title(title_)
    , senderUserID(senderUserID_)
    , msgID(msgID_)
    , starred(starred_)
    , section(section_)
{
    // Checked first, so `times` is never asked about a missing time.
    if (seconds < 1)
        return;
    if (times) {
        times->textsOf(seconds, &dateText, &timeText);
        return;
    }
    const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    dateText = when.toString(QStringLiteral("MMM dd"));
    timeText = when.toString(QStringLiteral("h:mm AP"));
}

void registerSearchItemMetaType()
{
    // Queued connections look up argument types by name, so this string must match the signal's.
    qRegisterMetaType<SearchItem>("SearchItem");
}
