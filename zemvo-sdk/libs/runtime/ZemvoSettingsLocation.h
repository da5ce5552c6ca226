#pragma once

// Where a settings store lives: the INI file of its name in the data
// directory when a data location was given, otherwise the native store with
// the application name as organisation and the store's name as application.
// On Linux the native store is the INI file QSettings itself would choose.

#include <QSettings>
#include <QString>

class ZemvoSettingsLocation
{
public:
    static QString fileName(const QString &storeName, const QString &dataDirectory);
    static QSettings::Format format(const QString &dataDirectory);
};
