"""Blocking and unblocking in the real window, between separate processes:
the program started as `make run` starts it, signed in as ana; cleo and
ben write to her from headless clients of their own, so both are her
contacts. Ana blocks cleo with her row's Block in the contacts
(Ctrl+Shift+E): cleo leaves the list. Cleo writes again, then ben: ben's
row in the rail shows his message, cleo's row stays as it was. The
settings' blocked-users page (Ctrl+,) lists her; a click marks her for
unblocking, and once the page is left she is back among the contacts, and
her next message shows in the rail. Blocked, she stays so on the server's
copy of the contacts and in the program's next run.

    test_window_blocked.py --script scripts/run-demo --build BUILD [--screenshots DIR]
"""

import sys
import time
import unittest
from pathlib import Path

from PIL import ImageChops

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

CLEO = "cleo@demo.example"

AVATAR = (255, 235, 204)  # the theme's strong tint, behind a person's initials


def same_picture(a, b):
    """No pixel differs by more than a few levels: a row redrawn with the
    same text can differ by one level in its anti-aliasing; a new message
    changes whole glyphs."""
    return max(high for _, high in ImageChops.difference(a.convert("RGB"), b.convert("RGB")).getextrema()) <= 16


class WindowBlockedTest(PeerSteps, unittest.TestCase):

    def avatar_rows(self, image, left):
        """Runs of screen rows with a person's badge near `left`, under the
        header: one per person listed."""
        runs, inside = 0, False
        for y in range(self.px(60), image.height):
            hit = AVATAR in image.crop((left, y, left + self.px(40), y + 1)).getdata()
            if hit and not inside:
                runs += 1
            inside = hit
        return runs

    def wait_for_rows(self, display, window, left, count, path, what, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            rows = self.avatar_rows(image, left)
            if rows == count:
                return image
            self.assertLess(time.monotonic(), deadline, f"{what} ({rows} rows, {path.name})")
            time.sleep(0.3)

    def test_block_and_unblock(self):
        with self.signed_in_as_ana("window-blocked-", "blocked-splash.png") as (
                display, window, cleo, screenshots):
            ben = self.demo.drivers["ben"]
            for driver, line in ((cleo, "Hello from Cleo"), (ben, "Hello from Ben")):
                answer = driver.command(f"send {ANA} {line}", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
            self.wait_for_unread(display, window, screenshots / "blocked-unread.png")
            rail = self.rail_width(display, window)
            _, _, width, _ = display.geometry(window)
            list_left = rail + self.px(24)
            # The contacts: ben (B) then cleo (C), each under its letter.
            display.key("e", shift=True, ctrl=True)
            self.wait_for_rows(display, window, list_left, 2, screenshots / "blocked-contacts.png",
                               "the contacts do not list ben and cleo")
            display.click(window, width - self.px(74), self.px(56 + 30 + 28 + 30 + 28 + 44))
            self.wait_for_rows(display, window, list_left, 1, screenshots / "blocked-done.png",
                               "cleo stays among the contacts once blocked")

            # The rail's unread rows: ben's (he wrote last) above cleo's.
            ben_row = (0, self.px(60 + 28), rail, self.px(60 + 28 + 56))
            cleo_row = (0, self.px(60 + 28 + 56), rail, self.px(60 + 28 + 2 * 56))
            before = display.screenshot(window, screenshots / "blocked-rail.png")
            for driver, line in ((cleo, "Second from Cleo"), (ben, "Second from Ben")):
                answer = driver.command(f"send {ANA} {line}", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
            deadline = time.monotonic() + 60
            while True:
                after = display.screenshot(window, screenshots / "blocked-rail-after.png")
                if after.crop(ben_row).tobytes() != before.crop(ben_row).tobytes():
                    break
                self.assertLess(time.monotonic(), deadline, "ben's second message does not show")
                time.sleep(0.3)
            time.sleep(1)
            after = display.screenshot(window, screenshots / "blocked-rail-after.png")
            self.assertTrue(same_picture(after.crop(cleo_row), before.crop(cleo_row)),
                             "a message of the blocked cleo shows")

            # The blocked-users page lists her; marked and left, she is back.
            display.key("comma", ctrl=True)
            time.sleep(1)
            pages_left = rail + self.px(20)
            # The pages' list, rows 41 px high: Messages, Support, Logging,
            # Blocked users, Calling.
            display.click(window, pages_left + self.px(40), self.px(56 + 8 + 20 + 3 * 41))
            settings_left = rail + min(self.px(200), (width - rail) // 3) + self.px(24)
            page = self.wait_for_rows_text(display, window, screenshots / "blocked-page.png")
            display.click(window, settings_left + self.px(60), page)
            time.sleep(0.5)
            display.screenshot(window, screenshots / "blocked-marked.png")
            display.key("e", shift=True, ctrl=True)
            self.wait_for_rows(display, window, list_left, 2, screenshots / "blocked-unblocked.png",
                               "cleo is not back among the contacts once unblocked")
            before = display.screenshot(window, screenshots / "blocked-rail-unblocked.png")
            answer = cleo.command(f"send {ANA} Third from Cleo", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rows = (0, self.px(60 + 28), rail, self.px(60 + 28 + 2 * 56))
            deadline = time.monotonic() + 60
            while display.screenshot(window, screenshots / "blocked-rail-cleo.png").crop(rows).tobytes() \
                    == before.crop(rows).tobytes():
                self.assertLess(time.monotonic(), deadline, "cleo's message after the unblock does not show")
                time.sleep(0.3)

    def text_span(self, image, left):
        """The width of the text in the middle of the contacts list (the
        empty list's line), in screen pixels."""
        middle = (self.px(56) + image.height) // 2  # under the header
        top, bottom = middle - self.px(24), middle + self.px(24)
        xs = [x for x in range(left, image.width) for y in range(top, bottom, 2)
              if max(image.getpixel((x, y))[:3]) < 160]
        return max(xs) - min(xs) if xs else 0

    def test_everyone_blocked_is_told_apart_from_no_contacts(self):
        """Both contacts blocked, the empty list says so, in a line much
        longer than the one of a user without contacts."""
        with self.signed_in_as_ana("window-all-blocked-", "all-blocked-splash.png") as (
                display, window, cleo, screenshots):
            rail = self.rail_width(display, window)
            _, _, width, _ = display.geometry(window)
            list_left = rail + self.px(24)
            display.key("e", shift=True, ctrl=True)
            empty = self.wait_for_rows(display, window, list_left, 0, screenshots / "all-blocked-none.png",
                                       "the contacts are not empty")
            time.sleep(0.5)
            empty = display.screenshot(window, screenshots / "all-blocked-none.png")
            none_span = self.text_span(empty, rail + self.px(8))
            self.assertGreater(none_span, 0)
            display.key("Escape")
            ben = self.demo.drivers["ben"]
            for driver, line in ((cleo, "Hello from Cleo"), (ben, "Hello from Ben")):
                answer = driver.command(f"send {ANA} {line}", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
            self.wait_for_unread(display, window, screenshots / "all-blocked-unread.png")
            display.key("e", shift=True, ctrl=True)
            self.wait_for_rows(display, window, list_left, 2, screenshots / "all-blocked-contacts.png",
                               "the contacts do not list ben and cleo")
            # Cleo's Block (the second row), then ben's (the only one left).
            display.click(window, width - self.px(74), self.px(56 + 30 + 28 + 30 + 28 + 44))
            self.wait_for_rows(display, window, list_left, 1, screenshots / "all-blocked-cleo.png",
                               "cleo stays among the contacts once blocked")
            display.click(window, width - self.px(74), self.px(56 + 30 + 28 + 22))
            self.wait_for_rows(display, window, list_left, 0, screenshots / "all-blocked-both.png",
                               "ben stays among the contacts once blocked")
            time.sleep(0.5)
            blocked = display.screenshot(window, screenshots / "all-blocked.png")
            self.assertGreater(self.text_span(blocked, rail + self.px(8)), 2 * none_span)



    def test_block_kept_after_a_restart_and_on_the_server(self):
        """Cleo blocked in the contacts: the contacts' backup on the server
        has her blocked (ana's other device restores it so), and in the next
        run of the program her new message still does not show while ben's
        does."""
        with self.restartable_demo("window-blocked-restart-") as (display, demo, client, start_again, _, screenshots):
            window = client.wait_for_window(display, 240)
            display.screenshot_when_drawn(window, screenshots / "restart-splash.png")
            self.sign_in(display, window, ANA, demo.passwords["ana"], client, screenshots)
            cleo, ben = demo.drivers["cleo"], demo.drivers["ben"]
            for driver, line in ((cleo, "Hello from Cleo"), (ben, "Hello from Ben")):
                answer = driver.command(f"send {ANA} {line}", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
            self.wait_for_unread(display, window, screenshots / "restart-unread.png")
            rail = self.rail_width(display, window)
            _, _, width, _ = display.geometry(window)
            display.key("e", shift=True, ctrl=True)
            self.wait_for_rows(display, window, rail + self.px(24), 2, screenshots / "restart-contacts.png",
                               "the contacts do not list ben and cleo")
            display.click(window, width - self.px(74), self.px(56 + 30 + 28 + 30 + 28 + 44))
            self.wait_for_rows(display, window, rail + self.px(24), 1, screenshots / "restart-blocked.png",
                               "cleo stays among the contacts once blocked")

            # The contacts' backup reaches the server with cleo blocked.
            other = demo.drivers["ana"]
            deadline = time.monotonic() + 120
            while True:
                other.command("restore", timeout=60)
                if other.command(f"user {CLEO}", timeout=30).get("blocked"):
                    break
                self.assertLess(time.monotonic(), deadline, "the server's contacts do not have cleo blocked")
                time.sleep(1)

            display.close(window)
            self.assertEqual(client.finish(60), 0, client.tail())
            client = start_again()
            window = client.wait_for_window(display, 240)
            display.screenshot_when_drawn(window, screenshots / "restart-again.png")
            self.sign_in_again(display, window, demo.passwords["ana"], client, screenshots / "restart-login.png")
            self.wait_for_unread(display, window, screenshots / "restart-rail.png")
            time.sleep(1)
            ben_row = (0, self.px(60 + 28), rail, self.px(60 + 28 + 56))
            cleo_row = (0, self.px(60 + 28 + 56), rail, self.px(60 + 28 + 2 * 56))
            before = display.screenshot(window, screenshots / "restart-rail.png")
            for driver, line in ((cleo, "After the restart, from Cleo"), (ben, "After the restart, from Ben")):
                answer = driver.command(f"send {ANA} {line}", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
            deadline = time.monotonic() + 60
            while True:
                after = display.screenshot(window, screenshots / "restart-rail-after.png")
                if after.crop(ben_row).tobytes() != before.crop(ben_row).tobytes():
                    break
                self.assertLess(time.monotonic(), deadline, "ben's message after the restart does not show")
                time.sleep(0.3)
            time.sleep(1)
            after = display.screenshot(window, screenshots / "restart-rail-after.png")
            self.assertTrue(same_picture(after.crop(cleo_row), before.crop(cleo_row)),
                             "a message of the blocked cleo shows after the restart")

    def wait_for_rows_text(self, display, window, path, timeout=30):
        """The y of the blocked page's first row: the first line of the
        settings pane, under its explanation, that shows the danger
        colour's "Blocked" at the row's end."""
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            for y in range(self.px(120), image.height):
                row = image.crop((image.width // 2, y, image.width, y + 1)).getdata()
                if any(c[0] > 150 and c[1] < 60 and 15 < c[2] < 90 for c in row):
                    return y
            self.assertLess(time.monotonic(), deadline, f"the blocked-users page lists nobody ({path.name})")
            time.sleep(0.3)


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
