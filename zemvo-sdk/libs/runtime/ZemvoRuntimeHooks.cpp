// Hooks through which the libraries below the runtime reach what they
// cannot link: the runtime owns both ends, so it installs each hook whose
// provider exists. A hook whose provider is not built stays unset, and the
// step that would use it does nothing.
#include "ZemvoRuntime.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccount.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDatabaseThread.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoKeyPair.h"
#include "ZemvoProcessValues.h"
#include "ZemvoSessionHooks.h"

namespace ZemvoCore {

// Before any service exists: the cache secret must be in the core library
// before anything can make a device record or read a cache, and the key
// lifetimes before the first key pair is consumed.
void ZemvoRuntime::installSessionHooks()
{
    const ZemvoProcessValues &v = ZemvoProcessValues::instance();
    ZemvoDeviceSecret::ensureInstalled();
    ZemvoKeyPair::configureKeyExpirations(int(v.keyExpiryFallback), int(v.keyExpiryUnused),
                                          int(v.keyExpiryNormal));
    // Reads the runtime's member, which stop() empties, so the hook stays
    // valid after stop and is never torn down under a reading thread.
    ZemvoSessionHooks::instance().databaseService = &ZemvoRuntime::getDatabaseService;
    installMessageLinks();
}

// Set before the first clock tick. The environment manager is read at each
// tick: it is created after the service and outlives its thread (stop()
// deletes the database service first).
void ZemvoRuntime::installDatabaseHousekeeping(ZemvoDatabaseService *service)
{
    ZemvoDatabaseThread::Housekeeping housekeeping;
    housekeeping.cleanAttachmentsEnabled = [] {
        EnvironmentMgr *environment = ZemvoRuntime::getEnvironmentMgr();
        return environment && environment->enableCleanAttachments();
    };
    housekeeping.referencedAttachments = &ZemvoDBAdapter::getFileGuidsFromStoredMsgData;
    service->worker()->setHousekeeping(std::move(housekeeping));
}

EnvironmentMgr::Links ZemvoRuntime::environmentLinks()
{
    EnvironmentMgr::Links links;
    links.setServerKeys = &ZemvoCore::setServerKeys;
    return links;
}

} // namespace ZemvoCore
