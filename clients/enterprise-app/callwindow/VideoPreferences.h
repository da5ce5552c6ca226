#pragma once

#include <QObject>

// What the video classes read of the user's preferences. The object that
// holds the preferences (the QML-facing settings, or the front controller
// on its behalf) implements this interface and registers itself with
// setCurrent. While none is registered, or once it is destroyed, the video
// classes treat the preferences as absent: no software surface is set up and
// clearing a video window does nothing.
class VideoPreferences
{
public:
    virtual ~VideoPreferences() = default;

    // Render call video with the YUV scene-graph item instead of the
    // painted surface.
    virtual bool hardwareAcceleratedVideoCall() const = 0;
    // Paint video windows into a frame buffer object instead of an image.
    virtual bool fboVideoPaint() const = 0;

    // GUI thread. `holder` must implement this interface (Q_INTERFACES);
    // it is held through a guarded pointer. Pass nullptr to unregister.
    static void setCurrent(QObject *holder);
    // The registered preferences, or nullptr.
    static VideoPreferences *current();
    // True when preferences exist and ask for software rendering.
    static bool softwareRendering();
};

#define VideoPreferences_iid "com.zemvo.desktop.VideoPreferences/1.0"
Q_DECLARE_INTERFACE(VideoPreferences, VideoPreferences_iid)
