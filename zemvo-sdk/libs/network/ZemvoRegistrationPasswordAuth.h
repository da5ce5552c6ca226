#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

// The password part of a new account: the server's authenticator of the
// password and the recovery data sealed under it. Never logged.
class ZemvoRegistrationPasswordAuth : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ZemvoRegistrationPasswordAuth() override;

    bool writeJson(QJsonObject &json, const QString &key) const;

    QByteArray passAuthenticator;
    QByteArray passwordKeyRecoveryData;
};
