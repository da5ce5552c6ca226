#pragma once

#include "ZemvoMessageBodies.h"

#include <QList>
#include <QString>

class MessageBody;

namespace ZemvoCore {

class ZemvoInbox;
class ZemvoUser;

// The checks of an unlocked message against the users it names: who it is
// addressed to (one-to-one or room and group rules), whether the body's
// sender name matches the device that signed it, and whether that sender
// belongs to the conversation the payload names: a member of the room or
// group, or the other end of the one-to-one conversation whose id it
// carries. Results as ZemvoMessageDecoder's.
class ZemvoMessageTargets
{
public:
    // Every check above, in order; {1, 0, 0} when the message may be kept.
    static ZemvoMessageResult checkTargets(ZemvoInbox *message);

    static ZemvoMessageResult checkOneToOneTargets(ZemvoInbox *message, ZemvoMessageResult result, ZemvoUser *&sender,
                                                   const QString &peerName);
    static ZemvoMessageResult checkGroupTargets(ZemvoInbox *message, ZemvoMessageResult result, ZemvoUser *&sender,
                                                const QString &peerName);
    // A room state body names at most this many members: the largest room
    // any edition allows.
    static constexpr int maxStateMembers = 1000;
    // The active members of a room state body, without the signed-in user,
    // at most maxStateMembers. Unknown members become users only with
    // mayCreate; a row known only by its hash takes a member's name only
    // when the name hashes to it.
    static QList<ZemvoUser *> membersFromControlBody(const MessageBody &body, bool mayCreate);
    // Whether the sender of a room state may set its members by the rules
    // the stored rows hold: a moderator of a stored room, a member of a
    // stored group, the creator (listed in the state) of a new room.
    static bool mayChangeMembership(ZemvoInbox *message, ZemvoUser *sender);
    // Whether the user's server ID hash is the one of `name`.
    static bool isNameOf(const QString &name, ZemvoUser *user);
    // The user of a user ID, made when unknown; null when it cannot be made.
    static ZemvoUser *findOrCreateUser(const QString &userID);

    // Rooms ("S") and groups ("G") take the group rules; every other id,
    // the empty one included, the one-to-one rules.
    static bool isGroupVGroupID(const QString &vGroupID);
    // Whether the sender of a received room or group message is one of its
    // members: of the stored conversation, else (a room being made) of the
    // room state the message carries. A message of an unknown room without
    // a state passes: the commit recovers the room's state.
    static bool senderBelongsToGroup(ZemvoInbox *message, ZemvoUser *sender);
    // Whether a one-to-one vGroupID is the one of the signed-in user and
    // `peer`.
    static bool isOneToOneIdOf(const QString &vGroupID, ZemvoUser *peer);
};

} // namespace ZemvoCore
