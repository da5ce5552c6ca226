#include "ProductIdentity.h"

namespace {
constexpr int versionMajor = 5;
constexpr int versionMinor = 98;
constexpr int versionPatch = 4;
constexpr int versionBuild = 1;
} // namespace

QString productName()
{
    return QStringLiteral("ZemvoEnterprise");
}

QString organisationName()
{
    return QStringLiteral("Zemvo, LLC");
}

QString platformName()
{
    return QStringLiteral("Windows");
}

QString versionString(bool withPrefix)
{
    const QString version = QStringLiteral("%1.%2.%3").arg(versionMajor).arg(versionMinor).arg(versionPatch);
    return withPrefix ? QLatin1Char('v') + version : version;
}

QString buildString(bool withWord)
{
    return withWord ? QStringLiteral("build %1").arg(versionBuild) : QStringLiteral("%1").arg(versionBuild, 3, 10, QLatin1Char('0'));
}
