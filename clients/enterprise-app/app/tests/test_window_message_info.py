"""A message's delivery errors in the real window, between separate
processes: the program started as `make run` starts it, signed in as ana.
Cleo makes a group with ana and ben. While the server refuses ben's
validation, ana writes to the group: cleo receives the message, ben is left
out. The message's Info (the last entry of its menu, there as the send
reported errors) lists ben under the
reason he was not reached.

    test_window_message_info.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

BEN = "ben@demo.example"
SECTION = (244, 244, 244)  # a reason's header in the list (the sunken colour)


class WindowMessageInfoTest(PeerSteps, unittest.TestCase):
    def section_rows(self, image):
        """Rows of the window's middle where a reason's header spans."""
        width, height = image.size
        xs = (width // 2 - self.px(120), width // 2, width // 2 + self.px(120))
        return [y for y in range(height) if all(image.getpixel((x, y))[:3] == SECTION for x in xs)]

    def test_recipient_left_out_is_listed_with_its_reason(self):
        with self.signed_in_as_ana("window-info-", "info-splash.png") as (display, window, cleo, screenshots):
            ben = self.demo.drivers["ben"]
            answer = cleo.command(f"group-create {ANA},{BEN}", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            group = answer["vGroupId"]
            self.assertTrue(cleo.command(f"room-send {group} Hello both", timeout=120).get("ok"))
            rail = self.wait_for_unread(display, window, screenshots / "info-unread.png")
            self.open_first_row(display, window, rail, screenshots / "info-opened.png")
            pane = self.message_pane(display, window, rail)

            ben_hash = ben.command(f"validate {BEN}", timeout=60)["entries"][0]["serverIdHash"]
            self.demo.server.control("/_control/refuseValidation", {"users": [ben_hash]})
            display.type_text("Is everyone here")
            display.key("Return")
            self.wait_for_message_from(cleo, ANA, "Is everyone here")
            self.wait_for_newest_bubble(display, window, pane, "own", screenshots / "info-sent.png", 30)

            x, y = self.newest_own_bubble_point(display.screenshot(window, screenshots / "info-sent.png"), pane)
            around = (max(pane[0], x - self.px(250)), max(pane[1], y - self.px(250)), pane[2], pane[3])
            before = self.settled(display, window, around, screenshots / "info-sent.png")
            display.click(window, x, y, button=3)
            deadline = time.monotonic() + 30
            while display.screenshot(window, screenshots / "info-menu.png").crop(around).tobytes() == \
                    before.crop(around).tobytes():
                self.assertLess(time.monotonic(), deadline, "the message's menu did not open")
                time.sleep(0.1)
            # Info is the menu's last entry.
            for _ in range(10):
                display.key("Down")
            display.key("Return")
            deadline = time.monotonic() + 30
            while True:
                image = display.screenshot(window, screenshots / "message-info.png")
                if len(self.section_rows(image)) >= self.px(20):
                    break
                self.assertLess(time.monotonic(), deadline, "the message's info lists no one")
                time.sleep(0.3)
            # One reason, so one header.
            rows = self.section_rows(image)
            self.assertLessEqual(rows[-1] - rows[0], self.px(30), rows)
            display.key("Return")
            self.demo.server.control("/_control/refuseValidation", {"users": []})


if __name__ == "__main__":
    run_tests(globals(), "--script", "--build", scale=True)
