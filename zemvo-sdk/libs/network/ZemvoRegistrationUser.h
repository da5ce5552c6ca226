#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class ZemvoRegistrationContext;
class ZemvoRegistrationPasswordAuth;

// The account as the server learns it when it is created or reset: its
// user name and ID hash, the public root signing key, the product, and the
// root keys sealed under the recovery key (which the server never gets).
// Built from a registration whose keys exist.
class ZemvoRegistrationUser : public QObject
{
    Q_OBJECT
public:
    ZemvoRegistrationUser(const ZemvoRegistrationContext *registration, int product, QObject *parent = nullptr);

    // False, inserting nothing, without keys or when the password part
    // does not write.
    bool writeJson(QJsonObject &json, const QString &key) const;

    QString username;
    QString userHash;
    QByteArray publicSigningKey;
    int product = 0;
    QByteArray recoveryData;
    ZemvoRegistrationPasswordAuth *passwordAuth = nullptr; // owned, may be null
};
