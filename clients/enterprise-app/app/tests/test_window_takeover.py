"""A user takes over their account on a second computer in the real
window, against `make run`'s demo, whose account asks a new device for a
code its other devices show: ana signs in on the splash's SIGN IN, the
takeover screen asks for the code, a wrong code is refused on the screen,
the right one (typed with a blank between its groups) signs in; then the
new computer and a headless peer exchange messages.

    test_window_takeover.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import secrets
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps, load_run_demo  # noqa: E402
from window_steps import Program, run_tests, screenshot_folder  # noqa: E402
from zemvo_xdisplay import XDisplay  # noqa: E402

STARTED = "APPLICATION STATE TRANSITION: STARTED"
ASKED = "ACCOUNT TAKEOVER: the account asks for a code from one of its devices."
REFUSED = "ACCOUNT TAKEOVER: the code was refused."


class WindowTakeoverTest(PeerSteps, unittest.TestCase):

    def test_second_computer_takes_over_with_the_code(self):
        run_demo = load_run_demo(self.ARGS.script)
        with XDisplay() as display, tempfile.TemporaryDirectory(prefix="window-takeover-") as work:
            env = self.program_environment(display)
            env["HOME"] = work
            demo = run_demo.start(Path(self.ARGS.build).resolve(), Path(work) / "demo", env)
            screenshots = screenshot_folder(self.ARGS.screenshots, work)
            code = "".join(secrets.choice("0123456789") for _ in range(6))
            wrong = str((int(code) + 1) % 1000000).zfill(6)
            demo.server.control("/_control/takeover", {"userId": ANA, "code": code})
            client = Program(demo.client)
            try:
                window = client.wait_for_window(display, 240)
                display.screenshot_when_drawn(window, screenshots / "takeover-splash.png")
                self.open_login_card(display, window, screenshots / "takeover-login.png")
                display.type_text(ANA)
                display.key("Tab")
                display.type_text(demo.passwords["ana"])
                display.key("Return")
                client.wait_for_line(ASKED, 120)
                time.sleep(0.5)  # the code field takes the focus once shown
                display.screenshot(window, screenshots / "takeover-code.png")
                display.type_text(wrong)
                display.key("Return")
                client.wait_for_line(REFUSED, 60)
                time.sleep(0.5)
                display.screenshot(window, screenshots / "takeover-refused.png")
                self.assertFalse(any(STARTED in line for line in client.lines))
                display.type_text(code[:3] + " " + code[3:])
                display.screenshot(window, screenshots / "takeover-code-typed.png")
                display.key("Return")
                client.wait_for_line(STARTED, 120)

                # The new computer is one of ana's devices: cleo's message
                # reaches it, and its answer reaches cleo.
                self.exchange_messages(display, window, demo.drivers["cleo"], ANA, "Is this your new computer?",
                                       "Yes, taken over " + secrets.token_hex(3), screenshots, "takeover")
                display.close(window)
                self.assertEqual(client.finish(60), 0, client.tail())
            except BaseException:
                print(client.tail(80), file=sys.stderr)
                raise
            finally:
                client.stop()
                demo.stop()


if __name__ == "__main__":
    run_tests(globals(), "--script", "--build", scale=True)
