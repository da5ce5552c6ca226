#include "ZemvoPlatformTexts.h"

#include <QMutex>

namespace {
QMutex g_mutex;
QString g_platformName;
QString g_versionText;
}

void ZemvoPlatformTexts::set(const QString &platformName, const QString &versionText)
{
    QMutexLocker locker(&g_mutex);
    g_platformName = platformName;
    g_versionText = versionText;
}

QString ZemvoPlatformTexts::platformName()
{
    QMutexLocker locker(&g_mutex);
    return g_platformName;
}

QString ZemvoPlatformTexts::versionText()
{
    QMutexLocker locker(&g_mutex);
    return g_versionText;
}
