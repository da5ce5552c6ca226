#pragma once

#include "ZemvoRequestContext.h"

// The existing device's hand-over to a device being added: the root-keys
// envelope ("devicePayload") and, when a backup goes along, the backup
// envelope ("messagePayload"), both serialised DeviceToDevice messages the
// server relays to the new device unread. The reply is a bare status.
class ZemvoPushNewDeviceContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoPushNewDeviceContext(const QByteArray &devicePayload, const QByteArray &messagePayload);

    bool fillRequestJson(QJsonObject &json) override;
    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QByteArray devicePayload;
    QByteArray messagePayload;

signals:
    void signalRequestCompleted(ZemvoPushNewDeviceContext *context);
};
