"""Link previews in the real window, between separate processes: the
program started as `make run` starts it, signed in as ana, on a network
that allows previews; a local page server (tools/link-pages) serves an
Open Graph page with a picture and an icon.

Ana sends cleo a link: her window shows the card under her message with
the page's title and its picture, fetched by her program; cleo's client
receives the preview edit with the page's title and the reference to the
encrypted pictures' object. On a network that does not allow previews the
same message goes out without any: the page server sees no request.

    test_window_link_previews.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import os
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

ROOT = Path(__file__).resolve().parents[4]
PICTURE = (40, 120, 200)  # the page's picture, one colour
KEYS = {"/": "slash"}


class PageServer:
    """tools/link-pages/serve.py on a free loopback port, its requests kept."""

    def __init__(self):
        self.process = subprocess.Popen(["/usr/bin/python3", str(ROOT / "tools" / "link-pages" / "serve.py")],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline().strip()
        self.port = int(first.rsplit(":", 1)[1])
        self.requests = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.requests.append(line.strip())

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def stop(self):
        self.process.stdin.close()
        self.process.wait(10)


class WindowLinksTest(PeerSteps, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.pages = PageServer()
        self.addCleanup(self.pages.stop)

    def type_url(self, display, text):
        for char in text:
            if char in KEYS:
                display.key(KEYS[char])
            else:
                display.type_text(char)

    def send_link(self, display, window, cleo, screenshots, prefix):
        answer = cleo.command(f"send {ANA} Can you send me the report?", timeout=120)
        self.assertTrue(answer.get("ok"), answer)
        rail = self.wait_for_unread(display, window, screenshots / f"{prefix}-unread.png")
        self.open_first_row(display, window, rail, screenshots / f"{prefix}-opened.png")
        url = self.pages.url("/page")
        display.type_text("The report ")
        self.type_url(display, url)
        display.key("Return")
        return rail, url, self.wait_for_message_from(cleo, ANA, "The report")

    def test_card_on_the_sender_side_and_the_preview_at_the_peer(self):
        os.environ["ZEMVO_DEMO_USER_SETTINGS"] = '{"isLinkPreviewEnabled": true}'
        self.addCleanup(os.environ.pop, "ZEMVO_DEMO_USER_SETTINGS", None)
        with self.signed_in_as_ana("window-links-", "links-splash.png") as (display, window, cleo, screenshots):
            rail, url, _ = self.send_link(display, window, cleo, screenshots, "links")
            pane = self.message_pane(display, window, rail)
            # The card's picture, shown from the bytes ana's program fetched.
            image = self.wait_for_colour(display, window, pane, PICTURE, screenshots / "link-card.png", timeout=60)
            blue = [(x, y) for y in range(pane[1], pane[3], 2) for x in range(pane[0], pane[2], 2)
                    if image.getpixel((x, y))[:3] == PICTURE]
            self.assertGreater(len(blue), (self.px(100) // 2) ** 2, "the card's picture is too small")
            for path in ("GET /page", "GET /picture.png", "GET /icon.png"):
                self.assertIn(path, self.pages.requests)

            # Cleo's copy gets the preview edit: the title and the pictures' object.
            deadline = time.monotonic() + 60
            while True:
                message = self.wait_for_message_from(cleo, ANA, "The report")
                previews = message.get("linkPreviews", {})
                links = previews.get("links", [])
                if links and links[0].get("pageTitle") and previews.get("imageGuid"):
                    break
                self.assertLess(time.monotonic(), deadline, f"no preview at cleo's side: {message}")
                time.sleep(0.3)
            self.assertEqual(links[0]["url"], url)
            self.assertEqual(links[0]["pageTitle"], "Quarterly Report & Outlook")
            self.assertEqual(links[0]["siteName"], "Example Works")
            self.assertEqual(links[0]["imageUrl"], self.pages.url("/picture.png"))
            self.assertEqual(len(previews.get("imageHash", "")), 128)
            # The pictures' object on the store holds no plain picture bytes.
            store = Path(self.program_home) / "demo" / "object-store"
            objects = [p for p in store.rglob("*") if p.is_file() and previews["imageGuid"] in p.name]
            self.assertTrue(objects, f"no object {previews['imageGuid']} in {store}")
            self.assertNotIn(b"\x89PNG", objects[0].read_bytes())

    def test_previews_off_fetch_nothing(self):
        os.environ.pop("ZEMVO_DEMO_USER_SETTINGS", None)
        with self.signed_in_as_ana("window-nolinks-", "nolinks-splash.png") as (display, window, cleo, screenshots):
            _, _, message = self.send_link(display, window, cleo, screenshots, "nolinks")
            self.assertEqual(message.get("linkPreviews", {}).get("links"), [])
            # The send has completed at cleo's side, so any fetch would have begun.
            self.assertEqual(self.pages.requests, [])


if __name__ == "__main__":
    run_tests(globals(), "--script", "--build", scale=True)
