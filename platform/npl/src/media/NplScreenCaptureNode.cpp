/*
 * Takes one picture per produce call over an X connection that opens on first use and stays open
 * until shutdown. The mutex covers the whole capture, so shutdown cannot close the display in the
 * middle of it, and m_closed keeps a later call from opening it again. The finished picture is
 * emitted after the mutex is released. A step that fails skips this picture, and the next call
 * tries afresh.
 */
#include "NplScreenCaptureNode.h"

#include "NplAVPacket.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

namespace {

// Errors of a window that went away between two calls must not end the
// process (Xlib's default handler exits).
int ignoreXError(Display *, XErrorEvent *)
{
    // Once the handler returns, Xlib carries on, and the failed call shows it in its own result,
    // which the code below checks.
    return 0;
}

} // namespace

NplScreenCaptureNode::NplScreenCaptureNode(int64_t screenId, uint64_t windowId, std::vector<uint64_t> excluded)
    : NPLNode("ScreenCapture"), m_screenId(screenId), m_windowId(windowId), m_excluded(std::move(excluded))
{
}

NplScreenCaptureNode::~NplScreenCaptureNode()
{
    shutdown();
}

void NplScreenCaptureNode::shutdown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    if (m_display)
        XCloseDisplay(m_display);
    m_display = nullptr;
}

void NplScreenCaptureNode::produce()
{
    if (!started() || paused())
        return;
    npl::PacketRef picture;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return;
        if (!m_display) {
            XSetErrorHandler(ignoreXError);
            m_display = XOpenDisplay(nullptr);
            if (!m_display)
                return;
        }
        // Kept within the screens there are: with one screen, an id of 3 becomes 0.
        const int screen = std::clamp<int>(int(m_screenId), 0, ScreenCount(m_display) - 1);
        const Window root = RootWindow(m_display, screen);
        const Window target = m_windowId ? Window(m_windowId) : root;
        XWindowAttributes attributes;
        // A window that is not viewable, such as a minimised one, has no picture to read.
        if (!XGetWindowAttributes(m_display, target, &attributes) || attributes.map_state != IsViewable)
            return;
        XImage *image = XGetImage(m_display, target, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return;
        // Only images of four bytes per pixel are taken; with others, picture stays empty and
        // nothing is emitted.
        if (image->bits_per_pixel == 32)
            picture = npl::PacketRef(NPLAVPacket::createBGRA(image->width, image->height));
        // Copied row by row, as the two images may pad their rows differently.
        if (picture)
            for (int y = 0; y < image->height; ++y)
                std::memcpy(picture->plane(0) + size_t(y) * size_t(picture->strides[0]),
                            image->data + size_t(y) * size_t(image->bytes_per_line), size_t(image->width) * 4);
        XDestroyImage(image);
        if (picture && !m_windowId)
            blankExcluded(picture.get(), root);
    }
    if (picture)
        emit(picture.get());
}

void NplScreenCaptureNode::blankExcluded(NPLAVPacket *picture, unsigned long root)
{
    for (uint64_t id : m_excluded) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, Window(id), &attributes) || attributes.map_state != IsViewable)
            continue;
        int x = 0, y = 0;
        Window child;
        // Finds where the window's top left corner lies on the root window, whose coordinates
        // match the picture's.
        if (!XTranslateCoordinates(m_display, Window(id), Window(root), 0, 0, &x, &y, &child))
            continue;
        // Clipped to the picture: a window 200 wide at x = -50 covers columns 0 to 149.
        const int left = std::max(0, x), top = std::max(0, y);
        const int right = std::min(picture->width, x + attributes.width);
        const int bottom = std::min(picture->height, y + attributes.height);
        for (int row = top; row < bottom; ++row) {
            uint8_t *line = picture->plane(0) + size_t(row) * size_t(picture->strides[0]);
            for (int col = left; col < right; ++col) {
                uint8_t *pixel = line + size_t(col) * 4;
                pixel[0] = pixel[1] = pixel[2] = 0;
                pixel[3] = 255;
            }
        }
    }
}
