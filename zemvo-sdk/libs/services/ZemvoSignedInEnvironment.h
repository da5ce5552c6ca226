#pragma once

#include "ZemvoUserEnvironment.h"

namespace ZemvoCore {

// The user environment of the running program: what the user and device
// rows reach of the signed-in login. Contact changes mark the contact list
// for backup through the login's contact manager; the network and backup
// version are the signed-in account's, the compliance bot the network
// configuration's. Without a signed-in
// login (or before its contact manager exists) each call does what the
// do-nothing environment does.
class ZemvoSignedInEnvironment : public ZemvoUserEnvironment
{
public:
    void markContactsForBackup() override;
    void clearContactsBackupMark() override;
    QString accountNetworkId() const override;
    QString complianceBotName() const override;
    int accountBackupVersion() const override;
};

} // namespace ZemvoCore
