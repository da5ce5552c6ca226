#pragma once

#include "ZemvoGroupControlCreateSecureRoom.h"

namespace ZemvoCore {

// A room state that adds or removes members (kind 2).
class ZemvoGroupControlChangeMembers : public ZemvoGroupControlCreateSecureRoom
{
public:
    ZemvoGroupControlChangeMembers(const MessageBody_Control_State &state, const QString &vGroupID);

    // Members added or removed, moderators and a ttl that is not negative.
    bool isValid() const override;
    // Whether the state removes the user of that server ID hash.
    bool containsUser(const QString &serverIDHash) const { return deletedMembers.contains(serverIDHash); }

    QStringList addedMembers;   // server ID hashes, each once
    QStringList deletedMembers; // server ID hashes, each once
    bool reAdded = false;
};

} // namespace ZemvoCore
