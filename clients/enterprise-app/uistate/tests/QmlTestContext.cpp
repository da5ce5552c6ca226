#include "QmlTestContext.h"

#include "Branding.h"
#include "Settings.h"

#include "EnvironmentMgr.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoSettings.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>

QmlTestContext::QmlTestContext() = default;
QmlTestContext::~QmlTestContext() = default;

void QmlTestContext::qmlEngineAvailable(QQmlEngine *engine)
{
    const QString data = m_dir.path() + QStringLiteral("/data");
    setupDataDirectories(data);
    m_environment = std::make_unique<EnvironmentMgr>(EnvironmentMgr::Enterprise, false);
    m_store = std::make_unique<ZemvoSettings>(data);
    m_settings = std::make_unique<Settings>(m_store.get());
    m_branding = std::make_unique<Branding>();
    QQmlContext *root = engine->rootContext();
    root->setContextProperty(QStringLiteral("branding"), m_branding.get());
    root->setContextProperty(QStringLiteral("zemvoSettings"), m_settings.get());
    root->setContextProperty(QStringLiteral("testFiles"), this);
    root->setContextProperty(QStringLiteral("fixturesDir"),
                             qEnvironmentVariable("ZEMVO_SOURCE_DIR")
                                 + QStringLiteral("/clients/enterprise-app/uistate/tests/fixtures"));
}

QVariant QmlTestContext::preference(const QString &key) const
{
    return QSettings(getDataFilePath(QStringLiteral("preferences")), QSettings::IniFormat).value(key);
}

QVariant QmlTestContext::setting(const QString &key) const
{
    return QSettings(getDataFilePath(QStringLiteral("settings")), QSettings::IniFormat).value(key);
}
