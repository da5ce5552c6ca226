#pragma once

// A window's taskbar button, as the Windows extras offer it, over what
// this desktop offers: the overlay is drawn into the lower right corner of
// the window's icon (the icon task bars and window switchers show), and a
// window that is not active asks for attention (its urgency hint) when an
// overlay appears. Clearing the overlay gives the window its icon back.
// GUI thread.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWindow>

class QWinTaskbarButton : public QObject
{
    Q_OBJECT
public:
    explicit QWinTaskbarButton(QObject *parent = nullptr);

    // The window the button stands for; its icon now is the one the
    // overlay is drawn on.
    void setWindow(QWindow *window);
    void setOverlayIcon(const QIcon &icon);
    void clearOverlayIcon();

private:
    void showIcon();

    QPointer<QWindow> m_window;
    QIcon m_windowIcon;
    QIcon m_overlay;
};
