/*
 * Delays marking a conversation read until the view's reports pause. markReadLocal restarts the
 * timer on each report; when it fires, onTimeout flushes the pending time and stops the timer,
 * which would otherwise repeat. The pending time is a public field that markReadLocal does not
 * set.
 */
#include "MessageBookMark.h"

#include "ConvoItem.h"
#include "MessageItem.h"

#include "ZemvoConvo.h"

#include <QDebug>

MessageBookMark::MessageBookMark(ConvoItem *item)
    : convoItem(item)
{
    markReadTimer.setInterval(markReadDelayMs);
    markReadTimer.setTimerType(Qt::PreciseTimer);
    connect(&markReadTimer, &QTimer::timeout, this, &MessageBookMark::onTimeout);
}

void MessageBookMark::flushPendingRead()
{
    ZemvoCore::ZemvoConvo *convo = convoItem ? convoItem->getConvo() : nullptr;
    // The last-read time never moves back here: a pending 0 or an older time does nothing.
    if (convo && convo->lastReadTimestamp < pendingReadTimestamp)
        convoItem->markReadUpTo(pendingReadTimestamp);
}

void MessageBookMark::onTimeout()
{
    flushPendingRead();
    markReadTimer.stop();
}

void MessageBookMark::reset(bool clearMentions)
{
    // Flushed first, because the pending time is zeroed below and would be lost.
    flushPendingRead();
    markReadTimer.stop();
    bookmarkTimestamp = 0;
    bookmarkItem = nullptr;
    bookmarkMsgId.clear();
    shown = false;
    lastReadIndex = -1;
    pendingReadTimestamp = 0;
    if (clearMentions)
        mentionMsgIds.clear();
}

void MessageBookMark::markReadLocal(int index, bool uiBookmarkState, bool atEnd)
{
    lastReadIndex = index;
    qDebug().noquote().nospace() << "MARK READ LOCAL - FROM LAST VISIBLE "
                                 << (uiBookmarkState ? "(unread bookmark)" : "(no bookmark)")
                                 << ": At-End = " << (atEnd ? "true" : "false") << ", Last Read Index = " << index;
    markReadTimer.start();
}
