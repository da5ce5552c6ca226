"""The desktop program as a person starts it, on a private X server:
first start, the settings stores on disk, a second start, the
window at 1x and 2x, and quitting by closing the window.

    test_desktop.py --program zemvo-desktop [--screenshots DIR]

Screenshots go to DIR (default: a temporary folder) for a person to look at.
Under a sanitizer build any sanitizer report fails the test.
"""

import os
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

import Xlib.error

sys.path.insert(0, str(Path(__file__).resolve().parent))
from window_steps import INITIALIZED, Program, WindowSteps, command_line, screenshot_folder  # noqa: E402
from zemvo_xdisplay import XDisplay  # noqa: E402

START_TIMEOUT = 90
STORES = ("settings", "bootstrap", "bootstrap.default", "servers")
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
ARGS = None


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


class Run(Program):
    """One zemvo-desktop process; its standard error is read on a thread."""

    def __init__(self, env, *arguments):
        super().__init__(subprocess.Popen([ARGS.program, *arguments], env=env, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))

    def sanitizer_report(self):
        for i, line in enumerate(self.lines):
            if any(mark in line for mark in SANITIZER_MARKS):
                return "\n".join(self.lines[i:i + 60])
        return None


class DesktopTest(WindowSteps, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Room for the window at scale 2 (2048 by 1400 pixels), as a screen
        # of that density has.
        cls.display = XDisplay(2560, 1600)
        cls.work = tempfile.TemporaryDirectory(prefix="zemvo-desktop-")
        cls.root = Path(cls.work.name)
        cls.screenshots = screenshot_folder(ARGS.screenshots, cls.root / "screenshots")

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()
        cls.work.cleanup()

    def environment(self, name, scale=None):
        """A user of their own: home, runtime and configuration folders."""
        home = self.root / name
        for folder in ("runtime", "config", "data", "cache"):
            (home / folder).mkdir(parents=True, exist_ok=True, mode=0o700)
        env = self.display.environment()
        env.update(HOME=str(home), XDG_RUNTIME_DIR=str(home / "runtime"), XDG_CONFIG_HOME=str(home / "config"),
                   XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
                   DBUS_SESSION_BUS_ADDRESS="", ZEMVO_BASIC_CREDENTIAL="desktop-test-credential")
        if scale:
            env["QT_SCALE_FACTOR"] = str(scale)
        if os.environ.get("ASAN_OPTIONS"):
            # The GL driver is unloaded before the leak check runs, so its
            # own allocations could not be told from ours; the software
            # scene graph keeps the check on the program's code.
            env["QT_QUICK_BACKEND"] = "software"
        return env

    def data_folder(self, name):
        folder = self.root / name / "appdata"
        folder.mkdir(parents=True, exist_ok=True, mode=0o700)
        return folder

    def assert_clean(self, run):
        report = run.sanitizer_report()
        self.assertIsNone(report, report)

    def start(self, name, scale=None, display=None):
        """The program as `name` starts it, on this class's display or on `display`."""
        display = display or self.display
        run = Run(display.environment(self.environment(name, scale)), "-datalocation", str(self.data_folder(name)))
        run.wait_for_line(INITIALIZED, START_TIMEOUT)
        return run, run.wait_for_window(display, START_TIMEOUT)

    def quit(self, run, window):
        self.display.close(window)
        self.assertEqual(run.finish(), 0, run.tail())
        self.assertTrue(any("zemvoMain::onAboutToQuit(), exit" in line for line in run.lines), run.tail())
        self.assert_clean(run)

    def test_first_start_second_start_and_quit(self):
        run, window = self.start("ana")
        location = self.data_folder("ana") / "Zemvo" / "ZemvoEnterprise"
        for folder in (location.parent, location):
            self.assertEqual(mode(folder), 0o700, folder)
        for name in STORES:
            self.assertEqual(mode(location / name), 0o600, name)
        self.assert_drawn(self.display, window, self.screenshots / "shell-1x.png")

        began = time.monotonic()
        second = Run(self.environment("ana"), "-datalocation", str(self.data_folder("ana")))
        self.assertEqual(second.finish(), 0, second.tail())
        elapsed = time.monotonic() - began
        self.assertLess(elapsed, 1.0 if not os.environ.get("ASAN_OPTIONS") else 5.0)
        run.wait_for_line("raising window from ZemvoApplication::instanceStarted", 10)
        self.assertFalse(any("APPLICATION STATE TRANSITION" in line for line in second.lines))
        self.assert_clean(second)

        self.quit(run, window)
        leftovers = [p for p in Path("/proc").iterdir() if p.name.isdigit() and self._runs_in(p, "ana")]
        self.assertEqual(leftovers, [])

    def test_ctrl_q_quits_like_closing_the_window(self):
        run, window = self.start("quinn")
        self.display.screenshot_when_drawn(window, self.screenshots / "before-ctrl-q.png")
        # The pointer in the window gives it the keyboard; pressed again
        # until the program goes, in case the first press came too early.
        # A slow quit (a sanitizer build) can outlast the wait between
        # presses: once the window is gone the program is on its way out.
        deadline = time.monotonic() + 60
        while run.process.poll() is None:
            self.assertLess(time.monotonic(), deadline, "Ctrl+Q did not quit\n" + run.tail())
            try:
                self.display.click(window, 20, 20)
                self.display.key("q", ctrl=True)
            except (Xlib.error.BadDrawable, Xlib.error.BadWindow):
                break
            try:
                run.process.wait(2)
            except subprocess.TimeoutExpired:
                pass
        self.assertEqual(run.finish(), 0, run.tail())
        self.assertTrue(any("zemvoMain::onAboutToQuit(), exit" in line for line in run.lines), run.tail())
        self.assert_clean(run)

    def test_window_at_scale_two(self):
        run, window = self.start("ben", scale=2)
        x, y, width, height = self.display.geometry(window)
        self.assertGreaterEqual(width, 1600)  # 800 logical pixels at least
        self.assert_drawn(self.display, window, self.screenshots / "shell-2x.png")
        self.quit(run, window)

    def test_first_size_fits_a_small_screen_at_scale_two(self):
        # 1280 by 800 pixels at scale 2 leave 640 by 400 logical pixels,
        # less than the window's usual first size.
        with XDisplay(1280, 800) as small:
            run, window = self.start("cleo", scale=2, display=small)
            x, y, width, height = small.geometry(window)
            self.assertLessEqual(width, 1280)
            self.assertLessEqual(height, 800)
            small.screenshot_when_drawn(window, self.screenshots / "shell-2x-small-screen.png")
            small.close(window)
            self.assertEqual(run.finish(), 0, run.tail())
            self.assert_clean(run)

    def test_waits_end_at_once_when_the_program_dies(self):
        # The window tests wait minutes for a state; a program that died
        # must end the wait at once, with its last lines, whichever wait it
        # was: the steps' own, a screenshot, or a line of its log.
        run, window = self.start("dora")
        self.display.screenshot_when_drawn(window, self.screenshots / "before-kill.png")
        run.process.kill()
        waits = (("until", lambda: self.until(lambda: False, "never true", 300)),
                 ("screenshot", lambda: self.display.screenshot(window, self.screenshots / "after-kill.png")),
                 ("line", lambda: run.wait_for_line("a line it never writes", 300)))
        for name, wait in waits:
            with self.subTest(wait=name):
                began = time.monotonic()
                with self.assertRaises(AssertionError) as failure:
                    wait()
                self.assertLess(time.monotonic() - began, 60)
                self.assertIn("the program ended (exit -9)", str(failure.exception))
                self.assertIn(run.lines[-1], str(failure.exception))
        # Its end awaited, the display no longer asks after it.
        self.assertEqual(run.finish(), -9)
        self.display.screenshot(self.display.connection.screen().root, self.screenshots / "after-finish.png")

    def _runs_in(self, proc, name):
        try:
            command = (proc / "cmdline").read_bytes()
        except OSError:
            return False
        return str(self.data_folder(name)).encode() in command and b"zemvo-desktop" in command


def main():
    global ARGS
    ARGS = command_line("--program")
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
