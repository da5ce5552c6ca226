#pragma once

class ZemvoRoomTombstones;

namespace ZemvoCore {
class ZemvoConvo;
class ZemvoMessage;
class ZemvoUser;
} // namespace ZemvoCore

// Whether a decoded inbound message is kept, before anything of it is
// applied: rooms left or deleted here, room states that do not list the signed-in user,
// membership, who may change a room, and which recovery traffic a room
// takes. A kept message whose room state must be fetched again is marked
// (needsRecovery). Every refusal is logged; none reaches the user.
//
// Who may change a room (create it, change its members or settings,
// delete it): one of its moderators, as its authoritative state named
// them; while it has none (no state applied yet), only its creator, the
// sender of the create that made it known here. A room state fetched again
// for a recovery answers to the same rule. A fetched state that does not
// list the user leaves the room waiting for recovery.
class ZemvoCommitAcceptance
{
public:
    // tombstones may be null (nothing is tombstoned).
    static bool accept(ZemvoCore::ZemvoMessage *message, const ZemvoRoomTombstones *tombstones);
    static bool mayChangeRoom(ZemvoCore::ZemvoConvo *convo, ZemvoCore::ZemvoUser *sender);
    // The message's class, derived from its type while it is not classified.
    static int classOf(const ZemvoCore::ZemvoMessage *message);

private:
    static bool acceptWithoutConversation(ZemvoCore::ZemvoMessage *message, int msgClass);
    static bool acceptInConversation(ZemvoCore::ZemvoMessage *message, ZemvoCore::ZemvoConvo *convo, int msgClass);
    static bool acceptControl(ZemvoCore::ZemvoMessage *message, ZemvoCore::ZemvoConvo *convo,
                              ZemvoCore::ZemvoUser *sender, bool fromSelf);
    static bool acceptRoomChange(ZemvoCore::ZemvoMessage *message, ZemvoCore::ZemvoConvo *convo,
                                 ZemvoCore::ZemvoUser *sender);
    static bool acceptKeyVerificationFromOutside(ZemvoCore::ZemvoConvo *convo, ZemvoCore::ZemvoUser *sender);
    // A room state fetched by id that does not list the signed-in user
    // means the user is no longer in the room: the room goes.
    static bool fetchedStateListsSelf(ZemvoCore::ZemvoMessage *message, ZemvoCore::ZemvoConvo *convo);
};
