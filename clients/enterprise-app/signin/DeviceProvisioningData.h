#pragma once

#include "DeviceBackup.pb.h"
#include "DeviceTransferStats.h"

// What a new device was handed by another device of the account before its
// first sign-in: the device backup its store is filled from, with the
// report of that restore. The sign-in that applies it lets it go. GUI
// thread only; the store load reads and fills it on the database thread
// while the sign-in waits for it.
class DeviceProvisioningData
{
public:
    explicit DeviceProvisioningData(DeviceBackup backup);

    DeviceBackup *backup() { return &m_backup; }
    DeviceTransferStats *restoreStats() { return &m_stats; }
    // The version of the contact backup that came with it.
    int contactBackupVersion() const;

private:
    DeviceBackup m_backup;
    DeviceTransferStats m_stats;
};
