#pragma once

#include <QString>

#include <functional>

class ZemvoManager;

namespace ZemvoCore {
class ZemvoUser;
}

// What the session needs of the layers above it: the key-rotation request,
// the contact manager (and its profile request) and the key update queue. ZemvoRuntime fills them
// (ZemvoRuntimeHooks.cpp) once their providers exist; until then they stay
// unset: the key-pair factory logs that no request could be made, and no
// profile is asked for.
struct ZemvoSessionHooks
{
    // Queues a rotate-key request for `number` key pairs.
    std::function<void(int number, bool fallback)> requestKeyRotation;
    // Asks the contact manager for the profile of a user (force: even when
    // one is cached); the decoding calls it for a sender first seen.
    std::function<void(ZemvoCore::ZemvoUser *user, bool force)> getProfile;
    // The contact manager a login owns (installed as the current one).
    std::function<ZemvoManager *()> createContactMan;
    // The queue of user key updates a login owns, and its emptying when
    // the session closes.
    std::function<ZemvoManager *()> createKeyUpdateMan;
    std::function<void(ZemvoManager *queue)> clearKeyUpdates;

    static ZemvoSessionHooks &instance();
};
