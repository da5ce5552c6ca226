#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class ZemvoRegistrationContext;
class ZemvoRegistrationECKey;

// This installation as the server learns it when it becomes a device of an
// account: its identifiers, its public signing key with the root key's
// signature, its refresh key, and its label sealed so that only the
// account's devices read it. Built from a registration whose keys exist.
class ZemvoRegistrationDevice : public QObject
{
    Q_OBJECT
public:
    ZemvoRegistrationDevice(ZemvoRegistrationContext *registration, const QString &description,
                            QObject *parent = nullptr);

    // False, inserting nothing, when the registration has no keys.
    bool writeJson(QJsonObject &json, const QString &key) const;

    QString serverCommId;
    QString messageProtocolId;
    QString appId;
    QString publicSigningKey;
    QString signature;
    QString refreshKey;
    QString description;
    ZemvoRegistrationECKey *fallbackKey = nullptr; // owned, may be null

private:
    QPointer<ZemvoRegistrationContext> m_registration;
};
