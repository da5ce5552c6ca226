/*
 * Draws an overlay into a window's icon and restores the plain icon when the overlay goes. The
 * setters store their state and then call showIcon(), which builds the picture from the saved
 * plain icon each time, so overlays never pile up. An overlay set before there is a window is kept
 * and drawn once setWindow() supplies one.
 */
#include "QWinTaskbarButton.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kIconSize = 64;

// The window's icon with the overlay over its lower right quarter; the
// overlay alone when the window has none.
QIcon iconWithOverlay(const QIcon &base, const QIcon &overlay)
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (base.isNull()) {
        overlay.paint(&painter, pixmap.rect());
    } else {
        base.paint(&painter, pixmap.rect());
        overlay.paint(&painter, QRect(kIconSize / 2, kIconSize / 2, kIconSize / 2, kIconSize / 2));
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QWinTaskbarButton::QWinTaskbarButton(QObject *parent) : QObject(parent) {}

void QWinTaskbarButton::setWindow(QWindow *window)
{
    // The old window gets its plain icon back before m_window and m_windowIcon are overwritten.
    if (m_window)
        m_window->setIcon(m_windowIcon);
    m_window = window;
    m_windowIcon = window ? window->icon() : QIcon();
    if (m_windowIcon.isNull())
        m_windowIcon = QGuiApplication::windowIcon();
    showIcon();
}

void QWinTaskbarButton::setOverlayIcon(const QIcon &icon)
{
    // Worked out before m_overlay changes; swapping one overlay for another does not alert again.
    const bool appears = m_overlay.isNull() && !icon.isNull();
    m_overlay = icon;
    showIcon();
    if (appears && m_window && !m_window->isActive())
        m_window->alert(0); // until the user comes to the window
}

void QWinTaskbarButton::clearOverlayIcon()
{
    setOverlayIcon(QIcon());
}

void QWinTaskbarButton::showIcon()
{
    if (!m_window)
        return;
    m_window->setIcon(m_overlay.isNull() ? m_windowIcon : iconWithOverlay(m_windowIcon, m_overlay));
}
