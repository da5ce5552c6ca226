"""Names a peer chose, holding remote images, in the real window: the
program started as `make run` starts it, signed in as ana; cleo's headless
client, whose name on the server holds an <img>, names a room with another.
Nothing is fetched from the test's own listener while the rail and the
conversation's header show them, and the title shows as its own text.

    test_window_names.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import socket
import sys
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402


class Listener:
    """A TCP listener on the loopback that notes what knocks on it."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(8)
        self.port = self.socket.getsockname()[1]
        self.requests = []
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            with connection:
                connection.settimeout(5)
                try:
                    first = connection.recv(4096).split(b"\r\n", 1)[0]
                except OSError:
                    first = b""
                self.requests.append(first.decode("latin-1"))

    def close(self):
        self.socket.close()


def is_ink(colour):
    r, g, b = colour[:3]
    return 0.299 * r + 0.587 * g + 0.114 * b < 110


class WindowNamesTest(PeerSteps, unittest.TestCase):

    def setUp(self):
        super().setUp()
        self.listener = Listener()
        self.addCleanup(self.listener.close)

    def image(self, name):
        return f'<img src="http://127.0.0.1:{self.listener.port}/{name}.png?seen=ana">'

    def title_cover(self, image, rail):
        """The share of the columns of the header's title, from its start
        past the avatar over 450 px, that hold ink: a name shown as its
        text (an image tag is long) covers most; a short name, or an image,
        leaves most of them blank."""
        left = rail + self.px(64)
        columns = range(left, min(image.width, left + self.px(450)))
        inked = sum(1 for x in columns
                    if any(is_ink(image.getpixel((x, y))) for y in range(self.px(14), self.px(42))))
        return inked / len(columns)

    def assert_nothing_fetched(self):
        self.assertEqual(self.listener.requests, [], "the window fetched what a name pointed at")

    def wait_for_title_text(self, display, window, rail, path, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            cover = self.title_cover(display.screenshot(window, path), rail)
            self.assert_nothing_fetched()
            if cover > 0.55:
                return
            self.assertLess(time.monotonic(), deadline,
                            f"the title does not show as its text ({cover:.0%} inked, {path.name})")
            time.sleep(0.3)

    def test_names_holding_remote_images_fetch_nothing(self):
        profiles = {"cleo": {"firstName": self.image("cleo") + "Cleo", "lastName": "Lane"}}
        signed_in = self.signed_in_as_ana("window-names-", "names-splash.png", profiles)
        with signed_in as (display, window, cleo, screenshots):
            room = cleo.command(f"room-create Plans {ANA}", timeout=120)
            self.assertTrue(room.get("ok"), room)
            vgroup = room["vGroupId"]
            answer = cleo.command(f"room-title {vgroup} {self.image('room')}Plans", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            answer = cleo.command(f"room-send {vgroup} The plans are in", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            # The room heads the rail; opened, its title heads the pane.
            rail = self.wait_for_unread(display, window, screenshots / "names-room-unread.png")
            self.open_first_row(display, window, rail, screenshots / "names-room.png")
            self.wait_for_title_text(display, window, rail, screenshots / "names-room.png")

            # Then cleo writes to ana alone: her conversation, named by
            # her name on the server, heads the rail and the pane.
            answer = cleo.command(f"send {ANA} Hello from Cleo", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            self.wait_for_unread(display, window, screenshots / "names-cleo-unread.png")
            self.open_first_row(display, window, rail, screenshots / "names-cleo.png")
            self.wait_for_title_text(display, window, rail, screenshots / "names-cleo.png")
            self.assert_nothing_fetched()


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
