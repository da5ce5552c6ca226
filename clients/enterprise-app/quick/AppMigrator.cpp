/*
 * Writes the product version through a guarded pointer, which reads null after the settings are
 * destroyed.
 */
#include "AppMigrator.h"

#include "Settings.h"

AppMigrator::AppMigrator(Settings *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

void AppMigrator::migrate(int productVersion)
{
    if (m_settings)
        m_settings->setProductVersion(productVersion);
}
