"""The message entry in the real window, between separate processes: the
program started as `make run` starts it, signed in as ana, cleo's headless
client on the other side.

Ana selects a word with the keys and presses Ctrl+B: cleo receives the
message with the word between stars, which every message list shows bold.
Ana types ":grinning": the short-code list opens, Return puts in the emoji
and the next Return sends it to cleo.
Ana types "teh ": the word shows in the spelling colour, underlined; a
right click on it offers "the" first, and picking it replaces
the word. Copying a text with an emoji gives its character to another
program (xclip); an image another program puts on the clipboard, pasted,
becomes a private PNG file in the preview folder. A word ana adds to the
dictionary is no longer marked, also in
the program's next run, and is in no file under the run's home folder in
the clear.

    test_window_composer.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import subprocess
import sys
import time
import unittest
from pathlib import Path

from PIL import Image
from Xlib import X
from Xlib.ext import xtest

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

ADDED_WORD = "zemvoqa"


def is_red(colour):
    r, g, b = colour[:3]
    return r > 150 and g < 90 and b < 90


class WindowComposerTest(PeerSteps, unittest.TestCase):
    def program_environment(self, display):
        env = super().program_environment(display)
        # The spell checker follows the system's locale.
        env["LANG"] = "en_US.UTF-8"
        env.pop("LC_ALL", None)
        self.env = env  # its HOME, the run's folder, is set after
        return env

    def composer_box(self, display, window, rail):
        _, _, width, height = display.geometry(window)
        return (rail + self.px(8), height - self.px(64), width - self.px(8), height - self.px(4))

    def red_points(self, image, box):
        left, top, right, bottom = box
        points = []
        for y in range(top, bottom):
            for x, colour in enumerate(image.crop((left, y, right, y + 1)).getdata()):
                if is_red(colour):
                    points.append((left + x, y))
        return points

    def wait_for_red(self, display, window, box, shown, path, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            points = self.red_points(image, box)
            if bool(points) == shown:
                return image, points
            self.assertLess(time.monotonic(), deadline,
                            f"the spelling mark {'did not show' if shown else 'stayed'} ({path.name})")
            time.sleep(0.2)

    def right_click(self, display, window, x, y):
        """A right click at (x, y), then the pointer goes to the window's
        top left corner, so no menu item is under it."""
        left, top, _, _ = display.geometry(window)
        xtest.fake_input(display.connection, X.MotionNotify, x=left + x, y=top + y)
        display.connection.sync()
        time.sleep(0.05)
        display._fake(X.ButtonPress, 3)
        display._fake(X.ButtonRelease, 3)
        xtest.fake_input(display.connection, X.MotionNotify, x=left + 2, y=top + 2)
        display.connection.sync()
        time.sleep(0.05)

    def clear_entry(self, display):
        display.key("a", ctrl=True)
        display.key("BackSpace")

    def test_bold_key_and_spelling_in_the_window(self):
        with self.signed_in_as_ana("window-composer-", "composer-splash.png") as (display, window, cleo, shots):
            answer = cleo.command(f"send {ANA} Shall we write the notes?", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, shots / "composer-unread.png")
            self.open_first_row(display, window, rail, shots / "composer-opened.png")
            box = self.composer_box(display, window, rail)

            # Ctrl+B around the selected word.
            display.type_text("Make it bold")
            for _ in range(4):
                display.key("Left", shift=True)
            display.key("b", ctrl=True)
            display.key("Return")
            sent = self.wait_for_message_from(cleo, ANA, "Make it")
            self.assertEqual(sent["body"], "Make it *bold*")

            # A short code opens the list of its emoji; Return takes the
            # first (the exact match) and the next Return sends.
            before = display.screenshot(window, shots / "composer-before-shortcode.png")
            display.type_text("Yes :gri")
            self.wait_for_change(display, window, before, shots / "shortcode-popup.png")
            display.type_text("nning")
            display.key("Return")
            display.key("Return")
            sent = self.wait_for_message_from(cleo, ANA, "Yes")
            self.assertRegex(sent["body"], "^Yes\\s+\U0001F600$")

            # A misspelt word is marked as soon as it stands.
            self.wait_for_red(display, window, box, False, shots / "composer-clean.png")
            display.type_text("I saw teh ")
            image, points = self.wait_for_red(display, window, box, True, shots / "composer-misspelt.png")
            xs = [x for x, _ in points]
            ys = [y for _, y in points]
            # The underline: one row of red across the word's width, which
            # no letter of it draws.
            widest = max(sum(1 for _, y in points if y == row) for row in set(ys))
            self.assertGreater(widest, 0.8 * (max(xs) - min(xs)), "no underline under the marked word")
            word_x, word_y = (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2
            left, top, _, _ = display.geometry(window)
            before = display.screenshot(window, shots / "composer-before-menu.png")
            self.right_click(display, window, word_x, word_y)
            self.wait_for_change(display, window, before, shots / "spelling-menu.png")
            # The first suggestion is "the"; its rank's digit picks it.
            display.key("1")
            self.wait_for_red(display, window, box, False, shots / "composer-corrected.png")
            display.key("Return")
            sent = self.wait_for_message_from(cleo, ANA, "I saw")
            self.assertEqual(sent["body"], "I saw the")

    def signed_in_with_cleo_open(self, display, demo, client, shots, tag):
        """Ana signed in, cleo's new message opened; the window and the
        composer's box."""
        window = client.wait_for_window(display, 240)
        display.screenshot_when_drawn(window, shots / f"{tag}-splash.png")
        if tag == "dictionary":
            self.sign_in(display, window, ANA, demo.passwords["ana"], client, shots)
        else:
            # A later run opens on the login card itself, ana's name filled in.
            self.sign_in_again(display, window, demo.passwords["ana"], client, shots / f"{tag}-login.png")
        answer = demo.drivers["cleo"].command(f"send {ANA} A word for the glossary?", timeout=120)
        self.assertTrue(answer.get("ok"), answer)
        rail = self.wait_for_unread(display, window, shots / f"{tag}-unread.png")
        self.open_first_row(display, window, rail, shots / f"{tag}-opened.png")
        return window, self.composer_box(display, window, rail)

    def test_added_word_stays_accepted_after_a_restart_and_is_kept_sealed(self):
        with self.restartable_demo("window-dictionary-") as (display, demo, client, start_again, home, shots):
            window, box = self.signed_in_with_cleo_open(display, demo, client, shots, "dictionary")
            display.type_text(f"{ADDED_WORD} ")
            image, points = self.wait_for_red(display, window, box, True, shots / "dictionary-unknown.png")
            xs = [x for x, _ in points]
            ys = [y for _, y in points]
            word_left = min(xs)
            self.right_click(display, window, (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)
            self.wait_for_change(display, window, image, shots / "dictionary-menu.png")
            # Down stops at the last item, "Add to Dictionary", past four
            # suggestions at most.
            for _ in range(6):
                display.key("Down")
            display.key("Return")
            self.wait_for_red(display, window, box, False, shots / "dictionary-added.png")
            self.clear_entry(display)
            display.close(window)
            self.assertEqual(client.finish(60), 0, client.tail())
            self.assert_not_in_clear(home)

            # The next run, signed in again: the word stands unmarked while
            # a misspelt one next to it is marked.
            client = start_again()
            window, box = self.signed_in_with_cleo_open(display, demo, client, shots, "dictionary-again")
            display.type_text(f"{ADDED_WORD} teh ")
            _, points = self.wait_for_red(display, window, box, True, shots / "dictionary-again.png")
            # Only "teh" is marked: the red starts well right of where the
            # added word's did.
            self.assertGreater(min(x for x, _ in points), word_left + self.px(30),
                               "the added word is marked again")
            self.clear_entry(display)
            display.close(window)
            self.assertEqual(client.finish(60), 0, client.tail())
            self.assert_not_in_clear(home)

    def xclip(self, display, *args, data=None, check=True):
        env = display.environment()
        return subprocess.run(["xclip", "-selection", "clipboard", *args], env=env, input=data,
                              capture_output=True, timeout=30, check=check).stdout

    def test_clipboard_copies_emoji_as_text_and_pastes_images_as_private_files(self):
        with self.signed_in_as_ana("window-clipboard-", "clipboard-splash.png") as (display, window, cleo, shots):
            answer = cleo.command(f"send {ANA} Send me the picture?", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, shots / "clipboard-unread.png")
            self.open_first_row(display, window, rail, shots / "clipboard-opened.png")
            home = Path(self.env["HOME"])

            # Copy gives the emoji's characters.
            display.type_text("ok :grinning")
            display.key("Return")
            deadline = time.monotonic() + 30
            # Select all and copy until the clipboard holds the text: under
            # load the keys can come before the completed emoji is in the
            # entry, and until the program owns the clipboard reading it fails.
            while True:
                display.key("a", ctrl=True)
                display.key("c", ctrl=True)
                time.sleep(0.3)
                if "\U0001F600" in self.xclip(display, "-o", check=False).decode("utf-8", "replace"):
                    break
                self.assertLess(time.monotonic(), deadline, "the copied text has no emoji")
            self.assertRegex(self.xclip(display, "-o").decode(), "^ok\\s+\U0001F600$")
            display.key("BackSpace")

            # An image on the clipboard, pasted, is a private PNG file in the
            # preview folder.
            picture = home / "picture.png"
            Image.new("RGB", (40, 30), (20, 120, 220)).save(picture)
            # In the foreground (-quiet), so it ends with the test.
            owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png",
                                      "-i", str(picture)], env=display.environment(),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(owner.wait, 10)
            self.addCleanup(owner.terminate)
            deadline = time.monotonic() + 30
            while b"image/png" not in self.xclip(display, "-t", "TARGETS", "-o"):
                self.assertLess(time.monotonic(), deadline, "xclip does not offer the image")
                time.sleep(0.1)
            display.key("v", ctrl=True)
            deadline = time.monotonic() + 30
            while not list(home.rglob("Preview_*.png")):
                self.assertLess(time.monotonic(), deadline, "no preview file was written")
                time.sleep(0.2)
            saved = list(home.rglob("Preview_*.png"))
            self.assertEqual(len(saved), 1)
            self.assertEqual(saved[0].parent.name, "preview")
            self.assertEqual(saved[0].stat().st_mode & 0o777, 0o600)
            deadline = time.monotonic() + 10
            while saved[0].stat().st_size == 0:
                self.assertLess(time.monotonic(), deadline, "the preview file stays empty")
                time.sleep(0.1)
            with Image.open(saved[0]) as pasted:
                self.assertEqual(pasted.size, (40, 30))
                self.assertEqual(pasted.convert("RGB").getpixel((5, 5)), (20, 120, 220))

            # The share dialog shows it (its preview in the picture's blue)
            # under the name "clipboard.png"; Return uploads it to cleo.
            self.wait_for_colour(display, window, (0, 0) + display.geometry(window)[2:], (20, 120, 220),
                                 shots / "share-dialog.png", 30)
            display.key("Return")
            deadline = time.monotonic() + 120
            while True:
                files = [m for m in cleo.command("list-messages all", timeout=30)["messages"]
                         if m.get("sender") == ANA and m.get("files")]
                if files:
                    break
                self.assertLess(time.monotonic(), deadline, "the pasted picture did not reach cleo")
                time.sleep(0.3)
            self.assertEqual(files[0]["files"][0]["name"], "clipboard.png")
            target = home / "cleo-clipboard.png"
            answer = cleo.command(f"download-file {files[0]['msgId']} {target}", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            self.assertEqual(target.read_bytes(), saved[0].read_bytes())

    def assert_not_in_clear(self, folder):
        word = ADDED_WORD.encode()
        for path in folder.rglob("*"):
            if path.is_file():
                self.assertNotIn(word, path.read_bytes(), f"the added word shows in {path}")


if __name__ == "__main__":
    run_tests(globals(), "--script", "--build", scale=True)
