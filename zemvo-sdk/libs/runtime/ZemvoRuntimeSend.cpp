// The facade's text send: what the composer hands over for one typed
// message to one user. The one-to-one conversation is found by its id (the
// same on both ends) or made once.
#include "ZemvoRuntime.h"

#include "ZemvoConvo.h"
#include "ZemvoProtoSerializer.h"
#include "ZemvoSendContext.h"
#include "ZemvoSession.h"
#include "ZemvoTextContent.h"
#include "ZemvoUser.h"

#include "MessageBody.pb.h"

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
    MessageBody body;
    body.mutable_text()->set_text(ZemvoTextContent::composedText(text).toStdString());
    QByteArray bytes;
    if (!ZemvoProtoSerializer::serialize(body, &bytes)) {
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

} // namespace ZemvoCore
