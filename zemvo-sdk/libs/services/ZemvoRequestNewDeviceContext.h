#pragma once

#include "DeviceLinkKeys.h"
#include "DeviceTransferReceiver.h"
#include "DeviceTransferStats.h"
#include "ZemvoSocketRequestContext.h"

// The new device's side of a device link: a web-socket session on the
// server's "/push-device" that names the user and the provisioning
// transaction and waits for the hand-over an existing device of the user
// pushes. The first frame carries the root keys; when it says more
// follows, the second carries the device backup. The session ends after
// the last frame or the first error, and completes once.
class ZemvoRequestNewDeviceContext : public ZemvoSocketRequestContext
{
    Q_OBJECT
public:
    // linkKeys: not owned; the flow keeps it until the completion.
    ZemvoRequestNewDeviceContext(const QString &username, qint64 transactionId, const QString &clientVersion,
                                 DeviceLinkKeys *linkKeys);

    void buildSocketRequest() override;
    void addSessionHeaders() override;
    bool isRequestConfigured() override;
    void processResponse() override;
    bool processError() override;

    QString userHash;
    qint64 transactionId = 0;
    DeviceLinkKeys *linkKeys = nullptr;
    DeviceTransferStats stats;
    // Null until a root-keys frame opened.
    DeviceLinkKeys::RootKeys rootKeys;
    bool backupReceived() const { return m_receiver.backupReceived(); }
    const DeviceBackup &backup() const { return m_receiver.backup(); }

signals:
    void signalDeviceSyncStarted();
    void signalRequestCompleted(ZemvoRequestNewDeviceContext *context);

public slots:
    void slotReceivedMsg(const QByteArray &message) override;

private:
    DeviceTransferReceiver m_receiver;
    bool m_syncAnnounced = false;
};
