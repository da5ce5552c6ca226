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
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

STARTED = "APPLICATION STATE TRANSITION: STARTED"
ASKED = "ACCOUNT TAKEOVER: the account asks for a code from one of its devices."
REFUSED = "ACCOUNT TAKEOVER: the code was refused."


class WindowTakeoverTest(PeerSteps, unittest.TestCase):

    def test_second_computer_takes_over_with_the_code(self):
        with self.fresh_window("window-takeover-", "takeover-splash.png") as session:
            display, demo, client, window, screenshots = (session.display, session.demo, session.client,
                                                          session.window, session.screenshots)
            code = "".join(secrets.choice("0123456789") for _ in range(6))
            wrong = str((int(code) + 1) % 1000000).zfill(6)
            demo.server.control("/_control/takeover", {"userId": ANA, "code": code})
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


if __name__ == "__main__":
    run_tests(globals(), "--script", "--build", scale=True)
