/*
 * Takes over the backup by move and reads the contact version from it.
 */
#include "DeviceProvisioningData.h"

#include <utility>

DeviceProvisioningData::DeviceProvisioningData(DeviceBackup backup)
    : m_backup(std::move(backup))
{
}

int DeviceProvisioningData::contactBackupVersion() const
{
    return int(m_backup.contactbackup().version());
}
