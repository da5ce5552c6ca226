#pragma once

#include "ZemvoRegistrationRequestContext.h"

class ZemvoRegistrationDevice;

// This installation becomes a device of an existing account whose keys an
// existing device handed over in the provisioning transaction the
// registration names ("/addDevice.php").
class ZemvoAddDeviceContext : public ZemvoRegistrationRequestContext
{
    Q_OBJECT
public:
    // Takes the device record.
    ZemvoAddDeviceContext(ZemvoRegistrationContext *registration, ZemvoRegistrationDevice *device,
                          const QString &userName, qint64 transactionId);
    ~ZemvoAddDeviceContext() override;

    bool fillRequestJson(QJsonObject &json) override;
    void dbDownloadStarted(bool started) override { emit signalDbDownloadStarted(started); }

    ZemvoRegistrationDevice *device = nullptr;
    qint64 transactionId = 0;

signals:
    void signalDbDownloadStarted(bool started);
    void signalRequestCompleted(ZemvoAddDeviceContext *context);

protected:
    QString localFailureText() const override;
    void emitCompleted() override { emit signalRequestCompleted(this); }
};
