"""A room's history in the real window, between separate processes: the
program started as `make run` starts it, signed in as ana. Cleo makes a room
with ana, renames it and saves a file of it; ana opens History from the
room's header (its views' menu): the room's changes, newest first, and the categories pick
exactly one of them each ("Settings": the new title, "Saved items": the
saved file).

    test_window_room_history.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

BUTTON = (239, 239, 239)    # a header button's face
ROW_LINE = (230, 230, 230)  # the line under each history entry


class WindowRoomHistoryTest(PeerSteps, unittest.TestCase):
    def header_buttons(self, image, rail):
        """The header's buttons as (left, right) runs of their face colour
        along a line near their top edge (clear of their icons), left to
        right."""
        y = self.px(15)
        runs = []
        for x in range(rail, image.width):
            if image.getpixel((x, y))[:3] == BUTTON:
                if runs and x - runs[-1][1] <= 1:
                    runs[-1][1] = x
                else:
                    runs.append([x, x])
        return [r for r in runs if r[1] - r[0] >= self.px(20)]

    def entries(self, image, pane):
        left, top, right, bottom = pane
        x = left + (right - left) // 2
        ys = [y for y in range(top, bottom) if image.getpixel((x, y))[:3] == ROW_LINE
              and image.getpixel((x + self.px(40), y))[:3] == ROW_LINE]
        return [y for y in ys if y - 1 not in ys]

    def wait_for_entries(self, display, window, pane, count, path, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            found = self.entries(display.screenshot(window, path), pane)
            if len(found) == count:
                return found
            self.assertLess(time.monotonic(), deadline, f"{len(found)} entries, not {count} ({path.name})")
            time.sleep(0.3)

    def pick(self, display, window, steps, path):
        """The category box (left of the close button), then `steps` down
        from the top entry and Return."""
        _, _, width, _ = display.geometry(window)
        display.click(window, width - self.px(110), self.px(32))
        before = display.screenshot(window, path)
        self.wait_for_change(display, window, before, path, 30)
        for _ in range(4):
            display.key("Up")
        for _ in range(steps):
            display.key("Down")
        display.key("Return")

    def test_history_lists_the_room_changes_by_category(self):
        with self.signed_in_as_ana("window-history-", "history-splash.png") as (display, window, cleo, screenshots):
            answer = cleo.command(f"room-create Plans {ANA}", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            room = answer["vGroupId"]
            self.assertTrue(cleo.command(f"room-title {room} Plans for May", timeout=120).get("ok"))
            report = Path(self.program_home) / "plan.txt"
            report.write_text("The plan.\n" * 50)
            sent = cleo.command(f"send-file {room} {report} text/plain", timeout=300)
            self.assertTrue(sent.get("ok"), sent)
            saved = cleo.command(f"save-file {room} {sent['msgId']}", timeout=120)
            self.assertTrue(saved.get("ok"), saved)
            self.assertTrue(cleo.command(f"room-send {room} All set", timeout=120).get("ok"))

            rail = self.wait_for_unread(display, window, screenshots / "history-unread.png")
            # The room opens (its header with call, the room's views and
            # details); its messages may still be arriving, which the
            # history follows.
            display.click(window, self.px(150), self.px(60 + 28 + 28))
            pane = self.message_pane(display, window, rail)
            panel = (pane[0], self.px(60), pane[2], pane[3])
            deadline = time.monotonic() + 30
            while True:
                image = display.screenshot(window, screenshots / "history-opened.png")
                buttons = self.header_buttons(image, rail)
                if len(buttons) >= 3:
                    break
                self.assertLess(time.monotonic(), deadline, f"the room's header shows {buttons}")
                time.sleep(0.3)
            views = buttons[-2]
            display.click(window, (views[0] + views[1]) // 2, self.px(28))
            menu = screenshots / "room-history-menu.png"
            self.wait_for_change(display, window, image, menu, 30)
            display.key("Down")
            display.key("Down")
            display.key("Return")
            # The room's creation, its new title and the saved file at least.
            deadline = time.monotonic() + 30
            while len(self.entries(display.screenshot(window, screenshots / "room-history.png"), panel)) < 3:
                self.assertLess(time.monotonic(), deadline, "the history shows fewer than three changes")
                time.sleep(0.3)

            self.pick(display, window, 2, screenshots / "room-history-settings-menu.png")
            self.wait_for_entries(display, window, panel, 1, screenshots / "room-history-settings.png")
            self.pick(display, window, 3, screenshots / "room-history-saved-menu.png")
            self.wait_for_entries(display, window, panel, 1, screenshots / "room-history-saved.png")


if __name__ == "__main__":
    run_tests(globals(), "--script", "--build", scale=True)
