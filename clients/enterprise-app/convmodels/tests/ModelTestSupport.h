#pragma once
// What the message model tests share: a signed-in SQLCipher store with a
// database worker, users (one marked as a bot), message bodies encoded as
// the wire carries them, and an owner that records what the model asks of
// its conversation item.
#include "ConvoTestSupport.h"

#include "MessageModelOwner.h"

#include "MessageBody.pb.h"
#include "ZemvoConvo.h"
#include "ZemvoInbox.h"

#include <QString>
#include <QStringList>

namespace ModelTest {

inline QByteArray serialized(const MessageBody &body)
{
    std::string bytes;
    body.SerializeToString(&bytes);
    return QByteArray(bytes.data(), int(bytes.size()));
}

inline QByteArray textBody(const QString &text)
{
    MessageBody body;
    body.mutable_text()->set_text(text.toStdString());
    return serialized(body);
}

// A received message of the conversation, built from body bytes as the
// commit worker builds it (not in any list yet).
inline ZemvoCore::ZemvoInbox *inbox(ZemvoCore::ZemvoConvo *convo, ZemvoCore::ZemvoUser *sender, const QString &msgID,
                                    int seconds, const QByteArray &body, int type = 1000)
{
    auto *m = new ZemvoCore::ZemvoInbox(ZemvoCore::MsgState_Ready, false, msgID, convo->vGroupID, type, 0, seconds, 0,
                                        QStringLiteral("app-hash"), sender->userIDHash, 0, sender);
    m->convo = convo;
    m->setBodyData(body, false, false);
    return m;
}

// Stands in for the conversation item.
class Owner : public MessageModelOwner
{
public:
    explicit Owner(ZemvoCore::ZemvoConvo *c)
        : convo(c)
    {
    }
    ZemvoCore::ZemvoConvo *ownerConvo() const override { return convo; }
    bool isCurrentConvo() const override { return current; }
    void trackMention(MessageItem *, bool) override { ++mentionsTracked; }
    void refreshPreview() override { ++previewRefreshes; }
    void updateUnreadState(const QString &removed) override { unreadUpdates << removed; }

    ZemvoCore::ZemvoConvo *convo;
    bool current = true;
    int mentionsTracked = 0;
    int previewRefreshes = 0;
    QStringList unreadUpdates;
};

} // namespace ModelTest
