"""What the window tests do with the desktop program and its window: take
their options, start it and read its log (`Program`), and, as a person
does, sign in, wait for the window to show a state, find the rail.
Positions are those of the window's layout at scale 1; `self.scale` turns
them into screen pixels (set it to the program's QT_SCALE_FACTOR).

    ARGS = command_line("--program")      # leaves the rest to unittest
    program = Program(subprocess.Popen([...], stderr=subprocess.PIPE))
    program.wait_for_line(INITIALIZED, 90)
    window = program.wait_for_window(display, 90)
"""

import argparse
import contextlib
import queue
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

TITLE = "Zemvo Enterprise"
INITIALIZED = "APPLICATION STATE TRANSITION: INITIALIZED"
ACCENT = (243, 146, 0)
WHITE = (255, 255, 255)


def command_line(*required, scale=False):
    """The test's own options: the `required` ones, --screenshots and, with
    `scale`, --scale; the rest of the command line stays for unittest."""
    parser = argparse.ArgumentParser()
    for name in required:
        parser.add_argument(name, required=True)
    parser.add_argument("--screenshots")
    if scale:
        parser.add_argument("--scale", type=float, default=1)
    options, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return options


def run_tests(namespace, *required, scale=False):
    """Reads the test's options (see command_line) into the script's ARGS
    and WindowSteps.ARGS, then runs its tests."""
    namespace["ARGS"] = WindowSteps.ARGS = command_line(*required, scale=scale)
    unittest.main(verbosity=2)


def screenshot_folder(option, default):
    """Where the screenshots go: the --screenshots folder, else `default`."""
    folder = Path(option) if option else Path(default)
    folder.mkdir(parents=True, exist_ok=True)
    return folder


