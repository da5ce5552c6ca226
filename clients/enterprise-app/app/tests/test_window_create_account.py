"""A new account created in the real window with the code mailed to its
address, against `make run`'s demo: the splash's CREATE AN ACCOUNT, an
address an account has already is refused on the screen, a new address
and a password send the code, a wrong code is refused, the code from the
server's mailbox (typed with a blank between its groups) creates the
account and signs in; then the new user and a headless peer exchange
messages. The code never appears in the program's log.

    test_window_create_account.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import json
import re
import secrets
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import WHITE, run_tests  # noqa: E402

STARTED = "APPLICATION STATE TRANSITION: STARTED"
SENT = "SIGN UP: a verification code was sent to the address."
NOT_SENT = "SIGN UP: no code was sent"
REFUSED = "SIGN UP: the code was refused."


class WindowCreateAccountTest(PeerSteps, unittest.TestCase):

    def open_create_account(self, display, window, screenshots):
        """The splash's lowest button, white on the grey splash: found in
        the window's middle column and clicked."""
        _, _, width, height = display.geometry(window)
        centre = (width // 2 - 10, height // 2 - 10, width // 2 + 10, height // 2 + 10)
        deadline = time.monotonic() + 30
        while True:
            image = display.screenshot(window, screenshots / "create-account-open.png")
            if WHITE in image.crop(centre).getdata():
                return
            self.assertLess(time.monotonic(), deadline, "the account screen did not show")
            column = [image.getpixel((width // 2, y))[:3] == WHITE for y in range(height)]
            rows = [y for y, white in enumerate(column) if white]
            if rows:
                bottom = rows[-1]
                top = bottom
                while top > 0 and column[top - 1]:
                    top -= 1
                display.click(window, width // 2, (top + bottom) // 2)
            time.sleep(1)

    def mailed_code(self, demo, address):
        mailbox = json.loads(demo.server.control("/_control/signUpMail", {}))
        self.assertIn(address.lower(), mailbox, mailbox)
        return mailbox[address.lower()]

    def test_new_account_with_the_mailed_code(self):
        with self.fresh_window("window-create-account-", "create-account-splash.png") as session:
            display, demo, client, window, screenshots = (session.display, session.demo, session.client,
                                                          session.window, session.screenshots)
            address = f"new.{secrets.token_hex(4)}@demo.example"
            password = secrets.token_hex(8)
            self.open_create_account(display, window, screenshots)

            # ana has an account: no code is sent, the screen says why.
            display.type_text(ANA)
            display.key("Tab")
            display.type_text(password)
            display.key("Tab")
            display.type_text(password)
            display.key("Return")
            client.wait_for_line(NOT_SENT, 60)
            time.sleep(0.5)
            display.screenshot(window, screenshots / "create-account-exists.png")

            display.key("Tab", shift=True)  # from the password back to the address
            display.key("a", ctrl=True)
            display.type_text(address)
            display.key("Tab")
            display.type_text(password)
            display.key("Tab")
            display.type_text(password)
            display.screenshot(window, screenshots / "create-account.png")
            display.key("Return")
            client.wait_for_line(SENT, 60)
            time.sleep(0.5)  # the code field takes the focus once shown
            display.screenshot(window, screenshots / "create-account-code.png")
            code = self.mailed_code(demo, address)
            wrong = str((int(code) + 1) % 1000000).zfill(6)
            display.type_text(wrong)
            display.key("Return")
            client.wait_for_line(REFUSED, 60)
            time.sleep(0.5)
            display.screenshot(window, screenshots / "create-account-refused.png")
            self.assertFalse(any(STARTED in line for line in client.lines))
            display.type_text(code[:3] + " " + code[3:])
            display.key("Return")
            client.wait_for_line(STARTED, 180)
            typed = re.compile(rf"(?<!\d)({code}|{wrong})(?!\d)")
            self.assertFalse(any(typed.search(line) for line in client.lines), "a code reached the log")

            # The new user is reachable: cleo's message arrives and the
            # answer typed in the window reaches cleo.
            self.exchange_messages(display, window, demo.drivers["cleo"], address, "Welcome aboard!",
                                   "Thanks, new here " + secrets.token_hex(3), screenshots, "create-account")


if __name__ == "__main__":
    run_tests(globals(), "--script", "--build", scale=True)
