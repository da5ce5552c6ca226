/*
 * Installs itself as an event filter on its window while visible and removes the filter when
 * hidden. A press outside both the item and its controller hides it; mouse moves and leaving the
 * window update containsMouse when hover events are on. The property setters signal only real
 * changes.
 */
#include "TransientItem.h"

#include <QMouseEvent>
#include <QQuickWindow>

TransientItem::TransientItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    connect(this, &QQuickItem::visibleChanged, this, &TransientItem::onVisibleChanged);
}

void TransientItem::setController(QQuickItem *controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    emit controllerChanged(controller);
}

void TransientItem::setForceOpen(bool forceOpen)
{
    if (m_forceOpen == forceOpen)
        return;
    m_forceOpen = forceOpen;
    emit forceOpenChanged();
}

void TransientItem::setHoverEvents(bool hoverEvents)
{
    if (m_hoverEvents == hoverEvents)
        return;
    m_hoverEvents = hoverEvents;
    emit hoverEventsChanged();
}

void TransientItem::setContainsMouse(bool containsMouse)
{
    if (m_containsMouse == containsMouse)
        return;
    m_containsMouse = containsMouse;
    emit containsMouseChanged();
}

void TransientItem::onVisibleChanged()
{
    if (!window())
        return;
    if (isVisible())
        window()->installEventFilter(this);
    else
        window()->removeEventFilter(this);
}

bool TransientItem::hits(const QQuickItem *item, const QPointF &scenePosition)
{
    // contains() expects the item's own coordinates, hence the mapping. A null item is never hit.
    return item && item->contains(item->mapFromScene(scenePosition));
}

bool TransientItem::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    if (!isVisible())
        return false;
    if (event->type() == QEvent::MouseButtonPress && !m_forceOpen) {
        const QPointF position = static_cast<QMouseEvent *>(event)->windowPos();
        // A press on the controller is left to it: hiding here first would make a controller that
        // toggles the item open it again.
        if (!hits(this, position) && !hits(m_controller, position))
            setVisible(false);
    }
    // Visibility is tested again because the press above may just have hidden the item.
    if (!m_hoverEvents || !isVisible() || !m_controller)
        return false;
    if (event->type() == QEvent::MouseMove) {
        const QPointF position = static_cast<QMouseEvent *>(event)->windowPos();
        // The point must lie in both items; over this one alone, the value is false.
        setContainsMouse(hits(this, position) && hits(m_controller, position));
    } else if (event->type() == QEvent::Leave) {
        setContainsMouse(false);
    }
    return false;
}
