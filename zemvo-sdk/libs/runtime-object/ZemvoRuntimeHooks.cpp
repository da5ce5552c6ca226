// Hooks through which the libraries below the runtime reach what they
// cannot link: the runtime owns both ends, so it installs each hook whose
// provider exists. A hook whose provider is not built stays unset, and the
// step that would use it does nothing.
#include "ZemvoRuntime.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccount.h"
#include "ZemvoAppClock.h"
#include "ZemvoContactMan.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoHooks.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoEnvironmentAccount.h"
#include "ZemvoGetUserStatusContext.h"
#include "ZemvoKeyPair.h"
#include "ZemvoProcessValues.h"
#include "ZemvoSession.h"
#include "ZemvoSignedInEnvironment.h"
#include "ZemvoSignedInServices.h"
#include "ZemvoUserStatusRefreshMgr.h"

namespace ZemvoCore {

namespace {
ZemvoSignedInEnvironment g_userEnvironment;
ZemvoEnvironmentAccount g_environmentAccount;
ZemvoSignedInServices g_loginServices;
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
    ZemvoDBAdapter::setSignedInSettingsSource(&ZemvoEnvironmentAccount::signedInSettings);
    installContactHooks();
}

// Each login owns a contact manager and a key update queue, and the key-pair
// factory's rotations go to the task service (the login services, installed
// until stop). The contact backups carry the application clock's time. The
// rows' contact changes reach the contact manager through the user
// environment, installed for the same time.
void ZemvoRuntime::installContactHooks()
{
    ZemvoLoginServices::install(&g_loginServices);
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

EnvironmentAccount *ZemvoRuntime::environmentAccount()
{
    return &g_environmentAccount;
}

} // namespace ZemvoCore
