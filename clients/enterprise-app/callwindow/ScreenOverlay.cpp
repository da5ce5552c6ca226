/*
 * Lays a translucent frame window over one chosen screen and moves it when the index changes. The
 * constructor covers the primary screen, and setScreenIndex places the window later. A change of
 * width or height calls NativeWindows::keepFrameOnly, so placing the window must also change its
 * size.
 */
#include "ScreenOverlay.h"

#include "CallWindowLog.h"
#include "NativeWindows.h"

#include <QGuiApplication>
#include <QScreen>

ScreenOverlay::ScreenOverlay(QWindow *parent) : QQuickWindow(parent)
{
    setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
             Qt::WindowDoesNotAcceptFocus | NativeWindows::overlayFlags());
    setOpacity(0.8);
    connect(this, &QWindow::widthChanged, this, [this] { NativeWindows::keepFrameOnly(this, kFrameWidth); });
    connect(this, &QWindow::heightChanged, this, [this] { NativeWindows::keepFrameOnly(this, kFrameWidth); });
    resize(1, 1);
    if (QScreen *primary = QGuiApplication::primaryScreen()) {
        setScreen(primary);
        setGeometry(primary->geometry());
    }
}

void ScreenOverlay::setScreenIndex(int index)
{
    winId();
    // The index is stored and announced even when no screen has it; only the placement below is
    // skipped. Setting the same index again still places the window anew.
    if (index != m_screenIndex) {
        m_screenIndex = index;
        qCInfo(lcCallWindow) << "ScreenOverlay index: " << index;
        emit screenIndexChanged();
    }
    logScreens();
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (m_screenIndex < 0 || m_screenIndex >= screens.size())
        return;
    QScreen *chosen = screens.at(m_screenIndex);
    // Passing through 1x1 makes the last resize a real size change even between two screens of
    // equal size, as the handlers that cut the frame run on size changes.
    resize(1, 1);
    setScreen(chosen);
    setPosition(chosen->geometry().topLeft());
    resize(chosen->geometry().size());
}

void ScreenOverlay::logScreens() const
{
    qCInfo(lcCallWindow) << "Found screens:";
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        const QScreen *screen = screens.at(i);
        qCInfo(lcCallWindow) << i << screen->name() << screen->model() << screen->manufacturer()
                             << screen->physicalSize();
    }
}
