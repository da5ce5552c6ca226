// The read-state operations of the message list model: what the unread
// bookmark, marking read while reading and the conversation preview ask of
// the rows. Rows run newest first, so "towards newer" is towards row 0.
#include "MessageModel.h"

#include "MessageModelOwner.h"

#include "ZemvoMessage.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QDebug>

void MessageModel::updateLastVisibleUnreadIndex(bool uiBookmarkState, bool atEnd)
{
    if (m_owner)
        m_owner->updateLastVisibleUnreadIndex(uiBookmarkState, atEnd);
}

void MessageModel::gotoNextUnreadMention()
{
    if (m_owner)
        m_owner->gotoNextUnreadMention();
}

void MessageModel::resetUnreadVisible()
{
    for (const QPointer<MessageItem> &item : qAsConst(m_items)) {
        if (!item || !item->isInbox())
            continue;
        if (item->isRead())
            return;
        item->setIsVisible(false);
    }
}

QPointer<MessageItem> MessageModel::findNextUnread(qint64 &timestamp, int &row) const
{
    int lastRead = -1;
    findByTimestamp(timestamp, lastRead);
    QPointer<MessageItem> found;
    int foundRow = -1;
    if (lastRead >= 0) {
        for (int r = lastRead - 1; r >= 0; --r) {
            MessageItem *item = itemAt(r);
            if (item && item->isInbox() && !item->isRead()) {
                found = item;
                foundRow = r;
                break;
            }
        }
    } else {
        for (int r = 0; r < m_items.size(); ++r) {
            MessageItem *item = itemAt(r);
            if (!item)
                continue;
            if (!item->isInbox() || item->isRead())
                break;
            found = item;
            foundRow = r;
        }
    }
    row = foundRow;
    timestamp = found ? found->timestampKey() : 0;
    return found;
}

QPointer<MessageItem> MessageModel::firstVisibleUnread(int &row) const
{
    for (row = 0; row < m_items.size(); ++row) {
        MessageItem *item = itemAt(row);
        if (item && item->isInbox() && !item->isRead() && item->isVisible())
            return item;
    }
    row = -1;
    return nullptr;
}

void MessageModel::markPendingReadRun()
{
    for (const QPointer<MessageItem> &item : qAsConst(m_items)) {
        if (!item || !item->isInbox())
            continue;
        if (item->isRead() || item->isVisible())
            return;
        item->setPendingRead(true);
    }
}

void MessageModel::messageReadStateRefresh()
{
    if (m_items.isEmpty())
        return;
    bool changed = false;
    int last = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        QPointer<MessageItem> item = m_items.at(i);
        ZemvoCore::ZemvoMessage *message = item ? item->getMessage() : nullptr;
        if (!message || !item->isInbox())
            continue;
        const int msgClass = ZemvoCore::getMsgClass(message->type);
        if (msgClass == ZemvoCore::MsgClass_Control || msgClass == ZemvoCore::MsgClass_Call)
            continue;
        if (message->isRead != item->isRead()) {
            if (m_owner)
                m_owner->trackMention(item, message->isRead);
            item->populate(message);
            emit messageUnlocked(item);
            changed = true;
            last = i;
        } else if (changed) {
            break;
        }
    }
    if (!changed)
        return;
    const QModelIndex top = index(0);
    const QModelIndex bottom = index(last);
    if (!top.isValid() || !bottom.isValid()) {
        qDebug() << "MessageModel::messageReadStateRefresh: model index isn't valid " << top.isValid()
                 << bottom.isValid();
        return;
    }
    emit dataChanged(top, bottom);
}

QPointer<MessageItem> MessageModel::latestPreviewItem(bool autoUnlock) const
{
    if (!ZemvoCore::getSelfUser())
        return nullptr;
    // With unlocking on, the preview stays on the last message read until
    // the newer ones are seen; a conversation with nothing read yet (a new
    // one, or one whose read messages are not paged in after a sign-in)
    // previews its newest message instead of an empty line.
    QPointer<MessageItem> newest;
    for (const QPointer<MessageItem> &item : qAsConst(m_items)) {
        ZemvoCore::ZemvoMessage *message = item ? item->getMessage() : nullptr;
        if (!message || message->isHidden)
            continue;
        if (item->isRead() || message->bor > 0 || !autoUnlock)
            return item;
        if (!newest)
            newest = item;
    }
    return newest;
}
