"""A lost account reset in the real window, against `make run`'s demo:
the sign-in card's "Lost your account? Reset it", ana's address, the code
mailed to it, the confirmation that the account's data goes (answered
with Return); the account starts again with this computer as its only
device and signs in; then it and a headless peer exchange messages.

    test_window_reset_account.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import json
import secrets
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

STARTED = "APPLICATION STATE TRANSITION: STARTED"
SENT = "SIGN UP: a verification code was sent to the address."
CONFIRM = "SIGN UP: the address is verified; the reset waits for its confirmation."
RESET = "PROVISIONED ACCOUNT: the account was reset."


class WindowResetAccountTest(PeerSteps, unittest.TestCase):

    def test_lost_account_is_reset_and_signs_in(self):
        with self.fresh_window("window-reset-account-", "reset-account-splash.png") as session:
            display, demo, client, window, screenshots = (session.display, session.demo, session.client,
                                                          session.window, session.screenshots)
            self.open_login_card(display, window, screenshots / "reset-account-login.png")
            time.sleep(0.5)
            # From the name field past the password and SINGLE SIGN-ON
            # (SIGN IN waits for a password) to the reset link.
            display.key("Tab")
            display.key("Tab")
            display.key("Tab")
            display.key("space")
            time.sleep(0.5)
            display.type_text(ANA)
            display.screenshot(window, screenshots / "reset-account.png")
            display.key("Return")
            client.wait_for_line(SENT, 60)
            mailbox = json.loads(demo.server.control("/_control/signUpMail", {}))
            code = mailbox[ANA]
            time.sleep(0.5)
            display.type_text(code)
            display.key("Return")
            client.wait_for_line(CONFIRM, 60)
            time.sleep(0.5)
            display.screenshot(window, screenshots / "reset-account-confirm.png")
            self.assertFalse(any(RESET in line for line in client.lines))
            display.key("Return")
            client.wait_for_line(RESET, 120)
            client.wait_for_line(STARTED, 180)

            # The demo's peers pinned ana's old keys and refuse the new
            # ones until they verify them again; a new colleague has
            # only ever seen the new ones.
            cleo = demo.drivers["cleo"]
            refused = cleo.command(f"send {ANA} Is this still you?", timeout=120)
            self.assertFalse(refused.get("ok"), refused)
            dora_id = f"dora.{secrets.token_hex(3)}@demo.example"
            headless = Path(self.ARGS.build).resolve() / "tools" / "zemvo-headless" / "zemvo-headless"
            dora = session.run_demo.Driver.start(headless, session.work / "dora", demo.server,
                                                 credential=demo.server.credential)
            self.addCleanup(dora.kill)
            dora_password = secrets.token_hex(8)
            self.assertTrue(dora.command(f"register {dora_id} {dora_password}", timeout=120).get("ok"))
            self.assertTrue(dora.command(f"login {dora_id} {dora_password}", timeout=120).get("signedIn"))
            self.exchange_messages(display, window, dora, ANA, "Welcome back, Ana!",
                                   "Back after the reset " + secrets.token_hex(3), screenshots, "reset-account")


if __name__ == "__main__":
    run_tests(globals(), "--script", "--build", scale=True)
