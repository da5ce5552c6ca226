"""The new-device greeting ("your conversation history will not appear on
the device") in the real window, against `make run`'s demo: ana's account
already has a device (her headless client), so her first sign-in with her
password on this computer registers a new device that gets no history
handed over, and the greeting shows above the landing page. Closed and
started again, the same device signs in without it. (An account the single
sign-on has just made is not greeted either: test_window_sso.)

    test_window_new_device_greeting.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from Xlib import X

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps, load_run_demo  # noqa: E402
from window_steps import Program, run_tests, screenshot_folder  # noqa: E402
from zemvo_xdisplay import XDisplay  # noqa: E402

GREETING = "NEW DEVICE: the greeting shows"
TINT = (255, 245, 230)  # the greeting's background, the theme's tint


class WindowNewDeviceGreetingTest(PeerSteps, unittest.TestCase):

    def tint_rows(self, image):
        """Rows of the window's right part holding the greeting's tint."""
        left = image.width // 2
        return [y for y in range(0, image.height, 2)
                if TINT in image.crop((left, y, image.width, y + 1)).getdata()]

    def start_program(self, env):
        run_demo = load_run_demo(self.ARGS.script)
        program = Path(self.ARGS.build).resolve() / "clients" / "enterprise-app" / "zemvo-desktop"
        credential = self.demo.server.credential.split(":", 1)[1]
        process = subprocess.Popen([str(program), "-datalocation", str(self.demo.data)],
                                   env=run_demo.client_environment(Path(self.home) / "demo", credential, env),
                                   stderr=subprocess.PIPE)
        return Program(process)

    def signed_in(self, display, client, screenshots, name):
        window = client.wait_for_window(display, 240)
        display.screenshot_when_drawn(window, screenshots / f"{name}-splash.png")
        # A window closed before took the keyboard's focus with it: the
        # focus follows the pointer again.
        display.connection.set_input_focus(X.PointerRoot, X.RevertToPointerRoot, X.CurrentTime)
        display.connection.sync()
        if name == "greeting":
            self.sign_in(display, window, ANA, self.demo.passwords["ana"], client, screenshots)
            return window
        # Started again, the program shows the sign-in form itself, the
        # last user's name filled in.
        _, _, width, height = display.geometry(window)
        centre = (width // 2 - 10, height // 2 - 10, width // 2 + 10, height // 2 + 10)
        self.until(lambda: (255, 255, 255) in display.screenshot(window, screenshots / "login-again.png")
                   .crop(centre).getdata(), "the sign-in screen did not show", 60)
        self.sign_in_again(display, window, self.demo.passwords["ana"], client, screenshots / "login-typed.png")
        return window

    def test_first_sign_in_on_this_computer_is_greeted_once(self):
        run_demo = load_run_demo(self.ARGS.script)
        with XDisplay() as display, tempfile.TemporaryDirectory(prefix="window-greeting-") as work:
            self.home = work
            env = self.program_environment(display)
            env["HOME"] = work
            self.demo = run_demo.start(Path(self.ARGS.build).resolve(), Path(work) / "demo", env)
            screenshots = screenshot_folder(self.ARGS.screenshots, work)
            client = Program(self.demo.client)
            try:
                # The first sign-in registers this computer: greeted, once.
                window = self.signed_in(display, client, screenshots, "greeting")
                self.assertEqual(sum(GREETING in line for line in client.lines), 1, client.tail())
                shot = screenshots / "new-device-greeting.png"
                self.until(lambda: self.tint_rows(display.screenshot(window, shot)), "the greeting did not show")
                display.close(window)
                self.assertEqual(client.finish(60), 0, client.tail())

                # The same device again: no greeting.
                client = self.start_program(env)
                window = self.signed_in(display, client, screenshots, "no-greeting")
                self.assertNotIn(GREETING, "\n".join(client.lines))
                image = self.assert_drawn(display, window, screenshots / "new-device-no-greeting.png")
                self.assertFalse(self.tint_rows(image))
                display.close(window)
                self.assertEqual(client.finish(60), 0, client.tail())
            except BaseException:
                print(client.tail(60), file=sys.stderr)
                raise
            finally:
                client.stop()
                self.demo.stop()


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
