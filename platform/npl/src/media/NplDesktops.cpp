// Snapshots of what can be shared in a call, over X11: each screen's root
// window, and each top-level window shown on a screen (the window
// manager's client list when there is one, else the mapped, titled
// children of the roots). The pixels are copied out at once.
#include "npl/NPLMedia.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Snapshot
{
    uint64_t id = 0;
    uint32_t *pixels = nullptr; // malloc'ed, width x height
    uint32_t width = 0;
    uint32_t height = 0;
    std::string name;
};

// A window that goes away while it is read must not end the process.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

// 0xffRRGGBB rows of the window's pixels; false for a window that is not
// shown or not a 32-bit TrueColor one.
bool grab(Display *display, Window window, Snapshot *snapshot)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.width <= 1 || attributes.height <= 1)
        return false;
    XImage *image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image)
        return false;
    const bool usable = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                        image->blue_mask == 0xff;
    if (usable) {
        snapshot->width = uint32_t(image->width);
        snapshot->height = uint32_t(image->height);
        snapshot->pixels = static_cast<uint32_t *>(std::malloc(size_t(image->width) * size_t(image->height) * 4));
        for (int y = 0; snapshot->pixels && y < image->height; ++y) {
            const auto *row = reinterpret_cast<const uint32_t *>(image->data + size_t(y) * size_t(image->bytes_per_line));
            uint32_t *out = snapshot->pixels + size_t(y) * size_t(image->width);
            for (int x = 0; x < image->width; ++x)
                out[x] = row[x] | 0xff000000u;
        }
    }
    XDestroyImage(image);
    return usable && snapshot->pixels;
}

std::string windowTitle(Display *display, Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success && data && format == 8)
        title.assign(reinterpret_cast<const char *>(data), count);
    if (data)
        XFree(data);
    if (title.empty()) {
        char *name = nullptr;
        if (XFetchName(display, window, &name) && name)
            title = name;
        if (name)
            XFree(name);
    }
    return title;
}

// The window manager's list of client windows of that root, if it keeps one.
std::vector<Window> clientList(Display *display, Window root)
{
    const Atom list = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<Window> windows;
    if (XGetWindowProperty(display, root, list, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success && data && format == 32) {
        const auto *ids = reinterpret_cast<const unsigned long *>(data);
        windows.assign(ids, ids + count);
    }
    if (data)
        XFree(data);
    return windows;
}

std::vector<Window> topLevels(Display *display, Window root)
{
    std::vector<Window> windows = clientList(display, root);
    if (!windows.empty())
        return windows;
    Window parent = 0, rootReturn = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && !attributes.override_redirect)
                windows.push_back(children[i]);
        }
    }
    if (children)
        XFree(children);
    return windows;
}

std::vector<Snapshot> snapshots(Display *display, bool applications)
{
    std::vector<Snapshot> list;
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        const Window root = RootWindow(display, screen);
        if (!applications) {
            Snapshot snapshot;
            snapshot.id = uint64_t(screen);
            if (grab(display, root, &snapshot))
                list.push_back(std::move(snapshot));
            continue;
        }
        for (Window window : topLevels(display, root)) {
            Snapshot snapshot;
            snapshot.id = uint64_t(window);
            snapshot.name = windowTitle(display, window);
            if (!snapshot.name.empty() && grab(display, window, &snapshot))
                list.push_back(std::move(snapshot));
            else
                std::free(snapshot.pixels);
        }
    }
    return list;
}

} // namespace

extern "C" {

int NPLAVDesktopEnumerate(void **records, int *count, int applications)
{
    if (!records || !count)
        return -1;
    *records = nullptr;
    *count = 0;
    // As the screen capture does: Xlib's default handler would exit.
    XSetErrorHandler(ignoreXError);
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    std::vector<Snapshot> list = snapshots(display, applications != 0);
    XCloseDisplay(display);
    auto *bytes = static_cast<char *>(std::calloc(list.empty() ? 1 : list.size(), NPL_DESKTOP_RECORD_SIZE));
    if (!bytes) {
        for (Snapshot &snapshot : list)
            std::free(snapshot.pixels);
        return -1;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        char *record = bytes + i * NPL_DESKTOP_RECORD_SIZE;
        const Snapshot &snapshot = list[i];
        std::memcpy(record, &snapshot.id, 8);
        std::memcpy(record + 8, &snapshot.pixels, sizeof(snapshot.pixels));
        std::memcpy(record + 16, &snapshot.width, 4);
        std::memcpy(record + 20, &snapshot.height, 4);
        std::strncpy(record + NPL_DESKTOP_NAME_OFFSET, snapshot.name.c_str(), NPL_DESKTOP_NAME_SIZE - 1);
    }
    *records = bytes;
    *count = int(list.size());
    return 0;
}

void NPLAVDesktopEnumerateFree(void **records, int *count)
{
    if (!records || !*records)
        return;
    auto *bytes = static_cast<char *>(*records);
    for (int i = 0; count && i < *count; ++i) {
        void *pixels = nullptr;
        std::memcpy(&pixels, bytes + size_t(i) * NPL_DESKTOP_RECORD_SIZE + 8, sizeof(pixels));
        std::free(pixels);
    }
    std::free(bytes);
    *records = nullptr;
    if (count)
        *count = 0;
}

} // extern "C"
