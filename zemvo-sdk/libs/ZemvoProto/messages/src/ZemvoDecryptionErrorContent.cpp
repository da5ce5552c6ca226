/*
 * Builds the local placeholder body for a message that could not be decrypted and later words it
 * for display. The two methods share only the protobuf message, so displayText has to undo the
 * casts build applies to the message type.
 */
#include "ZemvoDecryptionErrorContent.h"

#include "ZemvoBodyContent.h"
#include "ZemvoProtoLog.h"

#include <climits>

bool ZemvoDecryptionErrorContent::build(MessageBody &body, const QString &vGroupID,
                                        const ZemvoDecryptionFailure &failure)
{
    if (vGroupID.isEmpty()) {
        qCWarning(zemvoProtoLog)
            << "DECRYPTION ERROR: Cannot create placeholder for decryption error, vgroupID is empty.";
        return false;
    }
    body.Clear();
    MessageBody_DecryptionError *error = body.mutable_decryptionerror();
    error->set_sourcedevice(ZemvoBodyContent::PlatformCode);
    // Sign extension keeps negative types: -1000 is stored as 2^64 - 1000, and the cast in
    // displayText gives -1000 back.
    error->set_messagetype(static_cast<quint64>(static_cast<qint64>(failure.messageType)));
    error->set_appid(failure.appId.toStdString());
    error->set_debugmessage(failure.debugMessage.toStdString());
    error->set_haskey(failure.hasKey);
    error->set_keyeccid(failure.hasKey ? failure.keyEccid : 0);
    error->set_keyisfallback(failure.hasKey && failure.keyIsFallback);
    return true;
}

QString ZemvoDecryptionErrorContent::displayText(const MessageBody_DecryptionError &error,
                                                 const QString &senderDisplayName)
{
    const qint64 type = static_cast<qint64>(error.messagetype());
    // The range is tested first, since narrowing 2^32 + 5 to int would give 5 and test the wrong
    // type.
    if (type >= INT_MIN && type <= INT_MAX && ZemvoBodyContent::isControlType(static_cast<int>(type)))
        return QStringLiteral("%1 has changed settings: ").arg(senderDisplayName);
    return QStringLiteral("Unable to read message.");
}
