/*
 * Keeps the registered holder in one guarded pointer and casts it to the interface on each
 * request, so a destroyed holder reads as nullptr.
 */
#include "VideoPreferences.h"

#include <QPointer>

namespace {
// A function-local static, built on first use.
QPointer<QObject> &holderRef()
{
    static QPointer<QObject> holder;
    return holder;
}
} // namespace

void VideoPreferences::setCurrent(QObject *holder)
{
    holderRef() = holder;
}

VideoPreferences *VideoPreferences::current()
{
    return qobject_cast<VideoPreferences *>(holderRef().data());
}

bool VideoPreferences::softwareRendering()
{
    const VideoPreferences *prefs = current();
    return prefs && !prefs->hardwareAcceleratedVideoCall();
}
