/*
 * Builds the body that adds this device to an existing account: the transaction id, the user hash
 * from the registration, and the device record. The context owns the device record and releases it
 * in the destructor.
 */
#include "ZemvoAddDeviceContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoDBObject.h"
#include "ZemvoRegistrationContext.h"
#include "ZemvoRegistrationDevice.h"

ZemvoAddDeviceContext::ZemvoAddDeviceContext(ZemvoRegistrationContext *registration, ZemvoRegistrationDevice *device_,
                                             const QString &userName, qint64 transaction)
    : ZemvoRegistrationRequestContext(ZemvoRequestType::RegAddDevice, registration, userName,
                                      ZemvoAppContext::addDeviceURL())
    , device(device_)
    , transactionId(transaction)
{
    qRegisterMetaType<ZemvoAddDeviceContext *>("ZemvoAddDeviceContext*");
}

ZemvoAddDeviceContext::~ZemvoAddDeviceContext()
{
    if (device)
        device->deleteLater();
}

bool ZemvoAddDeviceContext::fillRequestJson(QJsonObject &json)
{
    // Nothing is written to json unless both the registration and the device are there.
    if (!registration || !device)
        return false;
    // Sent as text because a JSON number read as a double loses digits above 2^53:
    // 9007199254740993 would become 9007199254740992.
    json.insert(QStringLiteral("transactionID"), QString::number(transactionId));
    json.insert(QStringLiteral("zemvoHash"), registration->userIdHashText);
    return device->writeJson(json, QStringLiteral("device"));
}

QString ZemvoAddDeviceContext::localFailureText() const
{
    return tr("Registration - Add Device error");
}
