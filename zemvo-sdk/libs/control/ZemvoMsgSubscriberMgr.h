#pragma once

#include <QList>
#include <QObject>
#include <QString>

class ZemvoMessageSender;
class ZemvoRoomTombstones;
class ZemvoMsgSubscriber;

namespace ZemvoCore {
class ZemvoConvo;
class ZemvoMessage;
class ZemvoSecureRoomMgr;
} // namespace ZemvoCore

// The registry of message subscribers, in registration order, and the
// commit step every decoded inbound message goes through before it is
// stored. It does not own the subscribers: the runtime creates and deletes
// the managers. Registration happens once on the GUI thread before any
// message is received; afterwards the list is only read, from the commit
// thread.
class ZemvoMsgSubscriberMgr : public QObject
{
    Q_OBJECT
public:
    explicit ZemvoMsgSubscriberMgr(QObject *parent = nullptr);
    ~ZemvoMsgSubscriberMgr() override;

    // Where the subscribers send their control messages; registered
    // subscribers get it too.
    void setMessageSender(ZemvoMessageSender *sender);
    void registerSubscriber(ZemvoMsgSubscriber *subscriber);
    // The rooms whose late messages are dropped; none while unset. Set
    // before the first commit.
    void setRoomTombstones(const ZemvoRoomTombstones *tombstones) { m_tombstones = tombstones; }
    // The manager that asks for the state of rooms that lack it (and
    // keeps the tombstones); registered like any subscriber, in place of
    // one set before. Set before the first commit.
    void setSecureRoomMgr(ZemvoCore::ZemvoSecureRoomMgr *manager);
    const QList<ZemvoMsgSubscriber *> &subscribers() const { return m_subscribers; }

    // Offers a kept message to every subscriber that handles its type, in
    // registration order; a failing subscriber does not stop the others.
    // Text messages (class 1) and decryption-error placeholders (class 0)
    // go to nobody. Returns the number of subscribers that were offered it.
    int publish(ZemvoCore::ZemvoMessage *message, bool selfSentCopy = false);

    // What happens to a decoded inbound message before it is stored, on
    // the commit thread: the acceptance rules (ZemvoCommitAcceptance); for
    // a kept one its conversation (created and stored when it is new, the
    // sender its creator), the conversation's times, a recovery when the
    // room's state is missing, and the subscribers; then what is not stored
    // as a message is dropped. A refused or dropped message comes back
    // deleted (and released). False when the message needs a conversation
    // that cannot be stored (the reason in `failure`): it is left as it is,
    // to be committed again later.
    bool commitMessage(ZemvoCore::ZemvoMessage *message, QString *failure = nullptr);
    // The row to store for a committed message: the message itself (one's
    // own message sent from another device included); null when nothing
    // is stored.
    static ZemvoCore::ZemvoMessage *storedRowOf(ZemvoCore::ZemvoMessage *message);

private:
    bool applyCommittedMessage(ZemvoCore::ZemvoMessage *message, QString *failure);
    void finishCommittedMessage(ZemvoCore::ZemvoMessage *message);
    static void dropRefused(ZemvoCore::ZemvoMessage *message);
    static ZemvoCore::ZemvoMessage *outboxCopyOf(ZemvoCore::ZemvoMessage *message);
    static ZemvoCore::ZemvoConvo *createConversation(ZemvoCore::ZemvoMessage *message, ZemvoCore::ZemvoMessage *row,
                                                     QString *failure);
    static void updateConversation(ZemvoCore::ZemvoConvo *convo, ZemvoCore::ZemvoMessage *message,
                                   ZemvoCore::ZemvoMessage *row);

    QList<ZemvoMsgSubscriber *> m_subscribers;
    ZemvoMessageSender *m_sender = nullptr;
    const ZemvoRoomTombstones *m_tombstones = nullptr;
    ZemvoCore::ZemvoSecureRoomMgr *m_secureRoomMgr = nullptr;
};
