#pragma once

#include "VideoPreferences.h"

#include <QObject>
#include <QPointer>

class Settings;

// The user's video preferences as the call window's video classes read
// them, taken from the QML-facing settings. The front controller makes one
// and registers it; it reads the settings at each call, so a changed
// preference applies to the next tile made.
class SettingsVideoPreferences : public QObject, public VideoPreferences
{
    Q_OBJECT
    Q_INTERFACES(VideoPreferences)
public:
    explicit SettingsVideoPreferences(Settings *settings, QObject *parent = nullptr);
    ~SettingsVideoPreferences() override;

    bool hardwareAcceleratedVideoCall() const override;
    bool fboVideoPaint() const override;

private:
    QPointer<Settings> m_settings;
};
