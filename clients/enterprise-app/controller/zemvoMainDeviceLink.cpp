// This computer as a new device of an existing account: the link shows
// its code in the window, and once another device of the account handed
// over its keys (and history) the sign-in restores that history.
#include "zemvoMain.h"

#include "DeviceProvisioningData.h"
#include "NewDeviceLink.h"
#include "ProductIdentity.h"
#include "ZemvoSettings.h"

void zemvoMain::createNewDeviceLink()
{
    m_newDeviceLink = new NewDeviceLink(versionString(true), this);
    connect(m_newDeviceLink, &NewDeviceLink::signalLinked, this, &zemvoMain::slotDeviceLinked);
}

// Added: the first sign-in opens the store from the key cache the addition
// wrote and fills it from the handed-over backup.
void zemvoMain::slotDeviceLinked(const QString &user)
{
    DeviceBackup backup;
    if (m_newDeviceLink->takeBackup(&backup)) {
        ZemvoSettings::setDeviceRestoreInProgress(*m_userSettings);
        setPendingProvisioning(std::make_unique<DeviceProvisioningData>(std::move(backup)));
    }
    ZemvoSettings::setFirstLogin(*m_userSettings, true);
    announceNewDevice(false);
    slotLoginStart(user, QString(), QString(), QStringLiteral("deviceLink"));
}
