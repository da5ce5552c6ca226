#pragma once

#include <QString>
#include <QStringList>

namespace ZemvoCore {

// The member changes that the key verification and user status managers
// ask of the secure room manager in the rooms the signed-in user moderates:
// add a verified user again (a member change that carries the user's
// current key), or take a user out.
class ZemvoRoomMembership
{
public:
    virtual ~ZemvoRoomMembership() = default;
    virtual void reAddVerifiedMember(const QString &vGroupID, const QString &serverIDHash,
                                     const QStringList &moderators) = 0;
    virtual void removeModeratedMember(const QString &vGroupID, const QString &serverIDHash) = 0;
};

} // namespace ZemvoCore
