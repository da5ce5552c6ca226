#pragma once

#include <QObject>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class Branding;
class DashboardData;
class EnvironmentMgr;
class QQmlEngine;
class Settings;
class ZemvoSettings;

// The root-context objects of a Qt Quick Test run, made once for the run
// over a private data directory: the real theme, preferences, dashboard and
// environment, and "testFiles", which reads the raw INI files so a test
// sees the exact keys QML's writes land on.
//
// A test target configures the rest through compile definitions:
//   QML_TEST_IMPORT_DIR      an extra QML import path;
//   QUICK_TEST_SOURCE_DIR    its fakes/Fake<Name>.qml each become the
//                            context property <name> ("convoActivator");
//   QML_TEST_NULL_PROPERTIES comma-separated context properties that stay
//                            null, as they are before sign-in.
class QmlTestContext : public QObject
{
    Q_OBJECT
public:
    QmlTestContext();
    ~QmlTestContext() override;

    Q_INVOKABLE QVariant preference(const QString &key) const;
    Q_INVOKABLE QVariant setting(const QString &key) const;

public slots:
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    void publishFakes(QQmlEngine *engine);

    QTemporaryDir m_dir;
    std::unique_ptr<EnvironmentMgr> m_environment;
    std::unique_ptr<ZemvoSettings> m_store;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<Branding> m_branding;
    std::unique_ptr<DashboardData> m_dashboard;
};
