"""The organisation's people in the real window: the program started as
`make run` starts it, with 2,500 people in the server's directory, signed in
as ana. Ctrl+Shift+D shows the network directory, whose first page of 1,000
comes with the tab and whose next page comes as the list is scrolled to its
end; Ctrl+Shift+E shows the contacts, and typing part of a name there finds
that one person in the server's directory. The search field shows whole: at
2x the pane is too narrow for it beside the tabs, and it has a row of its
own under them.

    test_window_people.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import json
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

PEOPLE = 2500
AVATAR = (255, 235, 204)  # the theme's strong tint, behind a person's initials
FOCUS_FRAME = (186, 100, 0)  # the focused field's frame, the theme's dark accent


def directory():
    return [{"username": f"person{i:04d}@dir.example", "uname": f"{i:064x}", "full_name": f"Person {i:04d}"}
            for i in range(PEOPLE)]


class WindowPeopleTest(PeerSteps, unittest.TestCase):

    def requests_to(self, path):
        log = json.loads(self.demo.server.control("/_control/requests"))
        entries = log.get("requests", log) if isinstance(log, dict) else log
        return [entry for entry in entries if str(entry.get("target", "")).endswith(path)]

    def wait_for_requests(self, path, count, timeout=60):
        self.until(lambda: len(self.requests_to(path)) >= count, f"fewer than {count} requests to {path}", timeout)

    def avatar_rows(self, image, rail):
        """The runs of screen rows, under the right pane's header, that show
        a person's badge near the list's left edge: one per person shown."""
        left, right = rail + self.px(24), rail + self.px(64)
        runs, inside = 0, False
        for y in range(self.px(60), image.height):
            hit = AVATAR in image.crop((left, y, right, y + 1)).getdata()
            if hit and not inside:
                runs += 1
            inside = hit
        return runs

    def focus_frame(self, image, rail):
        """The box (left, top, right, bottom) of the focus frame's pixels in
        the right pane's top, or None."""
        top_part = image.convert("RGB").crop((rail, 0, image.width, self.px(140)))
        points = [(i % top_part.width, i // top_part.width) for i, colour in enumerate(top_part.getdata())
                  if colour == FOCUS_FRAME]
        if not points:
            return None
        xs, ys = [x for x, _ in points], [y for _, y in points]
        return rail + min(xs), min(ys), rail + max(xs), max(ys)

    def wait_for_avatar_rows(self, display, window, rail, path, check, what, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            rows = self.avatar_rows(display.screenshot(window, path), rail)
            if check(rows):
                return rows
            self.assertLess(time.monotonic(), deadline, f"{what} ({rows} rows shown, {path.name})")
            time.sleep(0.3)

    def test_directory_pages_and_search(self):
        with self.signed_in_as_ana("window-people-", "people-splash.png", directory=directory()) as (
                display, window, cleo, screenshots):
            rail = self.rail_width(display, window)
            _, _, width, height = display.geometry(window)
            # The network directory: the first page comes with the tab.
            display.key("d", shift=True, ctrl=True)
            self.wait_for_requests("/directory/index", 1)
            self.wait_for_avatar_rows(display, window, rail, screenshots / "directory.png",
                                      lambda rows: rows >= 5, "the directory shows no people")
            # Once the list has laid the page out and stands still, it has
            # asked for no more.
            pane = (rail, self.px(60), width, height)
            self.settled(display, window, pane, screenshots / "directory.png")
            self.assertEqual(len(self.requests_to("/directory/index")), 1, "more than the first page at once")
            # Scrolled to the end of the first 1,000 (rows 56 px high), the
            # next page is asked for.
            centre = (rail + (width - rail) // 2, height // 2)

            def scrolled_to_next_page():
                if len(self.requests_to("/directory/index")) >= 2:
                    return True
                display.wheel(window, *centre, 60)
                return False
            self.until(scrolled_to_next_page, "scrolling to the end asked for no next page", 120, pause=0)
            scrolled = self.settled(display, window, pane, screenshots / "directory-scrolled.png")

            # The contacts, searched by part of a name: the one person of the
            # server's directory with it shows.
            display.key("e", shift=True, ctrl=True)
            self.wait_for_change(display, window, scrolled, screenshots / "contacts.png")
            self.settled(display, window, (rail, 0, width, height), screenshots / "contacts.png")
            display.click(window, width - self.px(16 + 40), self.px(28))
            display.type_text("person 1234")
            self.wait_for_requests("/directory/search", 1)
            self.wait_for_avatar_rows(display, window, rail, screenshots / "contacts-search.png",
                                      lambda rows: rows == 1, "the search does not show exactly one person")
            image = display.screenshot(window, screenshots / "contacts-search.png")
            # The focused field, whole and inside the window: its right edge
            # short of the window's, with its frame's right side.
            frame = self.focus_frame(image, rail)
            self.assertIsNotNone(frame, "no focused search field in the pane's header")
            left, top, right, bottom = frame
            self.assertLess(right, width - self.px(4), f"the search field runs off the window's side {frame}")
            self.assertEqual(image.convert("RGB").getpixel((right, (top + bottom) // 2)), FOCUS_FRAME,
                             f"the search field's frame has no right side {frame}")
            if self.scale == 1:
                # Beside the tabs, in the header's one row.
                self.assertLess(bottom, self.px(56), f"the search field left the tabs' row {frame}")


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
