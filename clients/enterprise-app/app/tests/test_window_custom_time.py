"""A custom expiry in the real window, between separate processes: the
program started as `make run` starts it, signed in as ana, cleo's headless
client on the other side.

Ana opens her conversation with cleo, its details, and the expiry's
"Custom..." entry; she types 2, picks Hours and saves. Her next message
reaches cleo with that time to live.

    test_window_custom_time.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

FILL = (224, 224, 224)  # the pickers' background


class WindowCustomTimeTest(PeerSteps, unittest.TestCase):
    def test_a_custom_expiry_reaches_the_peer(self):
        with self.signed_in_as_ana("window-custom-time-", "custom-splash.png") as (display, window, cleo, shots):
            answer = cleo.command(f"send {ANA} Shall we keep this short?", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, shots / "custom-unread.png")
            self.open_first_row(display, window, rail, shots / "custom-opened.png")
            _, _, width, height = display.geometry(window)
            before = display.screenshot(window, shots / "custom-before-details.png")
            # The details button at the header's right end.
            display.click(window, width - self.px(32), self.px(28))
            image = self.wait_for_change(display, window, before, shots / "custom-details.png")
            x, y = self.expiry_picker(image, width)

            # Its list ends in "Custom..."; the highlight stops at the end.
            display.click(window, x, y)
            image = self.wait_for_change(display, window, image, shots / "custom-list.png")
            for _ in range(12):
                display.key("Down")
            display.key("Return")
            image = self.wait_for_change(display, window, image, shots / "custom-dialog.png")
            # The number has the focus; the unit follows (Days, then Hours).
            display.type_text("2")
            display.key("Tab")
            display.key("Down")
            image = self.wait_for_change(display, window, image, shots / "custom-time.png")
            display.key("Tab", shift=True)
            display.key("Return")
            self.wait_for_change(display, window, image, shots / "custom-saved.png")
            display.key("Escape")

            # The panel closed with Escape or not: a click in the composer.
            display.click(window, rail + self.px(200), height - self.px(37))
            display.type_text("Gone in two hours")
            display.key("Return")
            sent = self.wait_for_message_from(cleo, ANA, "Gone in two hours")
            self.assertEqual(sent.get("ttl"), 7200, sent)

    def expiry_picker(self, image, width):
        """The centre of the first picker (the fill colour) in the details
        panel on the window's right."""
        for y in range(self.px(40), image.height // 2):
            row = image.crop((width // 2, y, width, y + 1)).getdata()
            xs = [width // 2 + x for x, colour in enumerate(row) if colour[:3] == FILL]
            if len(xs) > self.px(60):
                return min(xs) + self.px(40), y + self.px(16)
        self.fail("no expiry picker in the details")


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
