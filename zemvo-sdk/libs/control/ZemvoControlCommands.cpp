/*
 * Translates control kinds and message types into command names and back. The name table itself
 * belongs to ZemvoControlContent; this code guards the ranges before asking it and supplies the
 * fallback text.
 */
#include "ZemvoControlCommands.h"

#include "ZemvoBodyContent.h"
#include "ZemvoControlContent.h"

namespace ZemvoCore {

namespace {

// Built on first use and kept until exit, so the returned reference stays valid.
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

// The mapping is not symmetric: "getcontext" gives kind 5, but kind 5 gives the unknown name. It
// is tested before the table lookup.
ZemvoControlMessage::CtlMsgType controlCommandFromName(const QString &name)
{
    if (name == getContextName())
        return ZemvoControlMessage::CtlGetContext;
    return ZemvoControlMessage::CtlMsgType(ZemvoControlContent::kindForText(name));
}

// Both bounds are inclusive, and the unused type between them is excluded separately.
QString controlMessageTypeName(int messageType)
{
    // The attribute sync request is the last type with a name here.
    if (messageType < ZemvoBodyContent::MsgType_Ctrl_CreateRoom
        || messageType > ZemvoBodyContent::MsgType_Ctrl_MessageAttribsSyncReq
        || messageType == ZemvoBodyContent::MsgType_Ctrl_Unused)
        return unknownName();
    return ZemvoControlContent::kindText(ZemvoControlContent::kindForMessageType(messageType));
}

} // namespace ZemvoCore
