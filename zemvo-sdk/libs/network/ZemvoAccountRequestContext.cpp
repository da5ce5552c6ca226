/*
 * Builds the JSON body for requests that send a user record together with a device record, and
 * owns both records from construction on. A subclass can add its challenge through addChallenge,
 * which runs before the records are written.
 */
#include "ZemvoAccountRequestContext.h"

#include "ZemvoRegistrationContext.h"
#include "ZemvoRegistrationDevice.h"
#include "ZemvoRegistrationUser.h"

ZemvoAccountRequestContext::ZemvoAccountRequestContext(ZemvoRequestType type, ZemvoRegistrationContext *registration,
                                                       ZemvoRegistrationUser *user_, ZemvoRegistrationDevice *device_,
                                                       const QString &userName, const QString &endpointUrl)
    : ZemvoRegistrationRequestContext(type, registration, userName, endpointUrl)
    , user(user_)
    , device(device_)
{
}

ZemvoAccountRequestContext::~ZemvoAccountRequestContext()
{
    // deleteLater leaves the deletion to the event loop of the record's own thread.
    if (user)
        user->deleteLater();
    if (device)
        device->deleteLater();
}

bool ZemvoAccountRequestContext::fillRequestJson(QJsonObject &json)
{
    if (!registration || !user || !device)
        return false;
    json.insert(QStringLiteral("transactionID"), registration->contextText);
    addChallenge(json);
    // A failed user record stops the device record from being written. On false, json may already
    // be partly filled.
    return user->writeJson(json, QStringLiteral("user")) && device->writeJson(json, QStringLiteral("initialDevice"));
}
