/*
 * Gives the QML engine of a Qt Quick test the root-context names that the window's screens look
 * up. The context object owns the C++ objects behind them, while the engine owns the QML fake.
 */
#include "WindowTestContext.h"

#include "Branding.h"
#include "DashboardData.h"
#include "Settings.h"

#include "EnvironmentMgr.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>

// Defined here because the unique_ptr members need complete types, which the header only forward
// declares.
WindowTestContext::WindowTestContext() = default;
WindowTestContext::~WindowTestContext() = default;

void WindowTestContext::qmlEngineAvailable(QQmlEngine *engine)
{
    Q_INIT_RESOURCE(app);
    // Members are destroyed in reverse order, so the settings go before their store, and the store
    // before its temporary directory.
    m_store = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    m_settings = std::make_unique<Settings>(m_store.get());
    m_branding = std::make_unique<Branding>();
    m_dashboard = std::make_unique<DashboardData>();
    engine->addImportPath(QStringLiteral(ZEMVO_WINDOW_QML_DIR "/widgets"));
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("branding"), m_branding.get());
    context->setContextProperty(QStringLiteral("zemvoSettings"), m_settings.get());
    context->setContextProperty(QStringLiteral("zemvoDashboardData"), m_dashboard.get());
    m_environment = std::make_unique<EnvironmentMgr>(EnvironmentMgr::Enterprise, false);
    context->setContextProperty(QStringLiteral("environmentMgr"), m_environment.get());
    QQmlComponent activator(engine, QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_SOURCE_DIR "/fakes/FakeConvoActivator.qml")));
    QObject *fakeActivator = activator.create();
    // create() returns null on failure, which leaves convoActivator null; otherwise the caller
    // must give the object an owner.
    if (fakeActivator)
        fakeActivator->setParent(engine);
    context->setContextProperty(QStringLiteral("convoActivator"), fakeActivator);
    // A null property reads as null in QML, whereas an unknown name raises a ReferenceError.
    for (const char *name : {"convoMessages", "convoModelMgr", "combinedConvoModel", "sortedUnreadModel", "coachMark",
                             "screenRM", "emj", "analyticsManager"})
        context->setContextProperty(QLatin1String(name), nullptr);
}
