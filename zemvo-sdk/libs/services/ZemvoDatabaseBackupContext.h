#pragma once

#include "DeviceTransferStats.h"
#include "ZemvoRequestContext.h"

#include <memory>

class DeviceLinkKeys;
class DeviceToDevice;

// The device backup for a device being added: the contacts, the
// conversations and every message they keep, in one DeviceBackup,
// compressed and encrypted by the link keys for the new device, left in a
// messageBackup envelope. A local job of the database worker; it completes
// once, and leaves the envelope empty when any step failed.
class ZemvoDatabaseBackupContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    // keys: not owned, used only while the job runs (after pushRootKeys).
    ZemvoDatabaseBackupContext(bool includeMessages, DeviceLinkKeys *keys, const QByteArray &newDevicePublicKey,
                               int requestId);
    ~ZemvoDatabaseBackupContext() override;

    bool checkPreconditions() override { return true; }
    ZemvoHttpRequest *makeRequest() override { return nullptr; }
    void processResponse() override {}
    bool processError() override;
    bool executeJob() override;

    bool includeMessages;
    DeviceLinkKeys *linkKeys;
    QByteArray newDevicePublicKey;
    std::unique_ptr<DeviceToDevice> transfer;
    DeviceTransferStats stats;

signals:
    void signalRequestCompleted(ZemvoDatabaseBackupContext *context);

private:
    bool failWith(const QString &text, bool withError);
};
