#pragma once

namespace ZemvoCore {

class ZemvoUser;

// The verification state of a user row (its Verified value) and of its
// devices. Every change of Verified ends alike: the contacts are marked for
// backup (never for the self user), the row is saved and announced, with
// its conversations.
class ZemvoUserVerification
{
public:
    ZemvoUserVerification() = delete;

    static void setVerified(ZemvoUser &user, bool markBackup);
    static void setRequested(ZemvoUser &user);
    static void setVerifiedWithApps(ZemvoUser &user);
    static void setUnverified(ZemvoUser &user);
    static void setKeyChanged(ZemvoUser &user);
    // Every device's verified value, last device first; saved, not announced.
    static void setAllAppsVerified(ZemvoUser &user, bool verified);
    // After the first contact restore of an account: every listed user that
    // is not unverified becomes unverified, with its devices.
    static void resetAfterRestore();

private:
    static void endChange(ZemvoUser &user);
};

} // namespace ZemvoCore
