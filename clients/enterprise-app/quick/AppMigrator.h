#pragma once

#include <QObject>
#include <QPointer>

#include "Settings.h"

// Brings the stored preferences up to this build once at start: today it
// records the product version, so that a later build can tell what it
// upgrades from.
class AppMigrator : public QObject
{
    Q_OBJECT
public:
    // 5.98.4 build 1, as major * 1000000 + minor * 10000 + patch * 100 + build.
    static constexpr int kCurrentProductVersion = 5980401;

    explicit AppMigrator(Settings *settings, QObject *parent = nullptr);

    // Nothing once the preferences are gone.
    void migrate(int productVersion = kCurrentProductVersion);

private:
    QPointer<Settings> m_settings;
};
