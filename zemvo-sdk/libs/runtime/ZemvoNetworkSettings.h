#pragma once

// A network configuration store: "bootstrap" or "bootstrap.default". It holds
// the server address, the pinned certificate texts, the registration keys,
// the network token and the user-name mode (read and written by
// EnvironmentMgr and the ZemvoSettings accessors).

#include <QSettings>

class ZemvoNetworkSettings : public QSettings
{
    Q_OBJECT
public:
    // dataDirectory: the data directory when a data location was given (the
    // store is then the INI file named name in it); empty selects the native
    // store of the application name.
    ZemvoNetworkSettings(const QString &name, const QString &dataDirectory, QObject *parent = nullptr);
};
