"""A password account moves to single sign-on in the real window and keeps
its conversations, against `make run`'s demo and its identity provider: ana
signs in with her password and reads cleo's message; her network then
moves her to single sign-on, so her next sign-in shows the migration
screen; CONTINUE opens the provider's page in the web view, where she
signs on; the program signs her in again on the same store, cleo's earlier
conversation is still there, and the two exchange messages.

    test_window_sso_migration.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import hashlib
import secrets
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

PROVIDER_BUTTON = (45, 108, 223)  # the provider page's Sign in button
STARTED = "APPLICATION STATE TRANSITION: STARTED"
MIGRATION = "zemvoQuickMain::stopSession: Reason = LOGIN_SSO_MIGRATION"
PAGE_OPENED = "SSO SIGN-ON: opening the provider's sign-in page."
KEPT = "OIDC STATUS CHANGED: Root keys already exist in DB"


def server_id_hash(user):
    # The test server's account key: SHA-256 over the name, 11759 times.
    digest = hashlib.sha256()
    name = user.lower().encode()
    for _ in range(11759):
        digest.update(name)
    return digest.hexdigest()


class WindowSsoMigrationTest(PeerSteps, unittest.TestCase):

    def test_password_account_moves_to_single_sign_on(self):
        with self.fresh_window("window-sso-migration-", "migration-splash.png", web_view=True) as session:
            display, demo, client, window, screenshots = (session.display, session.demo, session.client,
                                                          session.window, session.screenshots)
            password = demo.passwords["ana"]
            cleo = demo.drivers["cleo"]
            self.sign_in(display, window, ANA, password, client, screenshots)
            before = "Before the move " + secrets.token_hex(3)
            self.assertTrue(cleo.command(f"send {ANA} {before}", timeout=120).get("ok"))
            rail = self.wait_for_unread(display, window, screenshots / "migration-before.png")
            self.open_first_row(display, window, rail, screenshots / "migration-before-opened.png")
            display.close(window)
            self.assertEqual(client.finish(60), 0, client.tail())

            # The network moves ana to single sign-on.
            demo.server.control("/_control/loginReceipt", {
                "user": server_id_hash(ANA), "members": {"ssoFlag": True, "ssoValue": demo.sso["company"]}})
            again = session.follow(self.start_with_provider(demo))
            window = session.window
            self.sign_in_again_only(display, window, password)
            again.wait_for_line(MIGRATION, 120)
            time.sleep(0.5)
            display.screenshot(window, screenshots / "migration-screen.png")
            self.assertFalse(any(STARTED in line for line in again.lines))
            display.key("Return")
            again.wait_for_line(PAGE_OPENED, 90)
            self.until(lambda: PROVIDER_BUTTON in display.screenshot(
                window, screenshots / "migration-page.png").getdata(), "the provider's page did not show")
            time.sleep(0.5)
            display.type_text("ana")
            display.key("Tab")
            display.type_text(password)
            display.key("Return")
            again.wait_for_line(STARTED, 120)
            again.wait_for_line(KEPT, 10)

            # The store is the one from before: cleo's conversation is
            # there, and new messages go both ways.
            self.exchange_messages(display, window, cleo, ANA, "After the move " + secrets.token_hex(3),
                                   "Moved and kept " + secrets.token_hex(3), screenshots, "migration")
            self.assertFalse(any("There is no database" in line for line in again.lines))

    def sign_in_again_only(self, display, window, password):
        """The later start's sign-in card, last user filled in: the password
        and Return (see sign_in_again), without waiting for a session."""
        from Xlib import X
        time.sleep(1)
        display.connection.set_input_focus(X.PointerRoot, X.RevertToPointerRoot, X.CurrentTime)
        display.connection.sync()
        display.click(window, self.px(20), self.px(20))
        display.type_text(password)
        display.key("Return")


if __name__ == "__main__":
    run_tests(globals(), "--script", "--build", scale=True)
