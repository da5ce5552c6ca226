#pragma once

#include <QRect>
#include <QtGlobal>

class QWindow;

// What the call's share borders ask of the desktop about windows: another
// program's window by its native handle, and placing our own overlay
// windows over a desktop without a compositor. GUI thread only.
class NativeWindows
{
public:
    // The frame of the top-level window `id` in native pixels of the
    // desktop, when it exists and is shown; false otherwise.
    static bool visibleFrame(quint64 id, QRect *frame);
    // Puts `own` (a shown top-level window) directly below the top-level
    // window `target` in the stacking order; false when either is gone.
    static bool stackBelow(QWindow *own, quint64 target);
    // Cuts `window` down to a frame `width` logical pixels wide along its
    // edges: the inside is no part of the window, so what lies under it
    // shows without a compositor and without an alpha channel.
    static void keepFrameOnly(QWindow *window, int width);
    // Flags that make an overlay stay over (or, once stacked, under) other
    // windows on this desktop, even with no window manager to ask.
    static Qt::WindowFlags overlayFlags();
};
