#pragma once

#include "FloatingWindow.h"

#include <QPoint>

// The bar at the top of the shared screen while the user shares: the
// microphone and the share button of the call. It places itself centred
// at the top of a screen, follows the screen's density and is dragged
// sideways by the grip at its left end (never off its screen, always at
// its top).
class ScreenshareFloatingControls : public FloatingWindow
{
    Q_OBJECT
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(int handleWidth READ handleWidth WRITE setHandleWidth NOTIFY handleWidthChanged)
    Q_PROPERTY(int offsetY READ offsetY WRITE setOffsetY NOTIFY offsetYChanged)
    Q_PROPERTY(double scaling READ scaling NOTIFY scalingChanged)

public:
    explicit ScreenshareFloatingControls(QWindow *parent = nullptr);

    bool dragging() const { return m_dragging; }
    int handleWidth() const { return m_handleWidth; }
    void setHandleWidth(int width);
    int offsetY() const { return m_offsetY; }
    void setOffsetY(int offset);
    double scaling() const { return m_scaling; }
    // Centred at the top of the application's screen of that index (the
    // shared one, or 0 for a shared window).
    Q_INVOKABLE void moveToScreen(int screenIndex);

signals:
    void draggingChanged();
    void handleWidthChanged();
    void offsetYChanged();
    void scalingChanged();
    void currentScreenChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setDragging(bool dragging);
    void dragTo(int globalX);

    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    int m_handleWidth = 0;
    int m_offsetY = 0;
    double m_scaling = 0;
};
