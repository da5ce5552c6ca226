#include "WindowTestContext.h"

#include "Branding.h"
#include "DashboardData.h"
#include "Settings.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>

WindowTestContext::WindowTestContext() = default;
WindowTestContext::~WindowTestContext() = default;

void WindowTestContext::qmlEngineAvailable(QQmlEngine *engine)
{
    Q_INIT_RESOURCE(app);
    m_store = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    m_settings = std::make_unique<Settings>(m_store.get());
    m_branding = std::make_unique<Branding>();
    m_dashboard = std::make_unique<DashboardData>();
    engine->addImportPath(QStringLiteral(ZEMVO_WINDOW_QML_DIR "/widgets"));
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("branding"), m_branding.get());
    context->setContextProperty(QStringLiteral("zemvoSettings"), m_settings.get());
    context->setContextProperty(QStringLiteral("zemvoDashboardData"), m_dashboard.get());
    for (const char *name : {"convoActivator", "convoMessages", "convoModelMgr", "combinedConvoModel",
                             "sortedUnreadModel", "environmentMgr", "coachMark", "screenRM"})
        context->setContextProperty(QLatin1String(name), nullptr);
}
