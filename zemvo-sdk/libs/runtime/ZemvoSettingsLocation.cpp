#include "ZemvoSettingsLocation.h"

#include <QCoreApplication>
#include <QDir>

QString ZemvoSettingsLocation::fileName(const QString &storeName, const QString &dataDirectory)
{
    if (!dataDirectory.isEmpty())
        return QDir(dataDirectory).filePath(storeName);
    return QSettings(QCoreApplication::applicationName(), storeName).fileName();
}

QSettings::Format ZemvoSettingsLocation::format(const QString &dataDirectory)
{
    return dataDirectory.isEmpty() ? QSettings::NativeFormat : QSettings::IniFormat;
}
