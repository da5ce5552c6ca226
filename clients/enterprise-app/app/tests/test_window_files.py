"""Files in the real window, between separate processes: the program
started as `make run` starts it (scripts/run-demo's start, with its object
store), signed in as ana; cleo's headless client sends her a report. Ana's
window shows the file's row with the type's badge colour; a click on its
Save button (real input) brings the file down, decrypted, into ana's
downloads folder, byte for byte; the row's bar shows while it comes. A
photo cleo sends shows inline, decrypted, turned as its EXIF orientation
says. A file ana picks with the composer's file button (the picker driven
by the keys) is staged for the share dialog, sent, and reaches cleo byte
for byte. A photo ana sends that way shows inline in the window of ben's
own desktop, a second program on a display and in a data location of its
own. Through a slowed store: a download's Cancel leaves no file and
no partial copy, its Retry brings the file whole; an upload's Cancel leaves
no object in the store and sends nothing; a photo's own download
cancelled on its way comes with Retry and shows. An upload whose program is
killed half way goes on from its last stored part when the program starts
again, and cleo gets the whole file.

    test_window_files.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import hashlib
import os
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from demo_steps import ACCENT, ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

PDF_BADGE = (217, 56, 49)      # the PDF type's colour
BUTTON = (224, 224, 224)       # a button's face in the controls' style
PICKER = "Choose files to send"  # the file button's picker


def runs(values, gap):
    """Groups of sorted numbers no more than `gap` apart: [(first, last)]."""
    groups = []
    for v in sorted(values):
        if groups and v - groups[-1][1] <= gap:
            groups[-1][1] = v
        else:
            groups.append([v, v])
    return groups


class WindowFilesTest(PeerSteps, unittest.TestCase):
    def find_colour(self, image, box, colour):
        left, top, right, bottom = box
        points = [(left + i % (right - left), top + i // (right - left))
                  for i, c in enumerate(image.crop(box).getdata()) if c[:3] == colour]
        return points

    def test_a_received_file_shows_and_saves_by_click(self):
        signed_in = self.signed_in_as_ana("window-files-", "files-splash.png")
        with signed_in as (display, window, cleo, screenshots):
            with tempfile.TemporaryDirectory(prefix="zemvo-file-") as folder:
                data = b"".join(f"row {n}: the quarterly figures\n".encode() for n in range(2_000_000))
                source = Path(folder) / "figures.pdf"
                source.write_bytes(data)
                answer = cleo.command(f"send-file {ANA} {source} application/pdf", timeout=300)
                self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "files-unread.png")
            self.open_first_row(display, window, rail, screenshots / "files-opened.png")
            pane = self.message_pane(display, window, rail)

            deadline = time.monotonic() + 60
            while True:
                image = display.screenshot(window, screenshots / "file-row.png")
                badge = self.find_colour(image, pane, PDF_BADGE)
                if len(badge) > self.px(30) ** 2:
                    break
                self.assertLess(time.monotonic(), deadline, "no PDF badge in the pane")
                time.sleep(0.3)
            left = min(x for x, _ in badge)
            bottom = max(y for _, y in badge)
            below = (left, bottom + 1, min(pane[2], left + self.px(400)), min(pane[3], bottom + self.px(60)))
            faces = self.find_colour(image, below, BUTTON)
            columns = runs({x for x, _ in faces}, self.px(2))
            self.assertGreaterEqual(len(columns), 2, f"no Open and Save buttons under the badge: {columns}")
            save_x = (columns[1][0] + columns[1][1]) // 2
            save_y = (min(y for x, y in faces if columns[1][0] <= x <= columns[1][1])
                      + max(y for x, y in faces if columns[1][0] <= x <= columns[1][1])) // 2
            display.click(window, save_x, save_y)

            home = Path(self.program_home)
            target = home / "Downloads" / "figures.pdf"
            deadline = time.monotonic() + 120
            shots = 0
            while not (target.exists() and target.stat().st_size == len(data)):
                display.screenshot(window, screenshots / f"file-row-progress-{shots % 3}.png")
                shots += 1
                self.assertLess(time.monotonic(), deadline, "the saved file did not come")
                time.sleep(0.1)
            self.assertEqual(target.read_bytes(), data)
            self.assertEqual(target.stat().st_mode & 0o777, 0o600)
            self.assertFalse((home / "Downloads" / "figures.pdf.part").exists())
            display.screenshot(window, screenshots / "file-row-saved.png")

    def test_a_received_photo_shows_inline_turned_upright(self):
        from PIL import Image
        signed_in = self.signed_in_as_ana("window-photo-", "photo-splash.png")
        with signed_in as (display, window, cleo, screenshots):
            with tempfile.TemporaryDirectory(prefix="zemvo-photo-") as folder:
                # Stored landscape, red left and blue right; the camera
                # says "turn 90 degrees clockwise": upright it is portrait,
                # red on top.
                image = Image.new("RGB", (400, 200), (0, 0, 255))
                image.paste((255, 0, 0), (0, 0, 200, 200))
                exif = Image.Exif()
                exif[0x0112] = 6
                source = Path(folder) / "photo.jpg"
                image.save(source, "JPEG", quality=95, exif=exif.tobytes())
                answer = cleo.command(f"send-file {ANA} {source} image/jpeg", timeout=300)
                self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "photo-unread.png")
            self.open_first_row(display, window, rail, screenshots / "photo-opened.png")
            pane = self.message_pane(display, window, rail)

            def red(c):
                return c[0] > 200 and c[1] < 70 and c[2] < 70

            def blue(c):
                return c[2] > 200 and c[0] < 70 and c[1] < 70

            deadline = time.monotonic() + 60
            while True:
                shot = display.screenshot(window, screenshots / "inline-image.png")
                crop = shot.crop(pane)
                w = crop.width
                reds = [(i % w, i // w) for i, c in enumerate(crop.getdata()) if red(c)]
                blues = [(i % w, i // w) for i, c in enumerate(crop.getdata()) if blue(c)]
                if len(reds) > self.px(40) ** 2 and len(blues) > self.px(40) ** 2:
                    break
                self.assertLess(time.monotonic(), deadline, "the photo does not show inline")
                if blues and len(reds) <= self.px(40) ** 2:
                    # A small window shows the row's lower part (at most a
                    # strip of the red top): scroll up to its top, as a
                    # person would.
                    display.scroll(window, (pane[0] + pane[2]) // 2, (pane[1] + pane[3]) // 2, up=True, clicks=1)
                time.sleep(0.3)
            mean = lambda points, axis: sum(p[axis] for p in points) / len(points)  # noqa: E731
            self.assertLess(mean(reds, 1), mean(blues, 1), "the photo is not turned upright (red on top)")
            xs = [p[0] for p in reds + blues]
            ys = [p[1] for p in reds + blues]
            self.assertGreater(max(ys) - min(ys), max(xs) - min(xs), "the upright photo is not portrait")

    def test_a_file_picked_with_the_file_button_reaches_the_peer(self):
        signed_in = self.signed_in_as_ana("window-pick-", "pick-splash.png")
        with signed_in as (display, window, cleo, screenshots):
            answer = cleo.command(f"send {ANA} Could you send the minutes?", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "pick-unread.png")
            self.open_first_row(display, window, rail, screenshots / "pick-opened.png")
            home = Path(self.program_home)
            data = b"".join(f"minute {n}: agreed\n".encode() for n in range(40_000))
            picked = home / "minutes.txt"
            picked.write_bytes(data)

            # The entry has the focus; the emoji button and then the file
            # button follow it in the keyboard's order.
            display.key("Tab")
            display.key("Tab")
            display.key("space")
            self.choose_in_picker(display, PICKER, picked, screenshots / "file-picker.png")

            # The share dialog shows the picked file (its Upload button in
            # the accent colour over the conversation); a click uploads it.
            deadline = time.monotonic() + 30
            while True:
                image = display.screenshot(window, screenshots / "pick-share-dialog.png")
                if ACCENT in image.crop((rail, 0, image.width, image.height)).getdata():
                    break
                self.assertLess(time.monotonic(), deadline, "the share dialog did not open")
                time.sleep(0.2)
            display.click(window, *self.primary_button(image, rail))
            deadline = time.monotonic() + 120
            while True:
                files = [m for m in cleo.command("list-messages all", timeout=30)["messages"]
                         if m.get("sender") == ANA and m.get("files")]
                if files:
                    break
                self.assertLess(time.monotonic(), deadline, "the picked file did not reach cleo")
                time.sleep(0.3)
            self.assertEqual(files[0]["files"][0]["name"], "minutes.txt")
            target = home / "cleo-minutes.txt"
            answer = cleo.command(f"download-file {files[0]['msgId']} {target}", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            self.assertEqual(target.read_bytes(), data)

    def button_columns(self, image, box):
        """The button faces in `box`: [(first x, last x, middle y)], left
        to right."""
        faces = self.find_colour(image, box, BUTTON)
        columns = runs({x for x, _ in faces}, self.px(2))
        return [(a, b, (min(y for x, y in faces if a <= x <= b) + max(y for x, y in faces if a <= x <= b)) // 2)
                for a, b in columns if b - a > self.px(20)]

    def wait_for_buttons(self, display, window, box, count, path, timeout=60, scroll=False):
        """The button columns in `box` once there are `count`; with
        `scroll`, a row taller than a small window's pane is scrolled down
        to its buttons while none show, as a person would."""
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            columns = self.button_columns(image, box)
            if len(columns) >= count:
                return columns
            self.assertLess(time.monotonic(), deadline, f"fewer than {count} buttons ({path.name}): {columns}")
            if scroll and not columns:
                display.scroll(window, (box[0] + box[2]) // 2, (box[1] + box[3]) // 2, up=False, clicks=1)
            time.sleep(0.1)

    def pick_and_upload(self, display, window, rail, screenshots, path, prefix="slow"):
        # Into the entry first, as a person would after using the rows.
        _, _, _, height = display.geometry(window)
        display.click(window, rail + self.px(200), height - self.px(37))
        display.key("Tab")
        display.key("Tab")
        display.key("space")
        self.choose_in_picker(display, PICKER, path, screenshots / f"{prefix}-picker.png")
        deadline = time.monotonic() + 30
        while True:
            image = display.screenshot(window, screenshots / f"{prefix}-share-dialog.png")
            if ACCENT in image.crop((rail, 0, image.width, image.height)).getdata():
                break
            self.assertLess(time.monotonic(), deadline, "the share dialog did not open")
            time.sleep(0.2)
        display.click(window, *self.primary_button(image, rail))

    def wait_for_photo(self, display, window, pane, path, timeout=90):
        """Until the pane shows the two-coloured photo of the test below
        (each half above 40 x 40 of the layout's pixels): the middles of
        its green and magenta halves. A row taller than a small window's
        pane is scrolled to its top, as a person would."""
        def green(c):
            return c[1] > 170 and c[0] < 80 and c[2] < 80

        def magenta(c):
            return c[0] > 170 and c[2] > 170 and c[1] < 80

        deadline = time.monotonic() + timeout
        while True:
            crop = display.screenshot(window, path).crop(pane)
            w = crop.width
            greens = [i % w for i, c in enumerate(crop.getdata()) if green(c)]
            magentas = [i % w for i, c in enumerate(crop.getdata()) if magenta(c)]
            if len(greens) > self.px(40) ** 2 and len(magentas) > self.px(40) ** 2:
                return sum(greens) / len(greens), sum(magentas) / len(magentas)
            self.assertLess(time.monotonic(), deadline, f"the photo does not show inline ({path.name})")
            if greens or magentas:
                display.scroll(window, (pane[0] + pane[2]) // 2, (pane[1] + pane[3]) // 2, up=True, clicks=1)
            time.sleep(0.3)

    def test_a_photo_sent_from_the_window_shows_inline_on_a_second_desktop(self):
        """Ana picks a photo with the composer's file button and uploads it
        from the share dialog; ben, who signed in on a desktop of his own
        (its own display and data location) after their conversation
        began, gets it as a new message and sees it inline, decrypted, in
        his window."""
        from PIL import Image
        signed_in = self.signed_in_as_ana("window-desktops-", "desktops-splash.png")
        with signed_in as (display, window, _, screenshots):
            # Ben's question (from his headless device) opens the
            # conversation in ana's window.
            ben = self.demo.drivers["ben"]
            answer = ben.command(f"send {ANA} Could you send me the photo?", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "desktops-unread.png")
            self.open_first_row(display, window, rail, screenshots / "desktops-opened.png")
            with self.second_desktop("ben", screenshots) as (ben_display, ben_window, _):
                # Green on the left, magenta on the right: colours of
                # nothing else in the window.
                photo = Image.new("RGB", (480, 320), (220, 0, 220))
                photo.paste((0, 200, 0), (0, 0, 240, 320))
                picked = Path(self.program_home) / "photo.jpg"
                photo.save(picked, "JPEG", quality=95)
                self.pick_and_upload(display, window, rail, screenshots, picked, prefix="desktops")

                # Ben's desktop: the conversation is unread with the photo;
                # opened, the photo shows inline, the way round it was sent.
                ben_rail = self.wait_for_unread(ben_display, ben_window, screenshots / "desktops-ben-unread.png",
                                                timeout=120)
                self.open_first_row(ben_display, ben_window, ben_rail, screenshots / "desktops-ben-opened.png")
                left, right = self.wait_for_photo(ben_display, ben_window,
                                                  self.message_pane(ben_display, ben_window, ben_rail),
                                                  screenshots / "photo-second-desktop.png")
                self.assertLess(left, right, "the photo shows mirrored")
                display.screenshot(window, screenshots / "desktops-photo-sent.png")

    def test_transfers_through_a_slow_store_cancel_and_retry(self):
        os.environ["ZEMVO_STORE_RATE"] = str(2 * 1024 * 1024)
        self.addCleanup(os.environ.pop, "ZEMVO_STORE_RATE", None)
        signed_in = self.signed_in_as_ana("window-slow-", "slow-splash.png")
        with signed_in as (display, window, cleo, screenshots):
            home = Path(self.program_home)
            data = b"".join(f"row {n}: the yearly figures\n".encode() for n in range(700_000))
            source = home / "figures.pdf"
            source.write_bytes(data)
            answer = cleo.command(f"send-file {ANA} {source} application/pdf", timeout=300)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "slow-unread.png")
            self.open_first_row(display, window, rail, screenshots / "slow-opened.png")
            pane = self.message_pane(display, window, rail)
            deadline = time.monotonic() + 60
            while True:
                image = display.screenshot(window, screenshots / "slow-row.png")
                badge = self.find_colour(image, pane, PDF_BADGE)
                if len(badge) > self.px(30) ** 2:
                    break
                self.assertLess(time.monotonic(), deadline, "no PDF badge in the pane")
                time.sleep(0.3)
            left = min(x for x, _ in badge)
            bottom = max(y for _, y in badge)
            below = (left, bottom + 1, min(pane[2], left + self.px(500)), min(pane[3], bottom + self.px(60)))

            # Save, then Cancel while it comes: nothing of it stays.
            save = self.wait_for_buttons(display, window, below, 2, screenshots / "slow-row.png")[1]
            display.click(window, (save[0] + save[1]) // 2, save[2])
            columns = self.wait_for_buttons(display, window, below, 3, screenshots / "slow-downloading.png")
            band = (left, columns[0][2] - self.px(8), columns[-1][1] + 1, columns[-1][2] + self.px(8))
            moving = display.screenshot(window, screenshots / "slow-downloading.png").crop(band)
            display.click(window, (columns[-1][0] + columns[-1][1]) // 2, columns[-1][2])
            target = home / "Downloads" / "figures.pdf"
            # Cancel gives way to Retry, Open and Save come back.
            deadline = time.monotonic() + 60
            while display.screenshot(window, screenshots / "slow-cancelled.png").crop(band).tobytes() == moving.tobytes():
                self.assertLess(time.monotonic(), deadline, "the row did not show the download cancelled")
                time.sleep(0.2)
            columns = self.wait_for_buttons(display, window, below, 3, screenshots / "slow-cancelled.png")
            self.assertFalse(target.exists())
            self.assertEqual([p for p in home.rglob("*_tmp") if p.is_file()], [])

            # Retry (where Cancel was) brings it whole. Clicked away from
            # where Cancel was clicked, so the two are not one double click.
            display.click(window, (columns[-1][0] + columns[-1][1]) // 2 + self.px(20), columns[-1][2])
            deadline = time.monotonic() + 180
            while not (target.exists() and target.stat().st_size == len(data)):
                self.assertLess(time.monotonic(), deadline, "the retried download did not come")
                time.sleep(0.2)
            self.assertEqual(target.read_bytes(), data)

            # An upload cancelled on its way leaves no object and sends nothing.
            bucket = home / "demo" / "object-store" / "zemvo-files"
            objects = set(bucket.glob("*._S3rver_object"))
            picked = home / "draft.txt"
            picked.write_bytes(data)
            self.pick_and_upload(display, window, rail, screenshots, picked)
            _, _, width, height = display.geometry(window)
            strip = (rail + (width - rail) // 2, height - self.px(60), width, height)
            columns = self.wait_for_buttons(display, window, strip, 1, screenshots / "slow-uploading.png")
            display.click(window, (columns[-1][0] + columns[-1][1]) // 2, columns[-1][2])
            deadline = time.monotonic() + 60
            while self.button_columns(display.screenshot(window, screenshots / "slow-upload-cancelled.png"), strip):
                self.assertLess(time.monotonic(), deadline, "the upload row stayed after Cancel")
                time.sleep(0.2)
            deadline = time.monotonic() + 30
            while set(bucket.glob("*._S3rver_object")) != objects:
                self.assertLess(time.monotonic(), deadline, "the cancelled upload left an object in the store")
                time.sleep(0.2)
            self.assertEqual([p for p in home.rglob("*_upload_tmp") if p.is_file()], [])
            messages = cleo.command("list-messages all", timeout=30)["messages"]
            self.assertFalse([m for m in messages if m.get("sender") == ANA and m.get("files")])

    def test_an_inline_photo_cancelled_on_its_way_comes_with_retry(self):
        from PIL import Image
        os.environ["ZEMVO_STORE_RATE"] = str(512 * 1024)
        self.addCleanup(os.environ.pop, "ZEMVO_STORE_RATE", None)
        signed_in = self.signed_in_as_ana("window-photo-retry-", "photo-retry-splash.png")
        with signed_in as (display, window, cleo, screenshots):
            with tempfile.TemporaryDirectory(prefix="zemvo-photo-") as folder:
                # Red on the left; noise on the right keeps the file large
                # enough to be stopped on its way through the slow store.
                image = Image.frombytes("RGB", (1600, 1200), os.urandom(1600 * 1200 * 3))
                image.paste((255, 0, 0), (0, 0, 800, 1200))
                source = Path(folder) / "noise.jpg"
                image.save(source, "JPEG", quality=95)
                answer = cleo.command(f"send-file {ANA} {source} image/jpeg", timeout=300)
                self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "photo-retry-unread.png")
            self.open_first_row(display, window, rail, screenshots / "photo-retry-opened.png")
            pane = self.message_pane(display, window, rail)

            def reds(shot):
                return sum(1 for c in shot.crop(pane).getdata() if c[0] > 200 and c[1] < 70 and c[2] < 70)

            # The photo comes by itself: Cancel beside Open and Save.
            columns = self.wait_for_buttons(display, window, pane, 3, screenshots / "photo-retry-coming.png",
                                            scroll=True)
            band = (columns[0][0], columns[0][2] - self.px(8), columns[-1][1] + 1, columns[-1][2] + self.px(8))
            moving = display.screenshot(window, screenshots / "photo-retry-coming.png").crop(band)
            display.click(window, (columns[-1][0] + columns[-1][1]) // 2, columns[-1][2])
            # Cancel gives way to Retry, Open and Save come back.
            deadline = time.monotonic() + 60
            while True:
                shot = display.screenshot(window, screenshots / "photo-retry-cancelled.png")
                self.assertLess(reds(shot), self.px(40) ** 2, "the photo came before Cancel stopped it")
                if shot.crop(band).tobytes() != moving.tobytes():
                    break
                self.assertLess(time.monotonic(), deadline, "the photo's row did not show the download cancelled")
                time.sleep(0.2)
            columns = self.wait_for_buttons(display, window, pane, 3, screenshots / "photo-retry-cancelled.png")

            # Retry, clicked away from where Cancel was, fetches the photo.
            display.click(window, (columns[-1][0] + columns[-1][1]) // 2 + self.px(20), columns[-1][2])
            deadline = time.monotonic() + 180
            while reds(display.screenshot(window, screenshots / "photo-retry-shown.png")) < self.px(40) ** 2:
                self.assertLess(time.monotonic(), deadline, "the photo did not come after Retry")
                time.sleep(0.3)

    def test_an_upload_killed_half_way_goes_on_after_a_restart(self):
        os.environ["ZEMVO_STORE_RATE"] = str(2 * 1024 * 1024)
        self.addCleanup(os.environ.pop, "ZEMVO_STORE_RATE", None)
        with self.restartable_demo("window-resume-") as (display, demo, client, start_again, home, shots):
            cleo = demo.drivers["cleo"]
            window = client.wait_for_window(display, 240)
            display.screenshot_when_drawn(window, shots / "resume-splash.png")
            self.sign_in(display, window, ANA, demo.passwords["ana"], client, shots)
            answer = cleo.command(f"send {ANA} Could you send the archive?", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, shots / "resume-unread.png")
            self.open_first_row(display, window, rail, shots / "resume-opened.png")
            # Four parts of the store's 8 MiB.
            data = b"".join(f"entry {n}: kept in the archive\n".encode() for n in range(1_000_000))[:30 * 1024 * 1024]
            picked = home / "archive.txt"
            picked.write_bytes(data)
            self.pick_and_upload(display, window, rail, shots, picked)
            # The first report of stored parts: with two parts on their way
            # the run from the first can grow by two at once ("part 2").
            client.wait_for_line("FILE TRANSFER THREAD: Upload part ", 180)
            display.screenshot(window, shots / "resume-uploading.png")
            client.stop()  # killed, an end the waits expect
            self.assertFalse([line for line in client.lines if "Upload part 4 stored." in line])

            again = start_again()
            window = again.wait_for_window(display, 240)
            display.screenshot_when_drawn(window, shots / "resume-restarted.png")
            self.sign_in_again(display, window, demo.passwords["ana"], again, shots / "resume-login.png")
            again.wait_for_line("FILE TRANSFER THREAD: Resuming an upload.", 60)
            deadline = time.monotonic() + 240
            while True:
                files = [m for m in cleo.command("list-messages all", timeout=30)["messages"]
                         if m.get("sender") == ANA and m.get("files")]
                if files:
                    break
                self.assertLess(time.monotonic(), deadline, "the resumed upload did not reach cleo")
                time.sleep(0.3)
            self.assertEqual(files[0]["files"][0]["name"], "archive.txt")
            # It went on from where it was: the first part was not sent again.
            self.assertFalse([line for line in again.lines if "Upload part 1 stored." in line])
            target = home / "cleo-archive.txt"
            answer = cleo.command(f"download-file {files[0]['msgId']} {target}", timeout=300)
            self.assertTrue(answer.get("ok"), answer)
            self.assertEqual(hashlib.sha512(target.read_bytes()).hexdigest(), hashlib.sha512(data).hexdigest())
            self.assertEqual([p for p in home.rglob("*_upload_tmp") if p.is_file()], [])
            display.close(window)
            self.assertEqual(again.finish(60), 0, again.tail())


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
