#pragma once

#include <QList>
#include <QObject>

class ZemvoMsgSubscriber;

namespace ZemvoCore {
class ZemvoConvo;
class ZemvoMessage;
}

// The registry of message subscribers, in registration order. It does not
// own them: the runtime creates and deletes the managers. Registration
// happens once on the GUI thread before any message is received; afterwards
// the list is only read, from the commit thread.
class ZemvoMsgSubscriberMgr : public QObject
{
    Q_OBJECT
public:
    explicit ZemvoMsgSubscriberMgr(QObject *parent = nullptr);
    ~ZemvoMsgSubscriberMgr() override;

    void registerSubscriber(ZemvoMsgSubscriber *subscriber);
    const QList<ZemvoMsgSubscriber *> &subscribers() const { return m_subscribers; }

    // Offers a kept message to every subscriber that handles its type, in
    // registration order; a failing subscriber does not stop the others.
    // Text messages (class 1) and decryption-error placeholders (class 0)
    // go to nobody. Returns the number of subscribers that were offered it.
    int publish(ZemvoCore::ZemvoMessage *message, bool isReference = false);

    // The conversation step of a kept received message, before it is
    // published: a message without a conversation joins the one of its
    // vGroupID, which is created (and stored) when it is new, with the
    // message's participants (the decoder has checked that the sender
    // belongs to it). The message is added to the conversation's cache and
    // the conversation's times and counts follow it. Copies of one's own
    // messages and messages that already have a conversation are left as
    // they are. Returns the message's conversation, if any. When the
    // message needs a conversation that cannot be found or stored, the
    // reason goes to `failure` (left empty otherwise) and the message stays
    // without one: it must not be stored like that.
    static ZemvoCore::ZemvoConvo *joinConversation(ZemvoCore::ZemvoMessage *message, QString *failure = nullptr);

private:
    QList<ZemvoMsgSubscriber *> m_subscribers;
};
