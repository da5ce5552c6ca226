#pragma once

#include <QQuickWindow>

// The base of the small windows that float above everything during a
// call: no title bar or frame, always on top.
class FloatingWindow : public QQuickWindow
{
    Q_OBJECT

public:
    explicit FloatingWindow(QWindow *parent = nullptr);
    ~FloatingWindow() override;
};
