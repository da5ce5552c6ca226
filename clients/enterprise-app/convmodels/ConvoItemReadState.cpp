// The conversation item's read state: marking read, the unread bookmark
// and the unread mentions.
#include "ConvoItem.h"

#include "ConvoActivator.h"
#include "ConvoModel.h"
#include "MessageItem.h"
#include "MessageModel.h"
#include "Settings.h"

#include "ZemvoConvo.h"
#include "ZemvoMessage.h"

#include <QDebug>

// Without autoUnlock only a forced call marks anything. The preview is rebuilt either way, since
// its wording depends on the read state.
void ConvoItem::markAllRead(bool force)
{
    if (!convo || !convoModel)
        return;
    if (force || autoUnlock()) {
        if (convo->markAllRead())
            convoModel->slotConvoChanged(convo);
    }
    refreshPreview(true);
}

// The conversation is marked even when the list model is gone; only the notification needs the
// model.
void ConvoItem::markReadUpTo(qint64 microseconds)
{
    if (convo && convo->markReadUpTo(microseconds) && convoModel)
        convoModel->slotConvoChanged(convo);
}

// While an unread item is visible its time is only stored, and onDeactivated applies it later;
// with no visible unread item the whole conversation is marked read at once.
void ConvoItem::updateLastVisibleUnreadIndex(bool unreadBookmark, bool atEnd)
{
    if (!convo || !messageModel || !autoUnlock() || convo->unreadMessages < 1)
        return;
    int row = -1;
    QPointer<MessageItem> item = messageModel->firstVisibleUnread(row);
    if (item) {
        const qint64 time = item->timestampKey();
        // With a last read time of 100 and an item at 150, 150 is stored; onDeactivated finds 150
        // > 100 and marks up to 150.
        if (convo->lastReadTimestamp < time)
            bookmark.pendingReadTimestamp = time;
        bookmark.markReadLocal(row, unreadBookmark, atEnd);
        return;
    }
    qDebug().noquote().nospace() << "MARK READ LOCAL - NO VISIBLE UNREAD "
                                 << (unreadBookmark ? "(unread bookmark)" : "(no bookmark)")
                                 << ": At-End = " << (atEnd ? "true" : "false") << ", Last Read Index = " << row;
    markAllRead(false);
}

void ConvoItem::onDeactivated()
{
    if (!convo || !settings())
        return;
    // Must come first: marking can change the unread count and the last read time that place the
    // bookmark below.
    if (autoUnlock() && bookmark.pendingReadTimestamp > convo->lastReadTimestamp)
        markReadUpTo(bookmark.pendingReadTimestamp);
    if (convo->unreadMessages > 0) {
        bookmark.shown = false;
        setUnreadBookmark(convo->lastReadTimestamp);
    } else {
        setUnreadBookmark(-1);
    }
}

void ConvoItem::updateUnreadState(bool removed, const QString &msgId)
{
    if (!convo || !settings())
        return;
    // While the user is looking at the conversation the bookmark stays where it is.
    if (isCurrentConvo() && convoModel && convoModel->isWindowActive())
        return;
    if (convo->unreadMessages > 0) {
        if (removed) {
            if (msgId != bookmark.bookmarkMsgId)
                return;
            // Forces a new search. With base and last read time both 100, setUnreadBookmark would
            // see 100 >= 100 and only update the count, leaving no bookmark for the removed
            // message's successor.
            bookmark.baseTimestamp = -1;
            bookmark.reset(false);
        }
        setUnreadBookmark(convo->lastReadTimestamp);
    } else if (bookmark.unreadCount != 0) {
        bookmark.reset(true);
    }
}

// A lastRead of -1 takes the bookmark away. A value at or before the present base only updates the
// count, an empty message model changes nothing, and a later value moves the bookmark to the next
// unread item.
void ConvoItem::setUnreadBookmark(qint64 lastRead)
{
    if (!convo || !messageModel)
        return;
    const qint64 oldBase = bookmark.baseTimestamp;
    const QPointer<MessageItem> oldItem = bookmark.bookmarkItem;
    const int oldMentions = bookmark.mentionMsgIds.size();
    bool place = true;
    if (lastRead == -1) {
        bookmark.baseTimestamp = -1;
    } else if (bookmark.baseTimestamp >= lastRead) {
        bookmark.unreadCount = convo->unreadMessages;
        place = false;
    } else if (messageModel->rowCount() == 0) {
        place = false;
    } else {
        bookmark.baseTimestamp = lastRead;
    }
    if (place) {
        if (bookmark.bookmarkItem) {
            // Kept before the reset, because the old row is looked up by this id afterwards to
            // redraw it without the bookmark.
            const QString oldId = bookmark.bookmarkMsgId;
            bookmark.reset(convo->unreadMessages == 0);
            int row = -1;
            messageModel->findRowByMsgId(oldId, row);
            messageModel->refreshRow(row);
        }
        if (bookmark.baseTimestamp != -1) {
            bookmark.unreadCount = convo->unreadMessages;
            bookmark.bookmarkTimestamp = bookmark.baseTimestamp;
            int row = -1;
            QPointer<MessageItem> item = messageModel->findNextUnread(bookmark.bookmarkTimestamp, row);
            bookmark.bookmarkItem = item;
            bookmark.bookmarkMsgId = item ? item->msgId() : QString();
            messageModel->refreshRow(row);
        }
        // The key is -1 when no item holds the bookmark.
        messageModel->setUnreadBookmarkKey(bookmark.bookmarkItem ? bookmark.bookmarkTimestamp : -1);
    }
    // The list row is redrawn only if the base, the item or the number of mentions changed; a new
    // unread count alone does not cause it.
    if (oldBase != bookmark.baseTimestamp || oldItem != bookmark.bookmarkItem
        || oldMentions != bookmark.mentionMsgIds.size())
        refreshConvoRow();
}

// Follows received messages that mention the own user or everyone. An unread one is listed once
// however often it is reported, and a read one is taken off the list.
void ConvoItem::trackMention(MessageItem *item, bool isRead)
{
    if (!item || !autoUnlock() || !item->isInbox())
        return;
    ZemvoCore::ZemvoMessage *message = item->getMessage();
    if (!message || !(message->metadata.mentionsMe || message->metadata.mentionsAll))
        return;
    if (isRead) {
        if (bookmark.removeMention(item->msgId()))
            refreshController();
        return;
    }
    if (!bookmark.mentionMsgIds.contains(item->msgId()))
        bookmark.mentionMsgIds.append(item->msgId());
    refreshController();
}

void ConvoItem::gotoBookmark()
{
    if (settings() && bookmark.bookmarkTimestamp != 0 && bookmark.unreadCount != 0)
        emit gotoMsgId(bookmark.bookmarkMsgId, vgroupId);
}

void ConvoItem::gotoNextUnreadMention()
{
    if (!autoUnlock() || bookmark.mentionMsgIds.isEmpty())
        return;
    // Copied before the signal, since a listener may change the list. The mention is dropped after
    // the jump, so the next call goes on to the following one: from a, b it jumps to a and leaves
    // b.
    const QString id = bookmark.mentionMsgIds.first();
    emit gotoMsgId(id, vgroupId);
    if (bookmark.removeMention(id))
        refreshController();
}
