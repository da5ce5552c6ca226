#pragma once

// Reads the network's documents into values: the on-premises bootstrap
// document, the server's user settings and the network configuration
// store. Functions of what they are given; EnvironmentMgr stores the values
// under its lock and announces them.

#include "EnvironmentNetworkValues.h"

#include <QJsonDocument>
#include <QJsonObject>

class QSettings;

class EnvironmentNetworkParser
{
public:
    static EnvironmentBootstrapDocument bootstrapFrom(const QJsonObject &document);
    static EnvironmentUserSettings userSettingsFrom(const QJsonObject &settings);
    static EnvironmentNetworkStore networkStoreFrom(const QSettings &store);

    // The URL without a trailing API version path ("/117/src"); *versioned
    // says whether it had one.
    static QString unversionedBaseUrl(const QString &url, bool *versioned);
    // The key as a PEM public key (kept as it is when it already is one).
    static QString wrapPublicKey(const QString &key);

private:
    static EnvironmentOpenAccess openAccessFrom(const QJsonObject &object);
    static EnvironmentCallSettings callSettingsFrom(const QJsonObject &calling);
    static EnvironmentShredderOptions shredderFrom(const QJsonObject &settings);
};
