#pragma once

#include <QQuickWindow>

// A border around a whole screen while it is shared: a frameless window
// over everything on that screen that takes neither focus nor input. Only
// its frame `frameWidth` wide is part of the window, so the screen stays
// visible and clickable inside it.
class ScreenOverlay : public QQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(int screenIndex READ screenIndex WRITE setScreenIndex NOTIFY screenIndexChanged)
    Q_PROPERTY(int frameWidth READ frameWidth CONSTANT)

public:
    static constexpr int kFrameWidth = 4;

    explicit ScreenOverlay(QWindow *parent = nullptr);

    int screenIndex() const { return m_screenIndex; }
    // Covers the screen at that index of the application's screens; an
    // index outside the list leaves the window where it is.
    void setScreenIndex(int index);
    int frameWidth() const { return kFrameWidth; }

signals:
    void screenIndexChanged();

private:
    void logScreens() const;

    int m_screenIndex = -1;
};
