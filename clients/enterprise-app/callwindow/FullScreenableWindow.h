#pragma once

#include <QMutex>
#include <QQuickWindow>

// The call window's base: a Qt Quick window that offers the desktop's
// full-screen button and says whether it is really full screen (the close
// logic leaves full screen first when it is).
class FullScreenableWindow : public QQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(bool actuallyFullScreen READ actuallyFullScreen NOTIFY actuallyFullScreenChanged)

public:
    explicit FullScreenableWindow(QWindow *parent = nullptr);

    bool actuallyFullScreen() const;

signals:
    void actuallyFullScreenChanged();

private:
    mutable QMutex m_mutex;
    bool m_actuallyFullScreen = false;
};
