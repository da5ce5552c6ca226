#pragma once

#include <QObject>
#include <QTemporaryDir>

#include <memory>

class Branding;
class DashboardData;
class QQmlEngine;
class QSettings;
class Settings;

// The root-context objects the window's screens read, for their QML tests:
// the real theme, preferences over a private INI file and a dashboard;
// the conversation objects are null, as before a sign-in.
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
};
