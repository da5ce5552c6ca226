#pragma once

#include <QQuickWindow>

// A border around another program's window while it is shared: a
// frameless window that takes neither focus nor input, kept directly below
// that window and `kMargin` pixels larger on every side, so the margin
// shows as the border. updatePosition follows the window.
class ForeignWindowOverlay : public QQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(qulonglong foreignWindowId READ foreignWindowId WRITE setForeignWindowId NOTIFY
                   foreignWindowIdChanged)

public:
    static constexpr int kMargin = 6;

    explicit ForeignWindowOverlay(QWindow *parent = nullptr);

    qulonglong foreignWindowId() const { return m_foreignWindowId; }
    void setForeignWindowId(qulonglong id);

public slots:
    // Around the window when it is there and shown; hidden otherwise.
    void updatePosition();

signals:
    void foreignWindowIdChanged();

private:
    qulonglong m_foreignWindowId = 0;
};
