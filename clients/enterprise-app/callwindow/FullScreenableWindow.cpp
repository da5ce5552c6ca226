/*
 * Adds the full-screen button hint and reads the full-screen flag under its mutex.
 */
#include "FullScreenableWindow.h"

#include <QMutexLocker>

FullScreenableWindow::FullScreenableWindow(QWindow *parent) : QQuickWindow(parent)
{
    setFlag(Qt::WindowFullscreenButtonHint, true);
}

bool FullScreenableWindow::actuallyFullScreen() const
{
    QMutexLocker lock(&m_mutex);
    return m_actuallyFullScreen;
}
