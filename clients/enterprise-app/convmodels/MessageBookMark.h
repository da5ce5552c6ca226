#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class ConvoItem;
class MessageItem;

// A conversation's unread bookmark and its local mark-read debounce: the
// view reports the newest unread message it shows, and the conversation is
// marked read up to it once the reports have been quiet for 500 ms. It
// also keeps the ids of the unread messages that mention the user, for the
// next-mention button.
//
// A member of its conversation item, which outlives it. GUI thread only.
class MessageBookMark : public QObject
{
    Q_OBJECT
public:
    static constexpr int markReadDelayMs = 500;

    explicit MessageBookMark(ConvoItem *convoItem);

    // Flushes a pending mark, stops the timer and forgets the bookmarked
    // message; the mentions go too when clearMentions is set.
    void reset(bool clearMentions);
    // Records the newest visible unread row and (re)starts the timer.
    void markReadLocal(int lastReadIndex, bool uiBookmarkState, bool atEnd);
    // Marks the conversation read up to pendingReadTimestamp when that is
    // newer than its last-read time.
    void flushPendingRead();
    // True when the id was in the list.
    bool removeMention(const QString &msgId) { return mentionMsgIds.removeAll(msgId) > 0; }
    bool timerActive() const { return markReadTimer.isActive(); }

    qint64 baseTimestamp = -1;
    qint64 bookmarkTimestamp = 0;
    QPointer<MessageItem> bookmarkItem;
    QString bookmarkMsgId;
    int unreadCount = 0;
    bool shown = false;
    int lastReadIndex = -1;
    qint64 pendingReadTimestamp = 0;
    QStringList mentionMsgIds;

private:
    void onTimeout();

    ConvoItem *convoItem;
    QTimer markReadTimer;
};
