"""An installation is set up for an organisation in the real window,
against `make run`'s demo: SET UP FOR MY ORGANISATION on the first screen,
the registration token the administrator handed out typed, the token's
password asked for (a wrong one refused, the right one taken), and the
configuration service's servers and certificates applied; the sign-in
screen follows (saying so while the server's heartbeat fails), and a demo
user signs in to the conversation list.

    test_window_enterprise_config.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import secrets
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import PeerSteps, load_run_demo  # noqa: E402
from window_steps import Program, run_tests, screenshot_folder  # noqa: E402
from zemvo_xdisplay import XDisplay  # noqa: E402

WHITE = (255, 255, 255)
STARTED = "APPLICATION STATE TRANSITION: STARTED"
ASKS_PASSWORD = "ENTERPRISE CONFIG: the configuration asks for its password, attempts "
APPLIED = "ENTERPRISE CONFIG: configuration applied."
# The sign-in screen's notices are red (#d0021b); thin text at 1x has
# no pixel of exactly that colour, so any clearly red pixel counts.


def red_shown(image):
    # A line of red text has hundreds of such pixels; the fringe of a few
    # grey glyphs (the sign-in card's reset link) has one or two.
    return sum(1 for r, g, b in (p[:3] for p in image.getdata()) if r > 150 and g < 90 and b < 100) >= 20


class WindowEnterpriseConfigTest(PeerSteps, unittest.TestCase):

    def card_shown(self, display, window, path):
        _, _, width, height = display.geometry(window)
        centre = (width // 2 - 10, height // 2 - 10, width // 2 + 10, height // 2 + 10)
        return WHITE in display.screenshot(window, path).crop(centre).getdata()

    def open_config_screen(self, display, window, screenshots):
        """A click on the splash's "Set up for my organisation" in the top
        right corner, found by its text; whether the card shows."""
        path = screenshots / "config-token.png"
        if self.card_shown(display, window, path):
            return True
        image = display.screenshot(window, path)
        box = (image.width // 2, 0, image.width, self.px(60))
        corner = image.crop(box)
        dark = [(x, y) for y in range(corner.height) for x in range(corner.width)
                if sum(corner.getpixel((x, y))[:3]) < 450]
        if dark:
            xs, ys = [x for x, _ in dark], [y for _, y in dark]
            display.click(window, box[0] + (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)
            time.sleep(0.5)
        return False

    def test_registration_token_configures_the_installation(self):
        run_demo = load_run_demo(self.ARGS.script)
        with XDisplay() as display, tempfile.TemporaryDirectory(prefix="window-config-") as work:
            env = self.program_environment(display)
            env["HOME"] = work
            demo = run_demo.start(Path(self.ARGS.build).resolve(), Path(work) / "demo", env)
            screenshots = screenshot_folder(self.ARGS.screenshots, work)
            token = "acme-" + secrets.token_hex(4)
            password = secrets.token_urlsafe(9)
            host = demo.server.address[len("https://"):]
            demo.server.control("/_control/enterpriseConfig", {
                "token": token, "password": password,
                "config": {"servers": [host], "certificates": [Path(demo.server.ca_file).read_text()]}})
            client = Program(demo.client)
            try:
                window = client.wait_for_window(display, 240)
                display.screenshot_when_drawn(window, screenshots / "config-splash.png")
                self.assertFalse(self.card_shown(display, window, screenshots / "config-splash.png"))
                self.until(lambda: self.open_config_screen(display, window, screenshots),
                           "the configuration screen did not show", 30)
                time.sleep(0.5)  # the token field takes the focus once shown
                display.type_text(token)
                display.screenshot(window, screenshots / "config-token-typed.png")
                display.key("Return")
                client.wait_for_line(ASKS_PASSWORD + "0", 60)
                time.sleep(0.5)
                display.screenshot(window, screenshots / "config-password.png")
                display.type_text("not-" + password)
                display.key("Return")
                client.wait_for_line(ASKS_PASSWORD + "1", 60)
                time.sleep(0.5)
                display.screenshot(window, screenshots / "config-password-refused.png")
                self.assertFalse(any(APPLIED in line for line in client.lines))
                display.type_text(password)
                display.key("Return")
                client.wait_for_line(APPLIED, 60)
                client.wait_for_line("ENTERPRISE CONFIG: 1 server(s) configured.", 5)
                # The sign-in screen, its user field focused. While the
                # server's heartbeat fails it says the server cannot be
                # reached, and no longer once it answers again.
                time.sleep(0.5)
                display.screenshot(window, screenshots / "config-sign-in.png")
                demo.server.control("/_control/script", {"path": "/heartbeat.php", "httpStatus": 503, "times": 6})
                self.until(lambda: red_shown(display.screenshot(window, screenshots / "config-unreachable.png")),
                           "no notice of the unreachable server", 60)
                self.until(lambda: not red_shown(display.screenshot(window, screenshots / "config-reachable.png")),
                           "the notice stayed once the server answered", 60)
                display.type_text(run_demo.user_id("ana"))
                display.key("Tab")
                display.type_text(demo.passwords["ana"])
                display.key("Return")
                client.wait_for_line(STARTED, 120)
                time.sleep(1)
                display.screenshot(window, screenshots / "config-signed-in.png")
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
