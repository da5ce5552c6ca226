// The facade's message operations for a composer and a view: opening the
// one-to-one conversation with a user (found by its id, the same on both
// ends, or made once), the text send of one typed message to one user in
// it, and the visit of the messages the conversations hold.
#include "ZemvoRuntime.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoMessageMetadata.h"
#include "ZemvoSendContext.h"
#include "ZemvoSession.h"
#include "ZemvoTextContent.h"
#include "ZemvoUser.h"


namespace ZemvoCore {

namespace {

constexpr int kTextMessageType = 1000; // "MsgType_Text"

ZemvoConvo *oneToOneConversation(ZemvoUser *user, QString *error)
{
    const QString vGroupID = ZemvoConvo::generateVGroupID({user}, 0);
    if (vGroupID.isEmpty()) {
        *error = QStringLiteral("no conversation id for the recipient");
        return nullptr;
    }
    if (ZemvoConvo *existing = getConvoWithVGroupID(vGroupID))
        return existing;
    return new ZemvoConvo(vGroupID, user->getUserID(), {user}, 0, ZemvoConvo::OneToOne, true, 0, false);
}

} // namespace

QString ZemvoRuntime::openOneToOne(const QString &userId, QString *error)
{
    if (!isStarted() || !ZemvoSession::activeSession()) {
        *error = QStringLiteral("not signed in");
        return QString();
    }
    int status = 0;
    ZemvoUser *user = createUserWithUsername(userId, status);
    if (!user || status != 1) {
        *error = QStringLiteral("not a valid user");
        return QString();
    }
    ZemvoConvo *convo = oneToOneConversation(user, error);
    return convo ? convo->vGroupID : QString();
}

QPointer<ZemvoSendContext> ZemvoRuntime::sendText(const QString &userId, const QString &text, QObject *receiver,
                                                  std::function<void(ZemvoSendContext *)> done, QString *error)
{
    if (!isStarted() || !ZemvoSession::activeSession()) {
        *error = QStringLiteral("not signed in");
        return nullptr;
    }
    int status = 0;
    ZemvoUser *user = createUserWithUsername(userId, status);
    if (!user || status != 1) {
        *error = QStringLiteral("not a valid recipient");
        return nullptr;
    }
    ZemvoConvo *convo = oneToOneConversation(user, error);
    if (!convo)
        return nullptr;
    // As the composer writes it: the sender's name and the one-to-one
    // target go with the text, so the receiving devices can check them.
    const QByteArray bytes = buildTextMessageBody(ZemvoTextContent::composedText(text), convo, ZemvoMessageMetadata());
    if (bytes.isEmpty()) {
        *error = QStringLiteral("the message body cannot be written");
        return nullptr;
    }
    auto *context = new ZemvoSendContext(kTextMessageType, convo, bytes, QString(), nullptr, {}, false);
    const auto complete = [context, done] {
        if (done)
            done(context);
    };
    QPointer<ZemvoSendContext> sent = sendMessageWithCallbacks(context, receiver, complete, complete);
    if (!sent) {
        *error = QStringLiteral("the message service refused the send");
        context->deleteLater();
    }
    return sent;
}

namespace {

int visitConversation(ZemvoConvo *convo, const std::function<void(ZemvoMessage *)> &visit)
{
    ZemvoMessageList *list = convo->convoMessageList();
    if (!list)
        return 0;
    const QList<ZemvoDBObject *> items = list->lockAndGetItems(false);
    int visited = 0;
    for (ZemvoDBObject *item : items) {
        if (auto *message = dynamic_cast<ZemvoMessage *>(item)) {
            visit(message);
            ++visited;
        }
    }
    list->unlock();
    return visited;
}

} // namespace

int ZemvoRuntime::visitMessages(const QString &vGroupID, const std::function<void(ZemvoMessage *)> &visit)
{
    if (!isStarted() || !ZemvoSession::activeSession())
        return -1;
    if (!vGroupID.isEmpty()) {
        ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
        return convo ? visitConversation(convo, visit) : -1;
    }
    // One list's lock at a time. Conversations live until the store
    // closes, which happens on this (the GUI) thread.
    const QList<ZemvoDBObject *> items = ZemvoConvoList::instance().lockAndGetItems(true);
    int visited = 0;
    for (ZemvoDBObject *item : items) {
        if (auto *convo = dynamic_cast<ZemvoConvo *>(item))
            visited += visitConversation(convo, visit);
    }
    return visited;
}

} // namespace ZemvoCore
