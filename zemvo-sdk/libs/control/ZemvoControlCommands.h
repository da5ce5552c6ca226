#pragma once

#include "ZemvoControlMessage.h"

#include <QString>

namespace ZemvoCore {

// The command names of the control kinds: the text a kind is logged with
// and stored as in the room sync events ("create room", "edit room
// members", ...), and back.

// The command name of kinds 1 to 4 and 6 to 14; "UNKNOWN CONTROL MESSAGE"
// for any other kind.
QString controlCommandName(ZemvoControlMessage::CtlMsgType kind);
// The kind whose command name is the text (case-sensitive; "getcontext"
// is kind 5); CtlUnknown for any other text.
ZemvoControlMessage::CtlMsgType controlCommandFromName(const QString &name);
// The command name of a control message type, 4001 to 4009 and 4011 to
// 4013; "UNKNOWN CONTROL MESSAGE" for any other number.
QString controlMessageTypeName(int messageType);

} // namespace ZemvoCore
