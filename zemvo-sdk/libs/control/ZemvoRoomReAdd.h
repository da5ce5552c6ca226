#pragma once

#include <QString>
#include <QStringList>

namespace ZemvoCore {

// What the key verification manager asks of the secure room manager once a
// user is verified: add the user to a room again (a member change that
// carries the user's current key), with the room's moderator list.
class ZemvoRoomReAdd
{
public:
    virtual ~ZemvoRoomReAdd() = default;
    virtual void reAddVerifiedMember(const QString &vGroupID, const QString &serverIDHash,
                                     const QStringList &moderators) = 0;
};

} // namespace ZemvoCore
