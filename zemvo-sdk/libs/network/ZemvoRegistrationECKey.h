#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

class KeyPairRecord;

// The signed key a new device offers for its first incoming messages: its
// identifier, public key and the device key's signature over it. Only
// public values.
class ZemvoRegistrationECKey : public QObject
{
    Q_OBJECT
public:
    explicit ZemvoRegistrationECKey(const KeyPairRecord *fallbackKey, QObject *parent = nullptr);

    bool isEmpty() const { return publicKey.isEmpty(); }
    bool writeJson(QJsonObject &json, const QString &key) const;

    int identifier = 0;
    QByteArray publicKey;
    QByteArray signature;
};
