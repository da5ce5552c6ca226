#include "ZemvoControlCommands.h"

#include "ZemvoControlContent.h"

namespace ZemvoCore {

namespace {

const QString &unknownName()
{
    static const QString name = QStringLiteral("UNKNOWN CONTROL MESSAGE");
    return name;
}

const QString &getContextName()
{
    static const QString name = QStringLiteral("getcontext");
    return name;
}

// Kinds 1 to 14 with the kind 5 that has no message of its own.
bool hasCommandName(int kind)
{
    return kind >= ZemvoControlMessage::CtlCreateRoom && kind <= ZemvoControlMessage::CtlModifyPrivateProperty
           && kind != ZemvoControlMessage::CtlGetContext;
}

} // namespace

QString controlCommandName(ZemvoControlMessage::CtlMsgType kind)
{
    return hasCommandName(kind) ? ZemvoControlContent::kindText(kind) : unknownName();
}

ZemvoControlMessage::CtlMsgType controlCommandFromName(const QString &name)
{
    if (name == getContextName())
        return ZemvoControlMessage::CtlGetContext;
    return ZemvoControlMessage::CtlMsgType(ZemvoControlContent::kindForText(name));
}

QString controlMessageTypeName(int messageType)
{
    // The attribute sync request (4013) is the last type with a name here.
    if (messageType < 4001 || messageType > 4013 || messageType == 4010)
        return unknownName();
    return ZemvoControlContent::kindText(ZemvoControlContent::kindForMessageType(messageType));
}

} // namespace ZemvoCore
