#pragma once

#include <QObject>
#include <QTemporaryDir>

#include <memory>

class Branding;
class DashboardData;
class EnvironmentMgr;
class QQmlEngine;
class QSettings;
class Settings;

// The root-context objects the window's screens read, for their QML tests:
// the real theme, preferences over a private INI file and a dashboard;
// an open conversation stands in for the active conversation controller
// (qml/fakes/FakeConvoActivator.qml); the other conversation objects are
// null.
class WindowTestContext : public QObject
{
    Q_OBJECT
public:
    WindowTestContext();
    ~WindowTestContext() override;

public slots:
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_store;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<Branding> m_branding;
    std::unique_ptr<DashboardData> m_dashboard;
    std::unique_ptr<EnvironmentMgr> m_environment;
};
