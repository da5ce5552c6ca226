/*
 * Builds a file message for one user after three checks that can each fail: stored file,
 * one-to-one conversation, body. The send context is created last, so a failure leaves none behind
 * to free.
 */
#include "ZemvoFileSend.h"

#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoSendContext.h"
#include "ZemvoTextSend.h"

ZemvoSendContext *ZemvoFileSend::compose(const QString &userId, const ZemvoCore::FileInfo &file, QString *error)
{
    if (file.metadata.cloudLocations.isEmpty()) {
        *error = QStringLiteral("the file is not stored");
        return nullptr;
    }
    // The error pointer goes along, so the reason for a null conversation comes from there.
    ZemvoCore::ZemvoConvo *convo = ZemvoTextSend::oneToOne(userId, error);
    if (!convo)
        return nullptr;
    const QByteArray body = ZemvoCore::buildFileMessageBody(file, convo);
    if (body.isEmpty()) {
        *error = QStringLiteral("the message body cannot be written");
        return nullptr;
    }
    return new ZemvoSendContext(ZemvoBodyContent::MsgType_FileShare, convo, body, QString(), nullptr, {}, false);
}
