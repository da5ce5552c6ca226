#include "NativeWindows.h"

#include <QRegion>
#include <QWindow>

#include <X11/Xlib.h>

namespace {

// One connection of our own for the queries; Qt's own speaks xcb.
Display *display()
{
    static Display *opened = XOpenDisplay(nullptr);
    return opened;
}

int ignoreError(Display *, XErrorEvent *)
{
    return 0;
}

// A handle that names no window (closed meanwhile) is an X error, which
// must not end the program: errors are swallowed while the guard lives.
class ErrorGuard
{
public:
    explicit ErrorGuard(Display *shown) : connection(shown), previous(XSetErrorHandler(ignoreError)) {}
    ~ErrorGuard()
    {
        XSync(connection, False);
        XSetErrorHandler(previous);
    }
    ErrorGuard(const ErrorGuard &) = delete;
    ErrorGuard &operator=(const ErrorGuard &) = delete;

private:
    Display *connection;
    int (*previous)(Display *, XErrorEvent *);
};

// The child of the root window that holds `window`: the window itself
// without a window manager, its frame with one. 0 when it is gone.
Window topLevel(Display *connection, Window window)
{
    Window current = window;
    for (int depth = 0; depth < 16; ++depth) {
        Window root = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(connection, current, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return current;
        current = parent;
    }
    return 0;
}

} // namespace

bool NativeWindows::visibleFrame(quint64 id, QRect *frame)
{
    Display *connection = display();
    if (!connection || id == 0)
        return false;
    ErrorGuard guard(connection);
    const Window outer = topLevel(connection, Window(id));
    XWindowAttributes attributes;
    if (!outer || !XGetWindowAttributes(connection, outer, &attributes) || attributes.map_state != IsViewable)
        return false;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(connection, outer, attributes.root, 0, 0, &x, &y, &child))
        return false;
    *frame = QRect(x, y, attributes.width + 2 * attributes.border_width,
                   attributes.height + 2 * attributes.border_width);
    return true;
}

bool NativeWindows::stackBelow(QWindow *own, quint64 target)
{
    Display *connection = display();
    if (!connection || !own || target == 0)
        return false;
    ErrorGuard guard(connection);
    const Window sibling = topLevel(connection, Window(target));
    if (!sibling)
        return false;
    XWindowChanges changes;
    changes.sibling = sibling;
    changes.stack_mode = Below;
    XConfigureWindow(connection, Window(own->winId()), CWSibling | CWStackMode, &changes);
    return true;
}

void NativeWindows::keepFrameOnly(QWindow *window, int width)
{
    const QRect whole(QPoint(0, 0), window->size());
    const QRect inside = whole.adjusted(width, width, -width, -width);
    window->setMask(inside.isEmpty() ? QRegion(whole) : QRegion(whole).subtracted(QRegion(inside)));
}

Qt::WindowFlags NativeWindows::overlayFlags()
{
    return Qt::X11BypassWindowManagerHint;
}
