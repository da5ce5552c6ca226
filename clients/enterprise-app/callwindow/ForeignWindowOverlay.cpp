/*
 * Places a see-through border window around another program's window. Setting the id always ends
 * in updatePosition, which reads that window's frame, hides the border if there is none, and
 * otherwise resizes, shows and restacks it.
 */
#include "ForeignWindowOverlay.h"

#include "NativeWindows.h"

#include <QGuiApplication>
#include <QScreen>

ForeignWindowOverlay::ForeignWindowOverlay(QWindow *parent) : QQuickWindow(parent)
{
    setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
             NativeWindows::overlayFlags());
    setOpacity(0.8);
    resize(1, 1);
    if (QScreen *primary = QGuiApplication::primaryScreen())
        setScreen(primary);
    setPosition(0, 0);
}

void ForeignWindowOverlay::setForeignWindowId(qulonglong id)
{
    // Asking for the id makes Qt create the native window before it is placed and stacked.
    winId();
    if (id != m_foreignWindowId) {
        m_foreignWindowId = id;
        emit foreignWindowIdChanged();
    }
    updatePosition();
}

void ForeignWindowOverlay::updatePosition()
{
    QRect frame;
    if (!NativeWindows::visibleFrame(m_foreignWindowId, &frame)) {
        hide();
        return;
    }
    // The desktop counts native pixels, the window logical ones.
    const qreal ratio = devicePixelRatio() > 0 ? devicePixelRatio() : 1.0;
    // With ratio 2, an 800x600 frame at (100, 100) grows to 812x612 at (94, 94), then becomes
    // 406x306 at (47, 47).
    const QRect around = frame.adjusted(-kMargin, -kMargin, kMargin, kMargin);
    setGeometry(QRect(QPoint(qRound(around.x() / ratio), qRound(around.y() / ratio)),
                      QSize(qRound(around.width() / ratio), qRound(around.height() / ratio))));
    NativeWindows::keepFrameOnly(this, qMax(1, qRound(kMargin / ratio)));
    show();
    NativeWindows::stackBelow(this, m_foreignWindowId);
}
