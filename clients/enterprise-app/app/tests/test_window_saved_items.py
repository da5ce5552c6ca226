"""A group's saved items in the real window, between separate processes:
the program started as `make run` starts it, signed in as ana. Cleo makes a
group with ana (both its moderators) and writes a link into it; ana saves
the link from the message's menu, cleo's client lists it among the group's
saved items. Cleo sends a file; ana saves it the same way and cleo's list
has it too. Ctrl+P opens the saved items over ana's pane: the file's row,
renamed from its menu (cleo's list follows), then the links tab with the
link, removed from its menu (gone from cleo's list too).

    test_window_saved_items.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, OTHER_BUBBLE, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

LINK = "https://plans.example.org/q3-roadmap"
FILE_BADGE = (255, 235, 204)  # a saved file's type badge (the strong tint)
ROW_LINE = (230, 230, 230)    # the line under each saved item


class WindowSavedItemsTest(PeerSteps, unittest.TestCase):
    def newest_other_bubble_point(self, image, box):
        left, top, right, bottom = box
        for y in range(bottom - 1, top, -1):
            row = list(image.crop((left, y, right, y + 1)).getdata())
            if OTHER_BUBBLE in row:
                return left + row.index(OTHER_BUBBLE) + self.px(6), y - self.px(4)
        self.fail("no bubble of cleo's in the pane")

    def save_newest(self, display, window, pane, path):
        """The newest message's menu (the right button on it); the first
        entry under Star is Save for a file or a link."""
        x, y = self.newest_other_bubble_point(display.screenshot(window, path), pane)
        around = (max(pane[0], x - self.px(50)), max(pane[1], y - self.px(250)), pane[2], pane[3])
        before = self.settled(display, window, around, path)
        display.click(window, x, y, button=3)
        self.wait_for_region_change(display, window, before, around, path.with_name(path.stem + "-menu.png"))
        for _ in range(8):
            display.key("Up")
        display.key("Down")
        display.key("Return")

    def cleo_lists(self, cleo, group, check, what, timeout=90):
        deadline = time.monotonic() + timeout
        while True:
            answer = cleo.command(f"saved-items {group}", timeout=90)
            if answer.get("ok") and check(answer):
                return answer
            self.assertLess(time.monotonic(), deadline, f"{what}: {answer}")
            time.sleep(0.3)

    def panel_lines(self, image, pane):
        """The rows' separator lines in the panel's list (the top y of each;
        a line is more than one pixel high when scaled)."""
        left, top, right, bottom = pane
        x = left + (right - left) // 2
        ys = [y for y in range(top, bottom) if image.getpixel((x, y))[:3] == ROW_LINE
              and image.getpixel((x + self.px(40), y))[:3] == ROW_LINE]
        return [y for y in ys if y - 1 not in ys]

    def row_menu(self, display, window, panel, steps, path):
        """The first row's menu button (right of the row), then `steps`
        entries down and Return."""
        image = display.screenshot(window, path)
        lines = self.panel_lines(image, panel)
        self.assertTrue(lines, "no saved item in the panel")
        row_y = lines[0] - self.px(36)
        box = (panel[0], panel[1], panel[2], panel[3])
        display.click(window, panel[2] - self.px(24), row_y)
        self.wait_for_region_change(display, window, image, box, path.with_name(path.stem + "-menu.png"))
        for _ in range(steps):
            display.key("Down")
        display.key("Return")

    def test_saved_in_the_window_seen_by_the_peer(self):
        with self.signed_in_as_ana("window-saved-", "saved-splash.png") as (display, window, cleo, screenshots):
            answer = cleo.command(f"group-create {ANA}", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            group = answer["vGroupId"]
            answer = cleo.command(f"room-send {group} The roadmap: {LINK} for May", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "saved-unread.png")
            self.open_first_row(display, window, rail, screenshots / "saved-opened.png")
            pane = self.message_pane(display, window, rail)
            self.wait_for_newest_bubble(display, window, pane, "other", screenshots / "saved-link.png", 30)

            self.save_newest(display, window, pane, screenshots / "saved-link.png")
            listing = self.cleo_lists(cleo, group, lambda a: a["links"], "the link is not among cleo's saved items")
            self.assertEqual([l["url"] for l in listing["links"]], [LINK])
            self.assertTrue(listing["links"][0]["pinnedBy"])

            report = Path(self.program_home) / "report.txt"
            report.write_text("The quarterly report.\n" * 100)
            answer = cleo.command(f"send-file {group} {report} text/plain", timeout=300)
            self.assertTrue(answer.get("ok"), answer)
            guid = answer["file"]["guid"]
            shot = screenshots / "saved-file.png"
            deadline = time.monotonic() + 60
            before = display.screenshot(window, shot)
            self.wait_for_change(display, window, before, shot, 60)
            self.settled(display, window, pane, shot)
            self.save_newest(display, window, pane, shot)
            listing = self.cleo_lists(cleo, group, lambda a: a["files"], "the file is not among cleo's saved items")
            self.assertEqual([(f["name"], f["guid"]) for f in listing["files"]], [("report.txt", guid)])

            # The saved items over ana's pane: the file's row first.
            panel = (pane[0], self.px(100), pane[2], pane[3])
            display.key("p", ctrl=True)
            deadline = time.monotonic() + 30
            while True:
                image = display.screenshot(window, screenshots / "saved-items.png")
                if FILE_BADGE in image.crop(panel).getdata() and self.panel_lines(image, panel):
                    break
                self.assertLess(time.monotonic(), deadline, "the saved file does not show in the panel")
                time.sleep(0.3)
            self.assertEqual(len(self.panel_lines(image, panel)), 1)

            # Rename from the row's menu (Copy file name, Rename): the
            # extension stays; cleo's list follows.
            self.row_menu(display, window, panel, 2, screenshots / "saved-rename.png")
            dialog = screenshots / "saved-rename-dialog.png"
            self.wait_for_change(display, window, display.screenshot(window, dialog), dialog, 30)
            display.type_text("summary")
            display.key("Return")
            self.cleo_lists(cleo, group, lambda a: [f["name"] for f in a["files"]] == ["summary.txt"],
                            "the new name did not reach cleo")

            # The links tab: the link's row; removed from its menu (Copy
            # link, Remove), it leaves cleo's list too.
            # The tabs: under the panel's title row, the links on the right.
            display.click(window, (pane[0] + pane[2]) // 2 + (pane[2] - pane[0]) // 4, self.px(82))
            deadline = time.monotonic() + 30
            while True:
                image = display.screenshot(window, screenshots / "saved-items-links.png")
                if FILE_BADGE not in image.crop(panel).getdata() and self.panel_lines(image, panel):
                    break
                self.assertLess(time.monotonic(), deadline, "the links tab does not show the link")
                time.sleep(0.3)
            self.row_menu(display, window, panel, 2, screenshots / "saved-remove.png")
            self.cleo_lists(cleo, group, lambda a: not a["links"] and a["files"], "the link stays in cleo's list")


if __name__ == "__main__":
    run_tests(globals(), "--script", "--build", scale=True)
