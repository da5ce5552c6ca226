"""Markup and expiry in the real window, between separate processes: the
program started as `make run` starts it (scripts/run-demo's start), signed
in as ana, and cleo's headless client writing in a room with her.

    test_window_formatting.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, OTHER_BUBBLE, OWN_BUBBLE, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402


def is_red(colour):
    """The label's red, not the colour fringes of grey text."""
    r, g, b = colour[:3]
    return r > 200 and g < 80 and b < 80


def is_ink(colour):
    r, g, b = colour[:3]
    return 0.299 * r + 0.587 * g + 0.114 * b < 110


class WindowFormattingTest(PeerSteps, unittest.TestCase):
    """What cleo writes in a room with ana shows in ana's window with its
    markup: a bold message paints heavier strokes than the same words
    plain. Then cleo gives the room the shortest time-to-live there is, a
    minute: the label of her next message counts down in the seconds'
    red in ana's window and the row leaves when the message expires."""

    def bands(self, image, box):
        """The message bubbles in the box, top to bottom: (top, bottom, kind)."""
        left, top, right, bottom = box
        found = []
        for y in range(top, bottom):
            row = image.crop((left, y, right, y + 1)).getdata()
            kind = "own" if OWN_BUBBLE in row else "other" if OTHER_BUBBLE in row else None
            if kind and found and found[-1][1] == y and found[-1][2] == kind:
                found[-1] = (found[-1][0], y + 1, kind)
            elif kind:
                found.append((y, y + 1, kind))
        return [band for band in found if band[1] - band[0] > self.px(20)]

    def body_box(self, image, box, band):
        """The last line of text in a bubble: its message text."""
        left, _, right, _ = box
        lines = []
        for y in range(band[0], band[1]):
            if any(is_ink(c) for c in image.crop((left, y, right, y + 1)).getdata()):
                if lines and lines[-1][1] == y:
                    lines[-1][1] = y + 1
                else:
                    lines.append([y, y + 1])
        self.assertTrue(lines, "a bubble without text")
        return (left, lines[-1][0], right, lines[-1][1])

    def stroke_width(self, image, box):
        """The mean length of the runs of ink along the rows of the box."""
        left, top, right, bottom = box
        runs = []
        for y in range(top, bottom):
            run = 0
            for colour in image.crop((left, y, right, y + 1)).getdata():
                if is_ink(colour):
                    run += 1
                elif run:
                    runs.append(run)
                    run = 0
        self.assertTrue(runs, "no ink in the text")
        return sum(runs) / len(runs)

    def red_label(self, image, box, band):
        """The crop of the red remaining-time label in the bubble, or None."""
        left, _, right, _ = box
        xs, ys = [], []
        for y in range(band[0], band[1]):
            for x, colour in enumerate(image.crop((left, y, right, y + 1)).getdata()):
                if is_red(colour):
                    xs.append(left + x)
                    ys.append(y)
        if len(xs) < 3 * self.scale * self.scale:
            return None
        return image.crop((min(xs), min(ys), max(xs) + 1, max(ys) + 1)).tobytes()

    def newest_text(self, image, box, bands):
        """Where the last line of the newest bubble (cleo's) has ink, from
        its left to its right."""
        if not bands or bands[-1][2] != "other":
            return None
        left, top, right, bottom = self.body_box(image, box, bands[-1])
        xs = [x for y in range(top, bottom)
              for x, colour in enumerate(image.crop((left, y, right, y + 1)).getdata()) if is_ink(colour)]
        return min(xs), max(xs)

    def same_line(self, a, b):
        """The same text: a line moved by a fraction of a pixel draws its
        edges a pixel apart at most."""
        return a is not None and b is not None and all(abs(p - q) <= self.px(2) for p, q in zip(a, b))

    def wait_for_bands(self, display, window, box, path, check, what, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            bands = self.bands(image, box)
            if check(image, bands):
                return image, bands
            self.assertLess(time.monotonic(), deadline, f"{what} ({path.name})")
            time.sleep(0.2)

    def test_markup_shows_and_an_expiring_message_counts_down_and_leaves(self):
        signed_in = self.signed_in_as_ana("window-formatting-", "formatting-splash.png")
        with signed_in as (display, window, cleo, screenshots):
            room = cleo.command(f"room-create Style {ANA}", timeout=120)
            self.assertTrue(room.get("ok"), room)
            vgroup = room["vGroupId"]
            for text in ("Make it bold", "*Make it bold*"):
                answer = cleo.command(f"room-send {vgroup} {text}", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "formatting-unread.png")
            self.open_first_row(display, window, rail, screenshots / "formatting-opened.png")
            pane = self.message_pane(display, window, rail)

            image, bands = self.wait_for_bands(
                display, window, pane, screenshots / "formatting-bold.png",
                lambda image, bands: len(bands) >= 2 and all(b[2] == "other" for b in bands[-2:]),
                "the two messages do not show")
            plain = self.body_box(image, pane, bands[-2])
            bold = self.body_box(image, pane, bands[-1])
            self.assertNotEqual(image.crop(plain).tobytes(), image.crop(bold).tobytes())
            plain_stroke = self.stroke_width(image, plain)
            bold_stroke = self.stroke_width(image, bold)
            print(f"strokes: plain {plain_stroke:.2f} px, bold {bold_stroke:.2f} px")
            self.assertGreater(bold_stroke, plain_stroke * 1.2, "the starred message is not bold")

            # The other styles, for the eye (formatting.png), one at a
            # time: each shows as the newest bubble.
            newest = self.newest_text(image, pane, bands)
            for text in ("_italic_, ~struck through~ and `inline code`",
                         # a line separator travels as a line feed
                         "Run this:\u2028```\u2028zemvo-desktop -logging\u2028```"):
                answer = cleo.command(f"room-send {vgroup} {text}", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
                image, _ = self.wait_for_bands(
                    display, window, pane, screenshots / "formatting.png",
                    lambda image, bands: self.newest_text(image, pane, bands) is not None and not self.same_line(
                        self.newest_text(image, pane, bands), newest),
                    "the styled message does not show")
                newest = self.newest_text(image, pane, self.bands(image, pane))

            answer = cleo.command(f"room-expiry {vgroup} 60", timeout=120)
            self.assertTrue(answer.get("ok") and answer.get("sent"), answer)
            answer = cleo.command(f"room-send {vgroup} This note is gone in a minute", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            image, bands = self.wait_for_bands(
                display, window, pane, screenshots / "countdown.png",
                lambda image, bands: bands and self.red_label(image, pane, bands[-1]),
                "the expiring message shows no remaining time")
            first = self.red_label(image, pane, bands[-1])
            self.wait_for_bands(
                display, window, pane, screenshots / "countdown-later.png",
                lambda image, bands: bands and self.red_label(image, pane, bands[-1]) not in (None, first),
                "the remaining time does not count down")
            # Gone: the code block is the newest message again, and no
            # label is red.
            self.wait_for_bands(
                display, window, pane, screenshots / "expired.png",
                lambda image, bands: self.same_line(self.newest_text(image, pane, bands), newest) and not any(
                    self.red_label(image, pane, band) for band in bands),
                "the expired message stays", timeout=150)


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
