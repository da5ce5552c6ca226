#pragma once

#include <QByteArray>
#include <QString>

// The tunnel configuration holds the tunnel's private key and service
// token. In the "servers" store it is kept sealed (AES-256-GCM) under a key
// derived from the device secret, which lives outside the data directory,
// so the settings file alone never gives the key away.
class ZemvoRuziConfigSeal
{
public:
    // The stored form; empty when there is no device secret to seal with.
    static QString seal(const QByteArray &configuration);
    // The configuration, or empty when the stored text does not open here
    // (another device secret, a changed byte). A plain configuration as
    // older versions stored it is taken as it is.
    static QByteArray open(const QString &stored);
    static bool isSealed(const QString &stored);
};