class Program:
    """A started process and its log: what it writes to `stream` (its
    standard error unless said otherwise), read line by line on a thread of
    its own so that the pipe never fills and the lines can be waited for."""

    followed = []  # the started programs whose windows the test looks at

    def __init__(self, process, stream=None):
        self.process = process
        self.lines = []
        self._display = None  # the display following it, see wait_for_window
        self._queue = queue.Queue()
        self._thread = threading.Thread(target=self._read, args=(stream or process.stderr,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for raw in stream:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.lines.append(line)
            self._queue.put(line)
        self._queue.put(None)

    def wait_for_line(self, text, timeout):
        """Until a line holds `text`; fails at once if the process ends first."""
        deadline = time.monotonic() + timeout
        if any(text in line for line in self.lines):
            return
        while time.monotonic() < deadline:
            try:
                # A child left holding the pipe keeps it open after the
                # program is gone, so its end is looked for between lines.
                line = self._queue.get(timeout=max(0.05, min(1.0, deadline - time.monotonic())))
            except queue.Empty:
                if self.process.poll() is not None:
                    break
                continue
            if line is None:
                with contextlib.suppress(subprocess.TimeoutExpired):
                    self.process.wait(5)  # its log closes as it goes
                break
            if text in line:
                return
        if self.process.poll() is not None:
            self._thread.join(5)  # lines still in the pipe
            if any(text in line for line in self.lines):
                return
            self.check_running(f"before a line with {text!r}")
        raise AssertionError(f"no line with {text!r} within {timeout} s; the last lines:\n" + self.tail())

    def wait_for_window(self, display, timeout):
        """Its window, once it shows; fails at once if the process ends
        first. From then on it is followed: a screenshot of its display or
        a wait of the steps fails at once, with its last lines, once it has
        ended (until `finish` or `stop` says its end is expected)."""
        window = display.wait_for_window(TITLE, timeout, self.process)
        self._display = display
        display.follow(self)
        if self not in Program.followed:
            Program.followed.append(self)
        return window

    def check_running(self, during="while the test waited"):
        """Fails with its exit code and last lines once the process has ended."""
        code = self.process.poll()
        if code is None:
            return
        self._thread.join(5)  # the lines it wrote before it went
        raise AssertionError(f"the program ended (exit {code}) {during}; its last lines:\n" + self.tail())

    @classmethod
    def check_followed(cls):
        """Fails once a followed program has ended."""
        for program in list(cls.followed):
            program.check_running()

    def finish(self, timeout=60):
        """The exit code, once the process has ended and its log is read."""
        self._unfollow()
        code = self.process.wait(timeout)
        self._thread.join(timeout)
        return code

    def stop(self):
        """Ends it if it still runs (a test that failed half way)."""
        self._unfollow()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def _unfollow(self):
        # Its end is expected from here on.
        if self in Program.followed:
            Program.followed.remove(self)
        if self._display is not None:
            self._display.unfollow(self)
            self._display = None

    def tail(self, count=40):
        return "\n".join(self.lines[-count:])


class WindowSteps:
    ARGS = None  # the test's options, from run_tests
    scale = 1

    def until(self, check, what, timeout=90, pause=0.3):
        """`check`'s first true value, asked every `pause` seconds; fails
        with `what` after `timeout` s, and at once when a program whose
        window the test follows has ended."""
        deadline = time.monotonic() + timeout
        while True:
            Program.check_followed()
            value = check()
            if value:
                return value
            self.assertLess(time.monotonic(), deadline, what)
            time.sleep(pause)

    def px(self, value):
        """A position or size of the window's layout in the screen's pixels."""
        return int(round(value * self.scale))

    def rail_width(self, display, window):
        """The rail: 320 wide, at most 40% of a narrow window."""
        _, _, width, _ = display.geometry(window)
        return min(self.px(320), max(self.px(215), int(width * 0.4)))

    def assert_drawn(self, display, window, path):
        """A screenshot of the window once it is drawn: it shows something."""
        image = display.screenshot_when_drawn(window, path)
        self.assertGreater(len(set(image.getdata())), 20, "the window shows nothing")
        return image

    def wait_for_change(self, display, window, before, path, timeout=60):
        """The next screenshot that differs from `before`."""
        deadline = time.monotonic() + timeout
        while True:
            time.sleep(0.5)
            image = display.screenshot(window, path)
            if image.tobytes() != before.tobytes():
                time.sleep(0.5)  # let the frame settle
                return display.screenshot(window, path)
            self.assertLess(time.monotonic(), deadline, f"the window did not change ({path.name})")

    def wait_for_colour(self, display, window, box, colour, path, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            if colour in image.crop(box).getdata():
                return image
            self.assertLess(time.monotonic(), deadline, f"no {colour} in {box} ({path.name})")
            time.sleep(0.5)

    def wait_for_unread(self, display, window, path, timeout=60):
        """Until an unread badge (the accent colour) shows in the rail's
        first rows; the rail's width."""
        rail = self.rail_width(display, window)
        self.wait_for_colour(display, window, (0, self.px(60), rail, self.px(300)), ACCENT, path, timeout)
        return rail

    def open_first_row(self, display, window, rail, path):
        """A click on the rail's first conversation, under the rail's header
        (60 px) and the "Unread" heading (28 px), rows 56 px high; once its
        messages show it is read."""
        display.click(window, self.px(150), self.px(60 + 28 + 28))
        return self.wait_for_read(display, window, rail, path)

    def message_pane(self, display, window, rail):
        """The box of the open conversation's messages, right of the rail."""
        _, _, width, height = display.geometry(window)
        return (rail + self.px(8), self.px(64), width - self.px(8), height - self.px(64))

    def wait_for_read(self, display, window, rail, path, timeout=30):
        """Until the selected rail row (the accent bar at its left edge)
        shows no unread badge (the accent colour elsewhere in the row); that
        screenshot."""
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            bar = [y for y in range(image.height) if image.getpixel((self.px(1), y))[:3] == ACCENT]
            if bar and ACCENT not in image.crop((self.px(8), min(bar), rail, max(bar) + 1)).getdata():
                return image
            self.assertLess(time.monotonic(), deadline, f"the open conversation stays unread ({path.name})")
            time.sleep(0.5)

    def sign_in_again(self, display, window, password, program, path):
        """A later start opens on the sign-in card with the last user's name
        filled in and the password field focused: as a person does, the
        password and Return. The last run's window took the keyboard's focus
        with it, so the focus follows the pointer again, and a click beside
        the card gives the window the keyboard without moving its focus.
        Typed into an empty name field instead, nothing would sign in."""
        from Xlib import X
        display.connection.set_input_focus(X.PointerRoot, X.RevertToPointerRoot, X.CurrentTime)
        display.connection.sync()
        display.click(window, self.px(20), self.px(20))
        display.type_text(password)
        display.screenshot(window, path)
        display.key("Return")
        program.wait_for_line("APPLICATION STATE TRANSITION: STARTED", 240)

    def sign_in(self, display, window, user, password, program, screenshots):
        """As a person does: the splash's SIGN IN (it has the focus), then
        the user name, Tab, the password and Return."""
        _, _, width, height = display.geometry(window)
        centre = (width // 2 - 10, height // 2 - 10, width // 2 + 10, height // 2 + 10)
        deadline = time.monotonic() + 30
        # The pointer in the window gives it the keyboard; the login card
        # (white) replaces the splash once SIGN IN is pressed.
        while WHITE not in display.screenshot(window, screenshots / "login.png").crop(centre).getdata():
            self.assertLess(time.monotonic(), deadline, "the sign-in screen did not show")
            display.click(window, self.px(20), self.px(20))
            display.key("Return")
            time.sleep(0.5)
        display.type_text(user)
        display.key("Tab")
        display.type_text(password)
        display.key("Return")
        program.wait_for_line("APPLICATION STATE TRANSITION: STARTED", 90)


    def type_path(self, display, path):
        """Types a path into the focused field: "/" has a key of its own."""
        for n, part in enumerate(str(path).split("/")):
            if n:
                display.key("slash")
            display.type_text(part)

    def choose_in_picker(self, display, title, path, shot):
        """The file picker titled `title`, once drawn, takes the typed path;
        typed again (the field cleared) while it stays, as a loaded machine
        may drop keys typed before its field has the focus."""
        picker = display.wait_for_window(title, 60)
        display.screenshot_when_drawn(picker, shot)
        deadline = time.monotonic() + 90
        while display.find_window(title):
            self.assertLess(time.monotonic(), deadline, "the picker did not take the typed path")
            display.key("a", ctrl=True)
            self.type_path(display, path)
            display.key("Return")
            gone = time.monotonic() + 10
            while display.find_window(title) and time.monotonic() < gone:
                time.sleep(0.2)
