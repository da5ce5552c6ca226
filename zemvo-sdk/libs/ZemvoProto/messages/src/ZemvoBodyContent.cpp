#include "ZemvoBodyContent.h"

#include "ZemvoProtoLog.h"

QList<MessageBody::ContentCase> ZemvoBodyContent::contentsForType(int messageType)
{
    if (isControlType(messageType))
        return {MessageBody::kControl};
    if (isCallType(messageType))
        return {MessageBody::kCallmessage};
    switch (messageType) {
    case MsgType_Text:
        return {MessageBody::kText};
    case MsgType_Edit:
        return {MessageBody::kEditContent, MessageBody::kEdit};
    case MsgType_ReactionEdit:
        return {MessageBody::kReactionMessage};
    case MsgType_Location:
        return {MessageBody::kLocation};
    case MsgType_FileShare:
        return {MessageBody::kFile};
    case MsgType_KeyVerification:
        return {MessageBody::kKeyVerify};
    case MsgType_DecryptionError:
        return {MessageBody::kDecryptionError};
    default:
        return {};
    }
}

bool ZemvoBodyContent::isControlType(int messageType)
{
    return messageType >= MsgType_Ctrl_CreateRoom && messageType <= MsgType_Ctrl_ModifyPrivateProperty &&
           messageType != MsgType_Ctrl_Unused;
}

bool ZemvoBodyContent::isCallType(int messageType)
{
    return messageType >= MsgType_Call && messageType <= MsgType_CallDeclined;
}

bool ZemvoBodyContent::isReadable(const MessageBody &body)
{
    switch (body.content_case()) {
    case MessageBody::kText:
    case MessageBody::kKeyVerify:
    case MessageBody::kControl:
    case MessageBody::kFile:
    case MessageBody::kCallmessage:
    case MessageBody::kLocation:
    case MessageBody::kEdit:
    case MessageBody::kDecryptionError:
    case MessageBody::kReactionMessage:
    case MessageBody::kEditContent:
        return true;
    case MessageBody::CONTENT_NOT_SET:
        break;
    }
    qCWarning(zemvoProtoLog).nospace().noquote()
        << "ZEMVO MESSAGE: Error - Protocol Buffer Unknown Message Type. Type = " << int(body.content_case());
    return false;
}

bool ZemvoBodyContent::isShownByItself(MessageBody::ContentCase content)
{
    return content != MessageBody::kEdit && content != MessageBody::kEditContent &&
           content != MessageBody::kReactionMessage && content != MessageBody::CONTENT_NOT_SET;
}

bool ZemvoBodyContent::isOneToOne(const QString &vGroupID)
{
    return !vGroupID.startsWith(QLatin1Char('S')) && !vGroupID.startsWith(QLatin1Char('G'));
}

void ZemvoBodyContent::setOneToOneTargets(MessageBody &body, const QString &peerUserId, const QString &peerIdHash)
{
    body.clear_targetusers();
    body.clear_targetusersv2();
    body.add_targetusers(peerUserId.toStdString());
    MessageBody_User *user = body.add_targetusersv2();
    user->set_userid(peerIdHash.toStdString()); // userid carries the hash, username the plain ID
    user->set_username(peerUserId.toStdString());
}

quint64 ZemvoBodyContent::editTime(qint64 seconds, qint64 microseconds)
{
    return static_cast<quint64>(seconds) * 1000000u + static_cast<quint64>(microseconds);
}
