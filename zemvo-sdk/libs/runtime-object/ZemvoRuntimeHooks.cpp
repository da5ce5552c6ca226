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
#include "ZemvoDBAdapter.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoEnvironmentAccount.h"
#include "ZemvoFileMetadata.h"
#include "ZemvoKeyPair.h"
#include "ZemvoProcessValues.h"
#include "ZemvoSession.h"
#include "ZemvoRuntimeMessageEnvironment.h"
#include "ZemvoSignedInEnvironment.h"
#include "ZemvoSignedInServices.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

namespace ZemvoCore {

namespace {
ZemvoSignedInEnvironment g_userEnvironment;
ZemvoEnvironmentAccount g_environmentAccount;
ZemvoSignedInServices g_loginServices;
ZemvoRuntimeMessageEnvironment g_messageEnvironment;

// The name a file's metadata shows for a user of its uploader, saver and
// changer fields; empty for a user the store does not know.
QString fileUserDisplayName(const QString &serverIdHash)
{
    ZemvoUser *user = getUserWithServerIDHash(serverIdHash);
    return user ? user->getDisplayName(true) : QString();
}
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
    ZemvoMessageEnvironment::install(&g_messageEnvironment);
    installDerivedTexts();
    ZemvoDBAdapter::setSignedInSettingsSource(&ZemvoEnvironmentAccount::signedInSettings);
    ZemvoFileMetadata::setUserDisplayNameResolver(&fileUserDisplayName);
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

EnvironmentAccount *ZemvoRuntime::environmentAccount()
{
    return &g_environmentAccount;
}

} // namespace ZemvoCore
