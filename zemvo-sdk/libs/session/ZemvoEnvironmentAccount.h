#pragma once

#include "EnvironmentAccount.h"

namespace ZemvoCore {

// What EnvironmentMgr reaches of the signed-in account: whether one is
// signed in, the account values it keeps (its user settings "envJson" and
// the compliance bot) and saving the row; and the server's registration
// keys, set in the core library. Also the signed-in account's user settings
// that every opening of the store hands back.
class ZemvoEnvironmentAccount : public EnvironmentAccount
{
public:
    bool isSignedIn() const override;
    QByteArray accountValue(const QString &column) const override;
    void setAccountValue(const QString &column, const QByteArray &value) override;
    bool saveAccount() override;
    bool setServerKeys(const QStringList &keys) override;

    // The signed-in account's envJson as text; empty when nobody is signed in.
    static QString signedInSettings();
};

} // namespace ZemvoCore
