#pragma once

// What the call tests over a real store share: conversations made the way
// the conversation finder makes them, and received call messages handed to
// their conversation's cache, freed once the manager took them out.

#include "MessageBody.pb.h"
#include "ZemvoAudioVideoControlMessage.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoFind.h"
#include "ZemvoInbox.h"
#include "ZemvoUser.h"

#include <QList>
#include <QString>

namespace CallTest {

// A one-to-one conversation with the first member, or a conversation of
// that type holding every member.
inline ZemvoCore::ZemvoConvo *makeConvo(int type, const QList<ZemvoCore::ZemvoUser *> &members)
{
    ZemvoConvoFind find;
    find.createIfMissing = true;
    find.convoType = type;
    if (type == ZemvoCore::ZemvoConvo::OneToOne)
        find.addUserName(members.first()->getUserID());
    ZemvoCore::ZemvoConvo *convo = find.serviceExecute();
    if (convo && type != ZemvoCore::ZemvoConvo::OneToOne) {
        for (ZemvoCore::ZemvoUser *user : members)
            convo->addMember(user);
    }
    return convo;
}

class ReceivedCallSignals
{
public:
    // A received call message from `sender` in `convo`, sent at `seconds`,
    // in the conversation's cache.
    ZemvoCore::ZemvoInbox *receive(ZemvoCore::ZemvoConvo *convo, ZemvoCore::ZemvoUser *sender, const QString &msgID,
                                   const ZemvoCore::ZemvoAudioVideoControlMessage &signal, qint64 seconds)
    {
        auto *message = new ZemvoCore::ZemvoInbox(ZemvoCore::MsgState_Committed, false, msgID, convo->vGroupID, 7000,
                                                  0, int(seconds), ++m_nextId, QStringLiteral("app"),
                                                  sender->userIDHash, 0, nullptr);
        MessageBody body;
        signal.buildBody(body, {});
        message->setBody(body, true, false);
        convo->updateFromMessage(message);
        m_received.append(message);
        return message;
    }

    // What the manager took out of its conversation is freed, as the commit
    // step frees what it does not store.
    void freeTakenOut()
    {
        for (ZemvoCore::ZemvoInbox *message : qAsConst(m_received)) {
            if (message->isDeleted())
                delete message;
        }
        m_received.clear();
    }

private:
    int m_nextId = 0;
    QList<ZemvoCore::ZemvoInbox *> m_received;
};

} // namespace CallTest
