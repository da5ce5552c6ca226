// Hooks through which the libraries below the runtime reach what they
// cannot link: the runtime owns both ends, so it installs each hook whose
// provider exists. A hook whose provider is not built stays unset, and the
// step that would use it does nothing.
#include "ZemvoRuntime.h"
#include "ZemvoAddressChecks.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccount.h"
#include "ZemvoAccountLinks.h"
#include "ZemvoAppClock.h"
#include "ZemvoContactMan.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoHooks.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDatabaseThread.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoGetUserStatusContext.h"
#include "ZemvoKeyPair.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRequestContext.h"
#include "ZemvoRotateKeyContext.h"
#include "ZemvoSession.h"
#include "ZemvoSessionHooks.h"
#include "ZemvoSignedInEnvironment.h"
#include "ZemvoUserKeyUpdateMan.h"
#include "ZemvoUserStatusRefreshMgr.h"
#include "ZemvoTaskService.h"

namespace ZemvoCore {

namespace {
ZemvoSignedInEnvironment g_userEnvironment;
}

// Before any service exists: the cache secret must be in the core library
// before anything can make a device record or read a cache, and the key
// lifetimes before the first key pair is consumed.
void ZemvoRuntime::installSessionHooks()
{
    const ZemvoProcessValues &v = ZemvoProcessValues::instance();
    ZemvoDeviceSecret::ensureInstalled();
    ZemvoKeyPair::configureKeyExpirations(int(v.keyExpiryFallback), int(v.keyExpiryUnused),
                                          int(v.keyExpiryNormal));
    installMessageLinks();
    installConvoHooks();
    ZemvoDBAdapter::setSignedInSettingsSource(&ZemvoAccountLinks::signedInSettings);
    // The key-pair factory's rotations go to the task service, which
    // deletes each request once it completed.
    ZemvoSessionHooks::instance().requestKeyRotation = [](int number, bool fallback) {
        if (ZemvoTaskService *service = ZemvoTaskService::instance())
            service->makeRequest(new ZemvoRotateKeyContext(number, fallback, 0), true, 0);
    };
    installContactHooks();
    ZemvoSessionHooks::instance().createKeyUpdateMan = []() -> ZemvoManager * {
        return new ZemvoCore::ZemvoUserKeyUpdateMan();
    };
    ZemvoSessionHooks::instance().clearKeyUpdates = [](ZemvoManager *queue) {
        if (auto *updates = dynamic_cast<ZemvoCore::ZemvoUserKeyUpdateMan *>(queue))
            updates->clearPending();
    };
}

// Each login owns a contact manager, the current one while it lives; its
// requests go to the task service and its backups carry the application
// clock's time. The rows' contact changes reach it through the user
// environment, which stays installed for the runtime's life.
void ZemvoRuntime::installContactHooks()
{
    ZemvoSessionHooks &hooks = ZemvoSessionHooks::instance();
    hooks.createContactMan = []() -> ZemvoManager * {
        auto *manager = new ZemvoContactMan(ZemvoTaskService::instance());
        ZemvoContactMan::install(manager);
        return manager;
    };
    hooks.getProfile = [](ZemvoUser *user, bool force) {
        if (ZemvoContactMan *manager = ZemvoContactMan::current())
            emit manager->signalGetProfile({user}, force);
    };
    ZemvoContactMan::setClock([]() -> qint64 {
        const ZemvoSession::Ptr session = ZemvoSession::activeSession();
        ZemvoAppClock *clock = session ? session->appClock() : nullptr;
        return clock ? qint64(clock->currentTime()) : -1;
    });
    ZemvoUserEnvironment::install(&g_userEnvironment);
}

// Conversations read the session's default time-to-live (the clock and the
// file-transfer service come with the message links) and take their ids
// from the core library. A member key entry made for a user without a key
// asks the user status refresh manager for the user's key; the manager
// applies every status answer.
void ZemvoRuntime::installConvoHooks()
{
    ZemvoConvoHooks &hooks = ZemvoConvoHooks::instance();
    hooks.defaultTTL = [] {
        ZemvoSession::Ptr session = ZemvoSession::activeSession();
        return session ? qint64(session->defaultTTL()) : qint64(-1);
    };
    hooks.generateVGroupID = &ZemvoConvoStrings::coreGenerateVGroupID;
    hooks.singleUserStatusRefresh = [](ZemvoUser *user, bool forceKeyUpdate) {
        if (ZemvoUserStatusRefreshMgr *manager = getUserStatusRefreshMgr())
            manager->slotSingleUserStatusRefreshRequest(user, forceKeyUpdate);
    };
    ZemvoGetUserStatusContext::setResponseConsumer([](ZemvoGetUserStatusContext *context) {
        if (ZemvoUserStatusRefreshMgr *manager = getUserStatusRefreshMgr())
            manager->processUserStatusResponse(context);
    });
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
    housekeeping.expiryPasses.push_back(
        [](long currentTime, int minInterval) { ZemvoConvo::processExpirations(currentTime, minInterval); });
    housekeeping.runLocalJob = [](QObject *object) {
        auto *context = qobject_cast<ZemvoRequestContext *>(object);
        if (context && context->localJob)
            context->executeJob();
    };
    housekeeping.reportDeviceSync = [](const QString &vGroupID, qint64 viewTime, qint64 readTime, int unread,
                                       const QString &label) {
        ZemvoRuntime::reportDeviceSync(vGroupID, viewTime, readTime, unread, label);
    };
    service->worker()->setHousekeeping(std::move(housekeeping));
}

EnvironmentMgr::Links ZemvoRuntime::environmentLinks()
{
    EnvironmentMgr::Links links;
    links.setServerKeys = &ZemvoCore::setServerKeys;
    links.isValidEmailAddress = &::isValidEmailAddress;
    ZemvoAccountLinks::fill(links);
    return links;
}

} // namespace ZemvoCore
