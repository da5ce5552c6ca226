/*
 * Hands a login's key-rotation and profile requests to the process-wide task service and contact
 * manager, and builds the managers each login gets. A contact manager must be installed before a
 * profile request has any effect.
 */
#include "ZemvoSignedInServices.h"

#include "ZemvoContactMan.h"
#include "ZemvoRotateKeyContext.h"
#include "ZemvoTaskService.h"
#include "ZemvoUserKeyUpdateMan.h"

namespace ZemvoCore {

bool ZemvoSignedInServices::requestKeyRotation(int number, bool fallback)
{
    ZemvoTaskService *service = ZemvoTaskService::instance();
    // The context is allocated only when a service exists, so without one nothing is left over and
    // the result is false.
    return service && service->makeRequest(new ZemvoRotateKeyContext(number, fallback, 0), true, 0);
}

void ZemvoSignedInServices::requestProfile(ZemvoUser *user, bool force)
{
    if (ZemvoContactMan *manager = ZemvoContactMan::current())
        emit manager->signalGetProfile({user}, force);
}

ZemvoManager *ZemvoSignedInServices::createContactMan()
{
    auto *manager = new ZemvoContactMan(ZemvoTaskService::instance());
    ZemvoContactMan::install(manager);
    return manager;
}

ZemvoManager *ZemvoSignedInServices::createKeyUpdateMan()
{
    return new ZemvoUserKeyUpdateMan();
}

void ZemvoSignedInServices::clearKeyUpdates(ZemvoManager *queue)
{
    // A null queue or a manager of another type fails the cast, and nothing is cleared.
    if (auto *updates = dynamic_cast<ZemvoUserKeyUpdateMan *>(queue))
        updates->clearPending();
}

} // namespace ZemvoCore
