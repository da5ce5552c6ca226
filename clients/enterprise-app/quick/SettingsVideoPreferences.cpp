/*
 * Makes itself the current video preferences for its lifetime and answers from the settings, with
 * false once they are gone.
 */
#include "SettingsVideoPreferences.h"

#include "Settings.h"

SettingsVideoPreferences::SettingsVideoPreferences(Settings *settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    VideoPreferences::setCurrent(this);
}

SettingsVideoPreferences::~SettingsVideoPreferences()
{
    // Another instance may have registered since; its registration must stay.
    if (VideoPreferences::current() == this)
        VideoPreferences::setCurrent(nullptr);
}

bool SettingsVideoPreferences::hardwareAcceleratedVideoCall() const
{
    return m_settings && m_settings->property("hardwareAcceleratedVideoCall").toBool();
}

bool SettingsVideoPreferences::fboVideoPaint() const
{
    return m_settings && m_settings->fboVideoPaint();
}
