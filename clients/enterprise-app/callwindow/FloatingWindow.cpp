/*
 * Sets its three flags one by one, keeping flags that are already set.
 */
#include "FloatingWindow.h"

FloatingWindow::FloatingWindow(QWindow *parent) : QQuickWindow(parent)
{
    setFlag(Qt::FramelessWindowHint, true);
    setFlag(Qt::CustomizeWindowHint, true);
    setFlag(Qt::WindowStaysOnTopHint, true);
}

FloatingWindow::~FloatingWindow() = default;
