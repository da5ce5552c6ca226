#pragma once

#include <QString>

namespace ZemvoCore {
class ZemvoConvo;
}
class MessageItem;

// What a message list model asks of the conversation item that owns it.
// The owner outlives the model's attachment: it detaches the model
// (MessageModel::detachMessageList) before it goes away.
class MessageModelOwner
{
public:
    virtual ~MessageModelOwner() = default;

    // The conversation the model shows; null once it is gone.
    virtual ZemvoCore::ZemvoConvo *ownerConvo() const = 0;
    // The conversation is the one on screen (neighbour refreshes run only
    // then).
    virtual bool isCurrentConvo() const = 0;
    // The conversation list model shows rooms (secure-room styling).
    virtual bool isSecureRoomList() const { return false; }
    virtual QString roomName() const { return QString(); }
    virtual QString roomPurpose() const { return QString(); }
    virtual QString roomCreator() const { return QString(); }
    // Mention tracking, the list preview and the unread bookmark.
    virtual void trackMention(MessageItem *item, bool isRead) = 0;
    virtual void refreshPreview() = 0;
    // removedMsgId is empty unless an unread inbound message left the list.
    virtual void updateUnreadState(const QString &removedMsgId) = 0;
    // Read state reported by the view (marking read while reading, the
    // next-mention button) and the bookmark's displayed flag.
    virtual void updateLastVisibleUnreadIndex(bool, bool) {}
    virtual void gotoNextUnreadMention() {}
    virtual bool unreadBookmarkShown() const { return false; }
};
