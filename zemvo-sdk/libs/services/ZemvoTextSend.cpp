#include "ZemvoTextSend.h"

#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoMessageMetadata.h"
#include "ZemvoSendContext.h"
#include "ZemvoTextContent.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

namespace {

ZemvoUser *knownUser(const QString &userId)
{
    int status = 0;
    ZemvoUser *user = ZemvoCore::createUserWithUsername(userId, status);
    return user && status == 1 ? user : nullptr;
}

ZemvoConvo *conversationWith(ZemvoUser *user, QString *error)
{
    const QString vGroupID = ZemvoConvo::generateVGroupID({user}, 0);
    if (vGroupID.isEmpty()) {
        *error = QStringLiteral("no conversation id for the recipient");
        return nullptr;
    }
    if (ZemvoConvo *existing = ZemvoCore::getConvoWithVGroupID(vGroupID))
        return existing;
    return new ZemvoConvo(vGroupID, user->getUserID(), {user}, 0, ZemvoConvo::OneToOne, true, 0, false);
}

}

ZemvoConvo *ZemvoTextSend::oneToOne(const QString &userId, QString *error)
{
    ZemvoUser *user = knownUser(userId);
    if (!user) {
        *error = QStringLiteral("not a valid user");
        return nullptr;
    }
    return conversationWith(user, error);
}

ZemvoSendContext *ZemvoTextSend::compose(const QString &userId, const QString &text, QString *error,
                                         const ZemvoMessageMetadata &metadata)
{
    ZemvoUser *user = knownUser(userId);
    if (!user) {
        *error = QStringLiteral("not a valid recipient");
        return nullptr;
    }
    ZemvoConvo *convo = conversationWith(user, error);
    if (!convo)
        return nullptr;
    const QByteArray body =
        ZemvoCore::buildTextMessageBody(ZemvoTextContent::composedText(text), convo, metadata);
    if (body.isEmpty()) {
        *error = QStringLiteral("the message body cannot be written");
        return nullptr;
    }
    return new ZemvoSendContext(ZemvoBodyContent::MsgType_Text, convo, body, QString(), nullptr, {}, false);
}
