#pragma once

#include <QObject>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class Branding;
class EnvironmentMgr;
class QQmlEngine;
class Settings;
class ZemvoSettings;

// The root-context objects of the QML tests, made once for the run over a
// private data directory, and "testFiles", which reads the raw INI files
// so a test sees the exact keys QML's writes land on.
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
    QTemporaryDir m_dir;
    std::unique_ptr<EnvironmentMgr> m_environment;
    std::unique_ptr<ZemvoSettings> m_store;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<Branding> m_branding;
};
