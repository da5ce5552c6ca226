/*
 * Registers users and signs them in by running one context per call through the task service. Both
 * registerUser() and signIn() first sign out, then switch the data directory and wait in
 * runOnce(), because the active session, the store and the directories belong to the whole
 * process. The constructor prepares the process-wide device secret and server key that these calls
 * build on.
 */
#include "RegisteredClients.h"

#include "NetworkTestServer.h"
#include "TaskServiceFixture.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoLoginContext.h"
#include "ZemvoRegisterUserContext.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <zemvocore/ZemvoCore.h>

namespace nettest {

RegisteredClients::RegisteredClients(NetworkTestServer &server, ZemvoTaskService &service)
    : m_server(server)
    , m_service(service)
{
    useLocalDeviceSecret(m_root.path() + "/secrets");
    // Applies to the current environment only, so the environment must exist before this object is
    // made.
    if (EnvironmentMgr *environment = EnvironmentMgr::instance())
        environment->setEmailAsUserIdMode(true);
    server.installServerKey();
}

RegisteredClients::~RegisteredClients()
{
    signOut();
    zemvoCryptoSetServerKeys(nullptr);
}

bool RegisteredClients::useInstallation(const QString &installation)
{
    return useDataDirectory(m_root.path() + "/" + installation);
}

bool RegisteredClients::registerUser(const QString &user, const QString &installation, bool newUser)
{
    signOut();
    if (!useInstallation(installation))
        return false;
    const ZemvoCore::RegistrationIdentity identity{user, QStringLiteral("UNUSED"), QString()};
    auto *context = new ZemvoRegisterUserContext(user, password, QString(), ZemvoAppContext::getDeviceIdentifier(),
                                                 QStringLiteral("Test desktop"), newUser, !newUser, false, false,
                                                 identity, false, 0, false, QString());
    // A completion alone is not success: the API status must be 0 and the result 1 as well.
    const bool ok = runOnce(m_service, *context, 60000) && context->apiStatus == 0 && context->result == 1;
    context->deleteLater();
    // Runs after a failed registration too, so no session or open store is left behind.
    signOut();
    return ok;
}

bool RegisteredClients::signIn(const QString &user, const QString &installation)
{
    signOut();
    if (!useInstallation(installation))
        return false;
    auto *login = new ZemvoLoginContext(user, password, QString(), 5980401);
    const bool ok = runOnce(m_service, *login, 60000) && login->apiStatus == 0 && login->result == 1
                    && ZemvoCore::ZemvoSession::activeSession();
    login->deleteLater();
    // As the client does at sign-in: every stored user is listed.
    if (ok)
        ZemvoCore::loadAllUsers(false);
    return ok;
}

void RegisteredClients::signOut()
{
    signOutAndCloseStore();
}

} // namespace nettest
