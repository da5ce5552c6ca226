#pragma once

#include <QQuickItem>

// A pop-up or menu that hides itself when the user presses outside it (and
// outside its controller, the item that opened it), and reports whether the
// mouse is over it. While visible it watches its window's events without
// consuming any.
class TransientItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool forceOpen READ forceOpen WRITE setForceOpen NOTIFY forceOpenChanged)
    Q_PROPERTY(bool hoverEvents READ hoverEvents WRITE setHoverEvents NOTIFY hoverEventsChanged)
    Q_PROPERTY(bool containsMouse READ containsMouse NOTIFY containsMouseChanged)
public:
    explicit TransientItem(QQuickItem *parent = nullptr);

    QQuickItem *controller() const { return m_controller; }
    void setController(QQuickItem *controller);
    bool forceOpen() const { return m_forceOpen; }
    void setForceOpen(bool forceOpen);
    bool hoverEvents() const { return m_hoverEvents; }
    void setHoverEvents(bool hoverEvents);
    bool containsMouse() const { return m_containsMouse; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void controllerChanged(QQuickItem *c);
    void forceOpenChanged();
    void hoverEventsChanged();
    void containsMouseChanged();

public slots:
    void onVisibleChanged();

private:
    static bool hits(const QQuickItem *item, const QPointF &scenePosition);
    void setContainsMouse(bool containsMouse);

    QQuickItem *m_controller = nullptr;
    bool m_forceOpen = false;
    bool m_hoverEvents = false;
    bool m_containsMouse = false;
};
