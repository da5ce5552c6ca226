#include "ZemvoEnvironmentAccount.h"

#include "ZemvoAccount.h"
#include "ZemvoDBNames.h"
#include "ZemvoSession.h"

namespace ZemvoCore {

namespace {

namespace Col = ZemvoDBNames::Account;

// The account's member for a value EnvironmentMgr keeps; null for others.
QByteArray *memberOf(ZemvoAccount &account, const QString &column)
{
    if (column == Col::envJson)
        return &account.envJson;
    if (column == Col::complianceBotName)
        return &account.complianceBotName;
    if (column == Col::complianceBotUname)
        return &account.complianceBotUname;
    if (column == Col::complianceBotKey)
        return &account.complianceBotKey;
    return nullptr;
}

// The session is held while its account is used.
ZemvoAccount *signedInAccount(ZemvoSession::Ptr &session)
{
    session = ZemvoSession::activeSession();
    return session ? session->account() : nullptr;
}

} // namespace

bool ZemvoEnvironmentAccount::isSignedIn() const
{
    return bool(ZemvoSession::activeSession());
}

QByteArray ZemvoEnvironmentAccount::accountValue(const QString &column) const
{
    ZemvoSession::Ptr session;
    ZemvoAccount *account = signedInAccount(session);
    QByteArray *member = account ? memberOf(*account, column) : nullptr;
    return member ? *member : QByteArray();
}

void ZemvoEnvironmentAccount::setAccountValue(const QString &column, const QByteArray &value)
{
    ZemvoSession::Ptr session;
    ZemvoAccount *account = signedInAccount(session);
    QByteArray *member = account ? memberOf(*account, column) : nullptr;
    if (!member || *member == value)
        return;
    *member = value;
    account->setModified(true);
}

bool ZemvoEnvironmentAccount::saveAccount()
{
    ZemvoSession::Ptr session;
    ZemvoAccount *account = signedInAccount(session);
    if (!account)
        return false;
    account->Save();
    return !account->lastSaveFailed();
}

bool ZemvoEnvironmentAccount::setServerKeys(const QStringList &keys)
{
    return ZemvoCore::setServerKeys(keys);
}

QString ZemvoEnvironmentAccount::signedInSettings()
{
    ZemvoSession::Ptr session;
    ZemvoAccount *account = signedInAccount(session);
    return account ? QString::fromUtf8(account->envJson) : QString();
}

} // namespace ZemvoCore
