"""The profile screen in the real window, against `make run`'s demo: ana
signed in on this computer opens My profile from the side menu (Ctrl+/).
Its device list is the server's: this computer and the one other device
ana's account has (her headless client), each once, and only the other one
offers Suspend.

    test_window_profile.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

WHITE = (255, 255, 255)
BUTTON_EDGE = (205, 205, 205)  # the outlined buttons' border (the theme's divider)


class WindowProfileTest(PeerSteps, unittest.TestCase):

    def button_edges(self, image, left):
        """Rows right of `left` crossed by an outlined button's top or bottom
        edge (under the header): two per button."""
        edges, inside = 0, False
        for y in range(self.px(60), image.height):
            row = image.crop((left, y, image.width, y + 1)).getdata()
            hit = sum(1 for c in row if c[:3] == BUTTON_EDGE) > self.px(60)
            if hit and not inside:
                edges += 1
            inside = hit
        return edges

    def test_profile_lists_the_accounts_devices(self):
        with self.signed_in_as_ana("window-profile-", "profile-splash.png") as (
                display, window, cleo, screenshots):
            drawer = (self.px(150), self.px(240), self.px(160), self.px(250))
            _, _, width, height = display.geometry(window)
            # The sign-in card is white where the open menu is: the main
            # screen first, whose closed menu leaves no white there.
            self.until(lambda: WHITE not in display.screenshot(window, screenshots / "profile-main.png").crop(
                drawer).getdata(), "the main screen did not show")

            def menu_open():
                if WHITE in display.screenshot(window, screenshots / "profile-menu.png").crop(drawer).getdata():
                    return True
                display.click(window, width - self.px(100), height // 2)
                display.key("slash", ctrl=True)
                return False
            self.until(menu_open, "the side menu did not open")
            time.sleep(0.5)
            menu = display.screenshot(window, screenshots / "profile-menu.png")
            display.click(window, self.px(50), self.px(MY_PROFILE_Y))
            image = self.wait_for_change(display, window, menu, screenshots / "profile.png")
            time.sleep(1)
            image = display.screenshot(window, screenshots / "profile.png")
            # Change picture, and one Suspend: this computer and one other
            # device.
            self.assertEqual(self.button_edges(image, self.rail_width(display, window) + self.px(16)), 4)


MY_PROFILE_Y = 93


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
