#include "ProductIdentity.h"

#include <QSysInfo>

namespace {
constexpr int kMajor = 5;
constexpr int kMinor = 98;
constexpr int kPatch = 4;
constexpr int kBuild = 1;
} // namespace

QString productName() { return QStringLiteral("ZemvoEnterprise"); }
QString organisationName() { return QStringLiteral("Zemvo, LLC"); }
QString platformName() { return QStringLiteral("Windows"); }

QString runningSystemName()
{
    return QSysInfo::prettyProductName() + QStringLiteral(", ") + QSysInfo::currentCpuArchitecture();
}

QString versionString(bool withPrefix)
{
    const QString version = QStringLiteral("%1.%2.%3").arg(kMajor).arg(kMinor).arg(kPatch);
    return withPrefix ? QLatin1Char('v') + version : version;
}

QString buildString(bool withWord)
{
    if (withWord)
        return QStringLiteral("build %1").arg(kBuild);
    return QStringLiteral("%1").arg(kBuild, 3, 10, QLatin1Char('0'));
}

QString machineVersion()
{
    return QStringLiteral("%1 %2").arg(versionString(false), buildString(false));
}

void versionNumbers(int &major, int &minor, int &patch, int &build)
{
    major = kMajor;
    minor = kMinor;
    patch = kPatch;
    build = kBuild;
}

int versionNumber() { return kMajor * 1000000 + kMinor * 10000 + kPatch * 100 + kBuild; }
int startupKind() { return 1; }

int vgroupIdType(const QString &vGroupID)
{
    if (vGroupID.startsWith(QLatin1Char('S')))
        return 1;
    if (vGroupID.startsWith(QLatin1Char('G')))
        return 2;
    return 0;
}
