#pragma once

#include "ZemvoLoginServices.h"

namespace ZemvoCore {

// The login services of the running program: rotate-key requests go to the
// task service (which deletes each once it completed), each login owns a
// contact manager on the task service (the current one while it lives) and
// a user key update queue. Profile requests go to the current contact
// manager; without one nothing is asked.
class ZemvoSignedInServices : public ZemvoLoginServices
{
public:
    bool requestKeyRotation(int number, bool fallback) override;
    void requestProfile(ZemvoUser *user, bool force) override;
    ZemvoManager *createContactMan() override;
    ZemvoManager *createKeyUpdateMan() override;
    void clearKeyUpdates(ZemvoManager *queue) override;
};

} // namespace ZemvoCore
