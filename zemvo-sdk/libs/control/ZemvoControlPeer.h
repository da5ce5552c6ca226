#pragma once

#include "ZemvoControlMessage.h"

namespace ZemvoCore {

class ZemvoConvo;

// In a one-to-one conversation, a recall or delete, a conversation delete
// and message attributes name the peer in targetUsers: the user ID of the
// conversation's first member. Nothing for a room, a group, an unknown
// conversation or one without members.
void addOneToOnePeer(MessageBody &body, ZemvoConvo *convo, ZemvoControlMessage::CtlMsgType kind);

} // namespace ZemvoCore
