"""A new user signs in through single sign-on in the real window, against
`make run`'s demo: SINGLE SIGN-ON on the sign-in screen, the company ID
typed, and the organisation's identity provider's page (the tests'
OpenID Connect provider, on loopback with the demo's own test authority)
in the program's web view, where the user types name and password. The
program completes the sign-on, provisions and creates the account, and
reaches the conversation list. A second start signs in again from the
cached keys alone, with nothing typed, and signing out, once confirmed in
its box, ends the sign-on session at the server (its re-authentication
answers 57 afterwards).

    test_window_sso.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import json
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import PeerSteps  # noqa: E402
from window_steps import ACCENT, run_tests  # noqa: E402

WHITE = (255, 255, 255)
PROVIDER_BUTTON = (45, 108, 223)  # the provider page's Sign in button
STARTED = "APPLICATION STATE TRANSITION: STARTED"
PAGE_OPENED = "SSO SIGN-ON: opening the provider's sign-in page."
GREETING = "NEW DEVICE: the greeting shows"


class WindowSingleSignOnTest(PeerSteps, unittest.TestCase):

    def accent_button(self, image):
        """The middle of the lowest accent-coloured button in the window's
        middle half while a box dims the window behind it, or None."""
        if sum(image.getpixel((self.px(10), image.height - self.px(10)))[:3]) > 600:
            return None
        quarter = image.width // 4
        rows = [y for y in range(image.height) if ACCENT in image.crop((quarter, y, 3 * quarter, y + 1)).getdata()]
        if not rows:
            return None
        bottom = max(rows)
        top = min(y for y in rows if y > bottom - self.px(40))
        middle = (top + bottom) // 2
        row = image.crop((quarter, middle, 3 * quarter, middle + 1)).getdata()
        xs = [quarter + x for x, colour in enumerate(row) if colour == ACCENT]
        return (min(xs) + max(xs)) // 2, middle

    def requests_to(self, demo, path):
        log = json.loads(demo.server.control("/_control/requests"))
        return sum(1 for entry in log if entry.get("target", "").endswith(path))

    def open_login_card(self, display, window, screenshots):
        _, _, width, height = display.geometry(window)
        centre = (width // 2 - 10, height // 2 - 10, width // 2 + 10, height // 2 + 10)

        def card_shown():
            if WHITE in display.screenshot(window, screenshots / "sso-login.png").crop(centre).getdata():
                return True
            display.click(window, self.px(20), self.px(20))
            display.key("Return")
            return False
        self.until(card_shown, "the sign-in screen did not show", 30)

    def test_new_user_signs_on_in_the_web_view(self):
        with self.fresh_window("window-sso-", "sso-splash.png", web_view=True) as session:
            display, demo, client, window, screenshots = (session.display, session.demo, session.client,
                                                          session.window, session.screenshots)
            self.open_login_card(display, window, screenshots)
            # The user field has the focus: Tab, Tab reaches SINGLE SIGN-ON.
            display.key("Tab")
            display.key("Tab")
            display.key("space")
            time.sleep(0.5)
            display.screenshot(window, screenshots / "sso-company.png")
            display.type_text(demo.sso["company"])
            display.screenshot(window, screenshots / "sso-company-typed.png")
            display.key("Return")
            client.wait_for_line(PAGE_OPENED, 90)
            self.until(lambda: PROVIDER_BUTTON in display.screenshot(
                window, screenshots / "sso-page.png").getdata(), "the provider's page did not show")
            time.sleep(0.5)  # the page's field takes the focus once loaded
            display.type_text(demo.sso["user"])
            display.key("Tab")
            display.type_text(demo.sso["password"])
            display.screenshot(window, screenshots / "sso-page-typed.png")
            display.key("Return")
            client.wait_for_line(STARTED, 120)
            self.assertEqual(self.requests_to(demo, "/createAccount.php"), 1)
            # A brand-new account has no history on other devices: no
            # new-device greeting.
            self.assertNotIn(GREETING, "\n".join(client.lines))
            time.sleep(1)
            display.screenshot(window, screenshots / "sso-signed-in.png")
            display.close(window)
            self.assertEqual(client.finish(60), 0, client.tail())

            # The second start: the cached keys, nothing typed.
            again = session.follow(self.start_with_provider(demo))
            window = session.window
            again.wait_for_line(STARTED, 120)
            self.assertEqual(self.requests_to(demo, "/createAccount.php"), 1)

            # Signing out (the side menu's Log out) ends the sign-on
            # session at the server.
            _, _, width, height = display.geometry(window)
            drawer = (self.px(150), self.px(240), self.px(160), self.px(250))
            # The sign-in card is white where the open menu is: wait for
            # the main screen, whose closed menu leaves no white there.
            self.until(lambda: WHITE not in display.screenshot(window, screenshots / "sso-main.png").crop(
                drawer).getdata(), "the main screen did not show", 60)

            def menu_open():
                if WHITE in display.screenshot(window, screenshots / "sso-menu.png").crop(drawer).getdata():
                    return True
                display.click(window, width - self.px(100), height // 2)
                display.key("slash", ctrl=True)
                return False

            def ask_to_log_out():
                self.until(menu_open, "the side menu did not open", 30)
                time.sleep(0.5)
                display.click(window, self.px(50), self.px(281))
                # A sign-on user confirms: the box's CONFIRM, in the
                # accent colour; nothing is ended before it.
                return self.until(lambda: self.accent_button(display.screenshot(
                    window, screenshots / "sso-logout-confirm.png")), "no log-out confirmation", 30)

            # Cancel, left of CONFIRM, keeps the session.
            confirm = ask_to_log_out()
            display.click(window, confirm[0] - self.px(128), confirm[1])
            self.until(lambda: self.accent_button(display.screenshot(
                window, screenshots / "sso-logout-cancelled.png")) is None, "the confirmation stayed", 30)
            self.assertEqual(self.requests_to(demo, "/doSSOLogout.php"), 0)
            self.assertFalse(any("APPLICATION STATE TRANSITION: LOGOUT" in line for line in again.lines))
            confirm = ask_to_log_out()
            self.assertEqual(self.requests_to(demo, "/doSSOLogout.php"), 0)
            display.click(window, *confirm)
            self.until(lambda: self.requests_to(demo, "/doSSOLogout.php") == 1, "no sign-on logout at the server")
            again.wait_for_line("APPLICATION STATE TRANSITION: LOGOUT", 60)


if __name__ == "__main__":
    run_tests(globals(), "--script", "--build", scale=True)
