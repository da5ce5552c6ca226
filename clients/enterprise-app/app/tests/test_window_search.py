"""Message search in the real window, between separate processes: the
program started as `make run` starts it, signed in as ana. Cleo writes
two messages about the budget, ben one about a holiday; ana reads both
conversations, ben's last. Ctrl+F opens the search panel over the pane and
"budget", typed key by key (each key restarts the running search), lists
exactly cleo's two messages under one section; a click on the first opens
cleo's conversation (its header, not ben's) and closes
the panel.

    test_window_search.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

SUNKEN = (244, 244, 244)    # a section header's face
SEPARATOR = (230, 230, 230)  # the line under each result row


def runs(values, gap=1):
    """Groups of sorted numbers no more than `gap` apart: [(first, last)]."""
    groups = []
    for v in sorted(values):
        if groups and v - groups[-1][1] <= gap:
            groups[-1][1] = v
        else:
            groups.append([v, v])
    return groups


def differing(a, b):
    """How many pixels two images of one size differ in."""
    return sum(1 for p, q in zip(a.getdata(), b.getdata()) if p != q)


class WindowSearchTest(PeerSteps, unittest.TestCase):
    def header_box(self, display, window, rail):
        _, _, width, _ = display.geometry(window)
        return (rail + self.px(8), 0, width - self.px(8), self.px(56))

    def panel_rows(self, image, pane):
        """The section headers and the result rows' separators in the panel
        (each a run of rows y): what the results list shows."""
        left, top, right, bottom = pane
        # Right of any header's title, clear of the rows' texts' ends.
        x_left, x_right = left + (right - left) * 3 // 5, right - self.px(60)
        headers, separators = [], []
        for y in range(top, bottom):
            a, b = image.getpixel((x_left, y))[:3], image.getpixel((x_right, y))[:3]
            if a == SUNKEN and b == SUNKEN:
                headers.append(y)
            elif a == SEPARATOR and b == SEPARATOR:
                separators.append(y)
        return runs(headers), runs(separators)

    def search(self, display, window, pane, text, screenshots, want_rows, timeout=60):
        """Ctrl+F, then the text key by key, until the list shows one
        section and `want_rows` rows; that screenshot and its row lines."""
        deadline = time.monotonic() + timeout
        while True:
            display.key("f", ctrl=True)
            display.type_text(text)
            settle = time.monotonic() + 10
            while time.monotonic() < settle:
                image = display.screenshot(window, screenshots / "search-panel.png")
                headers, separators = self.panel_rows(image, pane)
                below = [s for s in separators if headers and s[0] > headers[0][1]]
                if len(headers) == 1 and len(below) == want_rows:
                    return image, headers, below
                time.sleep(0.3)
            # Not yet read on ana's side: close the panel and search again.
            self.assertLess(time.monotonic(), deadline, f"search shows {headers} {separators}")
            display.key("Escape")

    def test_search_finds_and_opens_the_message(self):
        with self.signed_in_as_ana("window-search-", "search-splash.png") as (display, window, cleo, screenshots):
            for text in ("The budget draft is in the folder", "Cleo here: budget approved for Friday"):
                answer = cleo.command(f"send {ANA} {text}", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "search-unread.png")
            self.open_first_row(display, window, rail, screenshots / "search-cleo.png")
            # Cleo's conversation is open and read: its header, for later.
            cleo_header = display.screenshot(window, screenshots / "search-cleo.png").crop(
                self.header_box(display, window, rail))

            ben = self.demo.drivers["ben"]
            answer = ben.command(f"send {ANA} Holiday plans for August", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            self.wait_for_unread(display, window, screenshots / "search-ben-unread.png")
            self.open_first_row(display, window, rail, screenshots / "search-ben.png")
            ben_header = display.screenshot(window, screenshots / "search-ben.png").crop(
                self.header_box(display, window, rail))
            self.assertGreater(differing(ben_header, cleo_header), self.px(100), "ben's conversation should be open now")

            pane = self.message_pane(display, window, rail)
            pane = (pane[0], self.px(100), pane[2], pane[3])
            image, headers, rows = self.search(display, window, pane, "budget", screenshots, 2)
            self.assertEqual(len(rows), 2, rows)

            first_row_y = (headers[0][1] + rows[0][0]) // 2
            display.click(window, pane[0] + self.px(120), first_row_y)
            deadline = time.monotonic() + 30
            while True:
                shot = display.screenshot(window, screenshots / "search-opened.png")
                header = shot.crop(self.header_box(display, window, rail))
                headers_now, _ = self.panel_rows(shot, pane)
                # Cleo's header (the title's pixels), not ben's; the panel gone.
                if differing(header, cleo_header) * 4 < differing(header, ben_header) and not headers_now:
                    break
                self.assertLess(time.monotonic(), deadline, "cleo's conversation did not open from the result")
                time.sleep(0.3)


if __name__ == "__main__":
    run_tests(globals(), "--script", "--build", scale=True)
