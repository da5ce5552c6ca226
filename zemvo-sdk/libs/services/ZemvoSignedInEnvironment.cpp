#include "ZemvoSignedInEnvironment.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccount.h"
#include "ZemvoContactMan.h"
#include "ZemvoSession.h"

namespace ZemvoCore {

void ZemvoSignedInEnvironment::markContactsForBackup()
{
    if (ZemvoContactMan *manager = ZemvoContactMan::current())
        manager->setNeedsBackup();
}

void ZemvoSignedInEnvironment::clearContactsBackupMark()
{
    if (ZemvoContactMan *manager = ZemvoContactMan::current())
        manager->clearNeedsBackup();
}

QString ZemvoSignedInEnvironment::accountNetworkId() const
{
    const ZemvoSession::Ptr session = ZemvoSession::activeSession();
    if (!session)
        return QString();
    if (session->account() && !session->account()->networkId.isEmpty())
        return session->account()->networkId;
    return session->networkId();
}

QString ZemvoSignedInEnvironment::complianceBotName() const
{
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    return environment ? environment->complianceBotName() : QString();
}

int ZemvoSignedInEnvironment::accountBackupVersion() const
{
    ZemvoAccount *account = ZemvoContactMan::account();
    return account ? account->bVersion : -1;
}

} // namespace ZemvoCore
