"""Links and mentions in the real window, between separate processes: the
program started as `make run` starts it, signed in as ana, and cleo's
headless client writing to her.

Cleo's messages show a mention and a link in the link colour. Clicks on
the mention and on a plain word open nothing; a click on the link hands it
to the desktop's opener (xdg-open, which the test puts first on the
program's PATH as a recorder of what it is asked to open).

    test_window_links.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import os
import shutil
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

LINK = "https://example.org/p"


def is_link_blue(colour):
    """The theme's link colour (#007aff) and its darker anti-aliased edges."""
    r, g, b = colour[:3]
    return b > 180 and r < 90 and 70 < g < 170


class WindowLinksTest(PeerSteps, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.opener = Path(tempfile.mkdtemp(prefix="window-links-opener-"))
        self.addCleanup(shutil.rmtree, self.opener, True)
        self.record = self.opener / "opened.txt"
        shim = self.opener / "xdg-open"
        descriptor = os.open(shim, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o700)
        with os.fdopen(descriptor, "w") as out:
            out.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{self.record}'\n")

    def program_environment(self, display):
        env = super().program_environment(display)
        env["PATH"] = f"{self.opener}:{env.get('PATH', os.environ.get('PATH', ''))}"
        return env

    def opened(self):
        return self.record.read_text().splitlines() if self.record.exists() else []

    def blue_bands(self, image, box):
        """The runs of rows with link colour in the box, top to bottom:
        (top, bottom, left, right)."""
        left, top, right, bottom = box
        bands = []
        for y in range(top, bottom):
            xs = [left + x for x, colour in enumerate(image.crop((left, y, right, y + 1)).getdata())
                  if is_link_blue(colour)]
            if not xs:
                continue
            if bands and bands[-1][1] == y:
                t, _, l, r = bands[-1]
                bands[-1] = (t, y + 1, min(l, min(xs)), max(r, max(xs)))
            else:
                bands.append((y, y + 1, min(xs), max(xs)))
        return [band for band in bands if band[1] - band[0] >= self.px(4)]

    def wait_for_bands(self, display, window, box, count, path, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            bands = self.blue_bands(image, box)
            if len(bands) >= count:
                return image, bands
            self.assertLess(time.monotonic(), deadline, f"no {count} lines in the link colour ({path.name})")
            time.sleep(0.2)

    def wait_for_opened(self, count, timeout=30):
        deadline = time.monotonic() + timeout
        while len(self.opened()) < count:
            self.assertLess(time.monotonic(), deadline, "the link was not handed to the opener")
            time.sleep(0.1)
        return self.opened()

    def test_a_link_opens_on_its_click_only_and_mentions_show(self):
        with self.signed_in_as_ana("window-links-", "links-splash.png") as (display, window, cleo, shots):
            for text in ("Ask @ana first", f"See {LINK} now"):
                answer = cleo.command(f"send {ANA} {text}", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, shots / "links-unread.png")
            self.open_first_row(display, window, rail, shots / "links-opened.png")
            pane = self.message_pane(display, window, rail)
            _, bands = self.wait_for_bands(display, window, pane, 2, shots / "links.png")
            mention, link = bands[-2], bands[-1]
            self.assertEqual(self.opened(), [], "a link opened before any click")

            # The mention and a plain word after the link: no link there.
            display.click(window, (mention[2] + mention[3]) // 2, (mention[0] + mention[1]) // 2)
            display.click(window, link[3] + self.px(14), (link[0] + link[1]) // 2)
            # The link itself, past its first letters.
            display.click(window, link[2] + (link[3] - link[2]) // 3, (link[0] + link[1]) // 2)
            # Clicks are taken in turn: when the link's has been, the two
            # before it opened nothing.
            self.assertEqual(self.wait_for_opened(1), [LINK])


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
