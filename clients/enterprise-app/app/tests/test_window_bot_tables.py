"""A bot's table of choices in the real window, between separate processes:
the program started as `make run` starts it, signed in as ana; cleo's
headless client is a bot on the server and sends ana a table of ten
flights. Her conversation shows the table's first eight rows with the
pages' arrows; the next page holds the other two, and the select column
of the ninth answers cleo with its response, as ana's own message.

    test_window_bot_tables.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import json
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

SELECT = (186, 100, 0)  # the select column's text (the theme's dark accent)
FLIGHTS = [{"first": f"ZV{100 + i}", "second": f"{8 + i}:15", "response": f"/book ZV{100 + i}"} for i in range(1, 11)]


class WindowBotTablesTest(PeerSteps, unittest.TestCase):
    def select_rows(self, image, pane, centre=None):
        """The select column's cells as (top, bottom, left, right) runs of
        its text colour, top to bottom, within 30 px of the column's
        `centre` when given; runs wider than a cell's text (the focus frame
        of a row has that colour too) are left out."""
        left, top, right, bottom = pane
        if centre is not None:
            left, right = max(left, centre - self.px(30)), min(right, centre + self.px(30))
        runs = []
        for y in range(top, bottom):
            xs = [x for x in range(left, right) if image.getpixel((x, y))[:3] == SELECT]
            if not xs:
                continue
            if runs and y - runs[-1][1] <= self.px(4):
                runs[-1][1] = y
                runs[-1][2] = min(runs[-1][2], min(xs))
                runs[-1][3] = max(runs[-1][3], max(xs))
            else:
                runs.append([y, y, min(xs), max(xs)])
        # A text's run is taller than a line and narrower than the column.
        return [r for r in runs if r[1] - r[0] > self.px(3) and r[3] - r[2] < self.px(55)]

    def wait_for_rows(self, display, window, pane, fits, path, centre=None, timeout=60):
        """The choosable rows once `fits(number of rows)` holds in two
        screenshots half a second apart."""
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            rows = self.select_rows(image, pane, centre)
            if fits(len(rows)):
                time.sleep(0.5)
                image = display.screenshot(window, path)
                again = self.select_rows(image, pane, centre)
                if again == rows:
                    return rows
            self.assertLess(time.monotonic(), deadline, f"{len(rows)} choosable rows ({path.name})")
            time.sleep(0.3)

    def test_a_bot_table_pages_and_answers(self):
        profiles = {"cleo": {"firstName": "Cleo", "lastName": "Flights", "isBot": True}}
        with self.signed_in_as_ana("window-bot-tables-", "bot-tables-splash.png", profiles) as (
                display, window, cleo, screenshots):
            # Cleo's greeting opens her conversation.
            answer = cleo.command(f"send {ANA} Hello Ana, I book flights.", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "bot-tables-unread.png")
            self.open_first_row(display, window, rail, screenshots / "bot-tables-opened.png")
            # A table without rows, or not JSON, is refused before anything is sent.
            for bad in ('{"name": "Flights", "firstColumnName": "Flight"}', "not json"):
                refused = cleo.command(f"send-table {ANA} {bad}", timeout=60)
                self.assertFalse(refused.get("ok"), refused)
            table = {"text": "Which flight?", "name": "Flights to Oslo", "firstColumnName": "Flight",
                     "secondColumnName": "Leaves", "actionColumnName": "Book", "items": FLIGHTS}
            answer = cleo.command(f"send-table {ANA} {json.dumps(table)}", timeout=120)
            self.assertTrue(answer.get("ok"), answer)

            pane = self.message_pane(display, window, rail)
            # Eight rows; a window at twice the scale has room for the lower
            # half of the table, which its list shows.
            page = (lambda n: n == 8) if self.scale == 1 else (lambda n: 3 <= n <= 8)
            first = self.wait_for_rows(display, window, pane, page, screenshots / "bot-table-page-1.png")
            # Rows of one height, one under the other.
            steps = {b[0] - a[0] for a, b in zip(first, first[1:])}
            self.assertLessEqual(max(steps) - min(steps), self.px(2), first)
            # The pages' next arrow: right of the select column, under the
            # last row.
            select_centre = (first[-1][2] + first[-1][3]) // 2
            row_height = min(steps)
            display.click(window, select_centre + self.px(28),
                          first[-1][1] + row_height // 2 + self.px(24))
            second = self.wait_for_rows(display, window, pane, lambda n: n == 2, screenshots / "bot-table-page-2.png",
                                        select_centre)
            # The first of them is ZV109: its response answers cleo.
            display.click(window, (second[0][2] + second[0][3]) // 2, (second[0][0] + second[0][1]) // 2)
            reply = self.wait_for_message_from(cleo, ANA, "/book ZV109", timeout=60)
            self.assertEqual(reply["body"].strip(), "/book ZV109")
            display.screenshot(window, screenshots / "bot-table-answered.png")


if __name__ == "__main__":
    run_tests(globals(), "--script", "--build", scale=True)
