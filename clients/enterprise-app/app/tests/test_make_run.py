"""`make run`'s script as a newcomer runs it: on a display it starts the
test server with a demo network and the client against it, whose window
comes up; closing the window ends the demo and stops the server. Without a
display it says how to run on a virtual one.

    test_make_run.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]

With --scale the program runs at that scale factor (QT_SCALE_FACTOR) and
every position the test clicks or looks at is scaled to match.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from window_steps import INITIALIZED, Program, WindowSteps, run_tests, screenshot_folder  # noqa: E402
from zemvo_xdisplay import XDisplay  # noqa: E402

TIMEOUT = 240
ARGS = None


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return Path(f"/proc/{pid}/stat").read_text().split()[2] != "Z"


class MakeRunTest(WindowSteps, unittest.TestCase):
    def setUp(self):
        self.scale = ARGS.scale

    def run_demo(self, env):
        return subprocess.Popen([sys.executable, ARGS.script, "--build", ARGS.build], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def test_without_a_display_it_says_how(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        demo = self.run_demo(env)
        output = demo.communicate(timeout=60)[0].decode()
        self.assertEqual(demo.returncode, 1)
        self.assertIn("no display", output)
        self.assertIn("xvfb-run -a make run", output)

    def test_demo_window_comes_up_against_the_server(self):
        with XDisplay() as display, tempfile.TemporaryDirectory(prefix="make-run-home-") as home:
            env = display.environment()
            env["HOME"] = home
            if ARGS.scale != 1:
                env["QT_SCALE_FACTOR"] = str(ARGS.scale)
            for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
                env.pop(name, None)
            process = self.run_demo(env)
            demo = Program(process, process.stdout)
            try:
                window = demo.wait_for_window(display, TIMEOUT)
                demo.wait_for_line(INITIALIZED, 60)
                output = "\n".join(demo.lines)
                self.assertRegex(output, r"sign in as ana@demo\.example with the password \S+")
                # The client read the network configuration the script wrote.
                self.assertIn("LOAD NETWORK CONFIG (init): succesfully retrieved usernameMode flag", output)
                server_pid = int(re.search(r"test server on https://127\.0\.0\.1:\d+ \(pid (\d+)\)", output).group(1))
                self.assertTrue(alive(server_pid))

                screenshots = screenshot_folder(ARGS.screenshots, home)
                self.assert_drawn(display, window, screenshots / "splash.png")

                user, password = re.search(r"sign in as (\S+) with the password (\S+)", output).groups()
                self.sign_in(display, window, user, password, demo, screenshots)
                demo.wait_for_line("run-demo: ben and cleo wrote to ana", 120)
                # The greetings arrive over the push channel: an unread badge
                # (the accent colour) shows in the rail.
                rail = self.wait_for_unread(display, window, screenshots / "signed-in.png")
                # The first conversation of the rail: under the rail's header
                # (60 px) and the "Unread" heading (28 px), rows 56 px high.
                display.click(window, self.px(150), self.px(60 + 28 + 28))
                self.wait_for_change(display, window, display.screenshot(window, screenshots / "rail.png"),
                                     screenshots / "make-run.png")
                # Its messages are on screen, so it is read: the row's
                # unread badge goes.
                read = self.wait_for_read(display, window, rail, screenshots / "read.png")
                # Ctrl+, opens the settings in the right pane.
                display.key("comma", ctrl=True)
                self.wait_for_change(display, window, read, screenshots / "settings.png")
                display.close(window)
                self.assertEqual(demo.finish(60), 0, demo.tail())
                self.assertIn("run-demo: test server stopped", demo.lines)
                self.assertFalse(alive(server_pid))
                # Nothing of the demo (data, device secret, desktop entry)
                # lands in the user's own folders.
                left = [str(path.relative_to(home)) for path in Path(home).rglob("*")
                        if "zemvo" in str(path.relative_to(home)).lower() or path.name == "mimeapps.list"]
                self.assertEqual(left, [])
            finally:
                demo.stop()


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
