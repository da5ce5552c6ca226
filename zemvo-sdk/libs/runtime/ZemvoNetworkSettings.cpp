#include "ZemvoNetworkSettings.h"

#include "ZemvoSettingsLocation.h"

ZemvoNetworkSettings::ZemvoNetworkSettings(const QString &name, const QString &dataDirectory, QObject *parent)
    : QSettings(ZemvoSettingsLocation::fileName(name, dataDirectory), ZemvoSettingsLocation::format(dataDirectory),
                parent)
{
}
