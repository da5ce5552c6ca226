// The verification states of a user and its devices.
#include "ZemvoUserVerification.h"

#include "ZemvoApp.h"
#include "ZemvoUser.h"
#include "ZemvoUserList.h"

namespace ZemvoCore {

// Callers set Verified first, so the save here writes the new state, and listeners are told only
// after that save.
void ZemvoUserVerification::endChange(ZemvoUser &user)
{
    if (!user.isSelf())
        user.markBackup();
    user.setModified(true);
    user.Save();
    user.notifyChanged(true);
}

// Does not go through endChange because the backup mark depends on the caller here. The devices
// keep their values, and a user already verified is saved and announced again.
void ZemvoUserVerification::setVerified(ZemvoUser &user, bool markBackup)
{
    user.Verified = ZemvoUser::StateVerified;
    if (markBackup && !user.isSelf())
        user.markBackup();
    user.setModified(true);
    user.Save();
    user.notifyChanged(true);
}

void ZemvoUserVerification::setRequested(ZemvoUser &user)
{
    user.Verified = ZemvoUser::StateRequested;
    endChange(user);
}

void ZemvoUserVerification::setVerifiedWithApps(ZemvoUser &user)
{
    // A user already verified is left as it is, devices included, with no save and no
    // announcement.
    if (user.Verified == ZemvoUser::StateVerified)
        return;
    user.Verified = ZemvoUser::StateVerified;
    for (ZemvoApp *device : user.apps)
        device->verified = 1;
    user.setModified(true);
    user.Save();
    endChange(user);
}

void ZemvoUserVerification::setUnverified(ZemvoUser &user)
{
    if (user.Verified == ZemvoUser::StateUnverified)
        return;
    // Set before the device pass: setAllAppsVerified saves the user too, and that save would
    // otherwise come while the old state still stood.
    user.Verified = ZemvoUser::StateUnverified;
    setAllAppsVerified(user, false);
    endChange(user);
}

void ZemvoUserVerification::setKeyChanged(ZemvoUser &user)
{
    if (user.Verified == ZemvoUser::StateKeyChanged)
        return;
    user.Verified = ZemvoUser::StateKeyChanged;
    setAllAppsVerified(user, false);
    endChange(user);
}

void ZemvoUserVerification::setAllAppsVerified(ZemvoUser &user, bool verified)
{
    for (auto it = user.apps.rbegin(); it != user.apps.rend(); ++it) {
        (*it)->verified = verified ? 1 : 0;
        (*it)->setModified(true);
    }
    user.setModified(true);
    user.Save();
}

void ZemvoUserVerification::resetAfterRestore()
{
    const QList<ZemvoDBObject *> items = ZemvoUserList::instance().lockAndGetItems(true);
    for (ZemvoDBObject *item : items) {
        auto *user = dynamic_cast<ZemvoUser *>(item);
        // An item that is not a user gives null here. Requested and key-changed users are reset as
        // well as verified ones.
        if (!user || user->Verified == ZemvoUser::StateUnverified)
            continue;
        user->Verified = ZemvoUser::StateUnverified;
        setAllAppsVerified(*user, false);
        endChange(*user);
    }
}

} // namespace ZemvoCore
