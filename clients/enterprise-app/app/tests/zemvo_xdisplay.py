"""A private X server for tests of the desktop program, and what a person
does with its windows: find one by title, look at it, close it.

    with XDisplay() as display:
        window = display.wait_for_window("Zemvo Enterprise", timeout=60)
        display.screenshot_when_drawn(window, path)  # a PNG of the drawn window
        display.type_text("ana@demo.example")  # real key events (XTEST)
        display.key("r", shift=True, ctrl=True)  # a shortcut
        display.click(window, x, y)           # a real pointer click
        display.close(window)                 # as the title bar's close button

Windows are closed with WM_DELETE_WINDOW, the message a window manager
sends when the user closes a window, so the program runs its normal quit.
"""

import os
import subprocess
import time

from PIL import ImageGrab
from Xlib import X, XK, Xatom, display as xdisplay, error as xerror, protocol
from Xlib.ext import xtest


class XDisplay:
    # 96 DPI, a desktop's usual: the window's sizes follow the screen's
    # logical DPI (Xvfb's own default is 100), and the tests measure at 96.
    def __init__(self, width=1280, height=800):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-dpi", "96",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        self.connection = xdisplay.Display(self.name)
        self.followed = []  # the programs whose windows are looked at, see follow

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        try:
            self.connection.close()
        except Exception:
            pass
        self.process.terminate()
        self.process.wait(10)

    def environment(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        return env

    def _windows(self, window=None):
        window = window or self.connection.screen().root
        try:
            children = window.query_tree().children
        except xerror.XError:
            return  # destroyed while the tree was walked
        for child in children:
            yield child
            yield from self._windows(child)

    def find_window(self, title):
        for window in self._windows():
            try:
                if window.get_wm_name() == title and window.get_attributes().map_state == X.IsViewable:
                    return window
            except Exception:
                continue
        return None

    def wait_for_window(self, title, timeout, process=None):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            window = self.find_window(title)
            if window:
                return window
            if process is not None and process.poll() is not None:
                raise AssertionError(f"the program ended (exit {process.returncode}) before its window showed")
            time.sleep(0.1)
        raise AssertionError(f"no window titled {title!r} within {timeout} s")

    def follow(self, program):
        """From now on a screenshot first asks `program` (something with a
        check_running() that fails once it has ended) whether it still runs:
        a test waiting for its window to change fails at once, with the
        program's reason, instead of at the end of its wait."""
        if program not in self.followed:
            self.followed.append(program)

    def unfollow(self, program):
        """The end of `program` is expected: no longer checked."""
        if program in self.followed:
            self.followed.remove(program)

    def check_followed(self):
        for program in list(self.followed):
            program.check_running()

    def geometry(self, window):
        geometry = window.get_geometry()
        origin = window.translate_coords(self.connection.screen().root, 0, 0)
        return -origin.x, -origin.y, geometry.width, geometry.height

    def screenshot(self, window, path):
        """Saves the window's pixels as a PNG; returns the image."""
        self.check_followed()
        try:
            x, y, width, height = self.geometry(window)
            image = ImageGrab.grab(bbox=(x, y, x + width, y + height), xdisplay=self.name)
        except Exception:
            self.check_followed()  # the window went with its program
            raise
        image.save(path)
        return image

    def screenshot_when_drawn(self, window, path, timeout=30, colours=20):
        """A screenshot once the window shows more than `colours` colours
        (a window is mapped before its first frame is drawn); the last try
        when it never does."""
        deadline = time.monotonic() + timeout
        while True:
            image = self.screenshot(window, path)
            if len(set(image.getdata())) > colours or time.monotonic() > deadline:
                return image
            time.sleep(0.2)

    def icon(self, window):
        """The largest of the window's icons (_NET_WM_ICON, what task bars
        show): its width, height and rows of (red, green, blue, alpha);
        None while it has none."""
        atom = self.connection.intern_atom("_NET_WM_ICON")
        reply = window.get_full_property(atom, Xatom.CARDINAL)
        values, best, at = (list(reply.value) if reply else []), None, 0
        while at + 2 <= len(values):
            width, height = values[at], values[at + 1]
            pixels = values[at + 2:at + 2 + width * height]
            if len(pixels) == width * height and (best is None or width > best[0]):
                best = (width, height, pixels)
            at += 2 + width * height
        if best is None:
            return None
        width, height, pixels = best
        colours = [((p >> 16) & 255, (p >> 8) & 255, p & 255, (p >> 24) & 255) for p in pixels]
        return width, height, [colours[y * width:(y + 1) * width] for y in range(height)]

    def close(self, window):
        protocols = self.connection.intern_atom("WM_PROTOCOLS")
        delete = self.connection.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.connection.flush()

    # ---- input, as a person gives it: XTEST events through the server ----
    def _fake(self, kind, detail):
        xtest.fake_input(self.connection, kind, detail)
        self.connection.sync()

    def key(self, name, shift=False, ctrl=False):
        """Presses and releases one key, by its X keysym name ("Return", "Tab", "a"),
        with Shift and Control held when asked."""
        code = self.connection.keysym_to_keycode(XK.string_to_keysym(name))
        held = [self.connection.keysym_to_keycode(XK.string_to_keysym(modifier))
                for modifier, on in (("Control_L", ctrl), ("Shift_L", shift)) if on]
        for modifier in held:
            self._fake(X.KeyPress, modifier)
        self._fake(X.KeyPress, code)
        self._fake(X.KeyRelease, code)
        for modifier in reversed(held):
            self._fake(X.KeyRelease, modifier)
        time.sleep(0.02)

    def type_text(self, text):
        names = {"@": ("at", True), ".": ("period", False), "-": ("minus", False), "_": ("underscore", True),
                 " ": ("space", False), ":": ("colon", True), ")": ("parenright", True),
                 "(": ("parenleft", True), ",": ("comma", False), "!": ("exclam", True)}
        for char in text:
            if char in names:
                self.key(*names[char])
            else:
                self.key(char.lower(), shift=char.isupper())

    def wheel(self, window, x, y, clicks, down=True):
        """Turns the mouse wheel over (x, y) inside the window, `clicks`
        notches down (or up)."""
        left, top, _, _ = self.geometry(window)
        xtest.fake_input(self.connection, X.MotionNotify, x=left + x, y=top + y)
        self.connection.sync()
        button = 5 if down else 4
        for _ in range(clicks):
            self._fake(X.ButtonPress, button)
            self._fake(X.ButtonRelease, button)
            time.sleep(0.01)

    def scroll(self, window, x, y, up=True, clicks=1):
        """Turns the mouse wheel over (x, y) inside the window: up or down,
        `clicks` notches."""
        self.wheel(window, x, y, clicks, down=not up)

    def click(self, window, x, y, button=1):
        """A click at (x, y) inside the window: the left button, or the
        right one with button=3."""
        left, top, _, _ = self.geometry(window)
        xtest.fake_input(self.connection, X.MotionNotify, x=left + x, y=top + y)
        self.connection.sync()
        time.sleep(0.05)
        self._fake(X.ButtonPress, button)
        self._fake(X.ButtonRelease, button)
