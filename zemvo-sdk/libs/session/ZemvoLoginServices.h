#pragma once

class ZemvoManager;

namespace ZemvoCore {

class ZemvoUser;

// What a login needs of the services above the session: the key-pair
// factory's rotate-key request, the contact manager a login owns (and its
// profile request for a sender first seen) and the login's queue of user
// key updates. Until the program installs its own, the do-nothing services
// answer: no request is made and a login owns neither manager.
class ZemvoLoginServices
{
public:
    virtual ~ZemvoLoginServices() = default;

    // Queues a rotate-key request for `number` key pairs; false when none
    // could be queued.
    virtual bool requestKeyRotation(int /*number*/, bool /*fallback*/) { return false; }
    // Asks the login's contact manager for a user's profile (force: even
    // when one is cached).
    virtual void requestProfile(ZemvoUser * /*user*/, bool /*force*/) {}
    // The contact manager a login owns, installed as the current one.
    virtual ZemvoManager *createContactMan() { return nullptr; }
    // The login's queue of user key updates, and its emptying when the
    // session closes.
    virtual ZemvoManager *createKeyUpdateMan() { return nullptr; }
    virtual void clearKeyUpdates(ZemvoManager * /*queue*/) {}

    // The installed services (the do-nothing ones until something installs
    // its own); the caller keeps ownership and uninstalls before deleting.
    static ZemvoLoginServices &current();
    static void install(ZemvoLoginServices *services);
};

} // namespace ZemvoCore
