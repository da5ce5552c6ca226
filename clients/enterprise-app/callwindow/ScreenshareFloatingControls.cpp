/*
 * Turns a press on the bar's left grip into a sideways drag, and centres the bar on a screen on
 * request. The window filters its own events: a press stores the position inside the window, moves
 * shift the window relative to it, and a release ends the drag. A drag needs a handle width above
 * 0, since presses at or right of that width do not start one.
 */
#include "ScreenshareFloatingControls.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace {
// The bar's width in logical pixels, which its centring assumes.
constexpr int kLogicalWidth = 104;
} // namespace

ScreenshareFloatingControls::ScreenshareFloatingControls(QWindow *parent) : FloatingWindow(parent)
{
    // Watching itself lets eventFilter see the mouse events before the window's own handlers do.
    installEventFilter(this);
}

void ScreenshareFloatingControls::setHandleWidth(int width)
{
    if (width == m_handleWidth)
        return;
    m_handleWidth = width;
    emit handleWidthChanged();
}

void ScreenshareFloatingControls::setOffsetY(int offset)
{
    if (offset == m_offsetY)
        return;
    m_offsetY = offset;
    setPosition(x(), offset);
    emit offsetYChanged();
}

void ScreenshareFloatingControls::setDragging(bool dragging)
{
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    emit draggingChanged();
}

// Only sideways, within the current screen, at its top.
void ScreenshareFloatingControls::dragTo(int globalX)
{
    const QRect area = screen() ? screen()->geometry() : QRect();
    const int left = area.left();
    // On a screen from x 1920, 1920 wide, a bar of 104 can go as far as 1920 + 1920 - 104 = 3736.
    // The max keeps the upper limit from falling below the lower one when the bar is wider than
    // the screen, which std::clamp does not allow.
    const int right = std::max(left, area.left() + area.width() - width());
    setPosition(std::clamp(globalX - m_pressPos.x(), left, right), area.top());
}

// Lets every event through.
bool ScreenshareFloatingControls::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        m_pressPos = static_cast<QMouseEvent *>(event)->localPos().toPoint();
        if (m_pressPos.x() < m_handleWidth) {
            m_pressed = true;
            setDragging(true);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_pressed && m_dragging)
            setDragging(false);
        m_pressed = false;
        break;
    case QEvent::MouseMove:
        if (m_pressed) {
            setDragging(true);
            dragTo(int(static_cast<QMouseEvent *>(event)->globalPos().x()));
        }
        break;
    default:
        break;
    }
    return FloatingWindow::eventFilter(watched, event);
}

void ScreenshareFloatingControls::moveToScreen(int screenIndex)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screenIndex >= 0 && screenIndex < screens.size()) {
        QScreen *target = screens.at(screenIndex);
        hide();
        setScreen(target);
        show();
        // Relative to 96 dots per inch: 144 gives 1.5. The stored value starts at 0, so the first
        // move to a screen announces its scaling.
        const double scaling = target->logicalDotsPerInchX() / 96.0;
        if (!qFuzzyCompare(scaling, m_scaling)) {
            m_scaling = scaling;
            emit scalingChanged();
        }
        const QRect area = target->geometry();
        // With scaling 1.5 half the bar is int(1.5 * 104 * 0.5) = 78 pixels, so on a screen 1920
        // wide starting at 0 it lands at 960 - 78 = 882.
        setPosition(area.left() + area.width() / 2 - int(m_scaling * kLogicalWidth * 0.5), area.top() + m_offsetY);
    }
    emit currentScreenChanged();
}
