#pragma once

#include "ZemvoControlMessage.h"

namespace ZemvoCore {

class ZemvoConvo;

// In a one-to-one conversation, a recall or delete, a conversation delete
// and message attributes name the peer in targetUsers: the user ID of the
// conversation's first member. Nothing for a room, a group, an unknown
// conversation or one without members.
void addOneToOnePeer(MessageBody &body, ZemvoConvo *convo, ZemvoControlMessage::CtlMsgType kind);

// Edits and locations in a one-to-one conversation name the peer in both
// forms: its user ID in targetUsers, and its server ID hash with the user
// ID in targetUsersv2. Nothing for a room, a group or one without members.
void addOneToOneTargetUsers(MessageBody &body, ZemvoConvo *convo);

} // namespace ZemvoCore
