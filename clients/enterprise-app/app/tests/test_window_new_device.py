"""The desktop program as a new device of an existing account, between
separate processes: ana's headless client holds her history (one-to-one
conversations and rooms with ben and cleo). On a fresh installation the
splash's LINK TO MY OTHER DEVICE asks for the user name and shows this
computer's code as text and as a QR code; zbarimg reads the code from the
window; the server cuts the waiting connection once, the program connects
again, and ana's headless client approves the code. The window shows the
progress, signs in with the keys that came, and its store holds the same
conversations and messages as ana's other device (compared row by row
with sqlcipher); its rail lists the restored rooms with the one-to-one
conversations; a message from cleo then reaches it live. Closed and
started again, the program offers ana's name, signs in with her password
from its own key cache and keeps the history.

    test_window_new_device.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
        [--conversations N] [--messages N]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path


sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[4] / "tools" / "zemvo-headless" / "tests"))
from demo_steps import ANA, PeerSteps, load_run_demo  # noqa: E402
from window_steps import ACCENT, Program, run_tests, screenshot_folder  # noqa: E402
from zemvo_xdisplay import XDisplay  # noqa: E402

BEN, CLEO = "ben@demo.example", "cleo@demo.example"
STARTED = "APPLICATION STATE TRANSITION: STARTED"
CONVOS = ("SELECT c.vGroupID, c.convoType, c.destructTime, c.bor, "
          "(SELECT count(*) FROM Zemvo_ConvoUser u WHERE u.convo = c._id) "
          "FROM Zemvo_Convo c ORDER BY c.vGroupID;")
MESSAGES = ("SELECT m.msgID, c.vGroupID, m.type, m.class, m.timestamp, m.usec "
            "FROM Zemvo_Message m JOIN Zemvo_Convo c ON c._id = m.convo "
            "WHERE (m.class = 1 AND m.state = 1) OR (m.class = 2 AND m.state IN (1, 4)) ORDER BY m.msgID;")
RECEIVED = "SELECT count(*) FROM Zemvo_Message WHERE class = 1 AND state = 1;"
DIVIDER = (205, 205, 205)  # the card's border, the theme's divider
SUNKEN = (244, 244, 244)  # behind the code's text in the card


def history_options():
    """--conversations and --messages: the size of ana's history."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--conversations", type=int, default=20)
    parser.add_argument("--messages", type=int, default=500)
    options, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return options


HISTORY = history_options()


class WindowNewDeviceTest(PeerSteps, unittest.TestCase):
    maxDiff = None

    # ---- the stores ----

    def store_query_program(self):
        return Path(self.ARGS.build).resolve() / "tools" / "zemvo-headless" / "tests" / "zemvo-store-query"

    def desktop_store(self):
        stores = [p for p in Path(self.demo.data).rglob("*") if p.is_file() and p.suffix in (".db", ".sqlite")]
        self.assertTrue(stores, "the desktop has no store")
        return stores[0].parent

    def desktop_query(self, sql):
        """The desktop's store, keyed from its key cache, which opens with
        the device secret in its configuration folder."""
        env = dict(os.environ, XDG_CONFIG_HOME=str(Path(self.home) / "demo" / "config"), DBUS_SESSION_BUS_ADDRESS="")
        result = subprocess.run([str(self.store_query_program()), str(self.desktop_store()), sql], input=b"\n",
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, env=env)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result.stdout.decode().strip()

    def driver_query(self, driver, sql):
        from zemvo_headless import store_query
        output, code = store_query(self.store_query_program(), driver.data_location, "", sql, driver.data_dir)
        self.assertEqual(code, 0, output)
        return output

    # ---- ana's history, on her headless device ----

    def make_history(self, conversations, messages):
        """Rooms of ana with ben and cleo, and her one-to-one conversations
        with them: `conversations` in all, `messages` written to ana by ben
        and cleo in turn across them. The number of messages sent."""
        drivers = self.demo.drivers
        targets = [("ben", f"send {ANA}"), ("cleo", f"send {ANA}")]
        for n in range(max(0, conversations - 2)):
            creator = "cleo" if n % 2 else "ben"
            other = BEN if creator == "cleo" else CLEO
            room = drivers[creator].command(f"room-create Room{n:02d} {ANA},{other}", timeout=120)
            self.assertTrue(room.get("ok"), room)
            targets.append((creator, f"room-send {room['vGroupId']}"))
        for i in range(messages):
            sender, prefix = targets[i % len(targets)]
            answer = drivers[sender].command(f"{prefix} History line {i}", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
        return messages

    # ---- the window ----

    def accent_rows(self, image):
        """The rows with the accent colour in the window's middle half (a
        scroll bar that has just shown at a high scale has it too)."""
        quarter = image.width // 4
        return [y for y in range(image.height)
                if ACCENT in image.crop((quarter, y, 3 * quarter, y + 1)).getdata()]

    def qr_text(self, path):
        result = subprocess.run(["zbarimg", "--quiet", "--raw", str(path)], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        return result.stdout.decode().strip()

    def open_link_screen(self, display, window, screenshots):
        """A click on the splash's outlined LINK button, under its accent
        SIGN IN, placed by the splash as it shows now, until the splash
        (and its SIGN IN) is gone."""
        deadline = time.monotonic() + 30
        while True:
            image = display.screenshot(window, screenshots / "new-device-link.png")
            rows = self.accent_rows(image)
            if not rows:
                return
            self.assertLess(time.monotonic(), deadline, "the link screen did not open")
            bottom = max(rows)
            quarter = image.width // 4
            # One line of pixels: a taller crop would join the lines' x.
            above = bottom - self.px(10)
            row = image.crop((quarter, above, 3 * quarter, above + 1)).getdata()
            xs = [quarter + x for x, colour in enumerate(row) if colour == ACCENT]
            display.click(window, (min(xs) + max(xs)) // 2, bottom + self.px(24 + 17))
            time.sleep(0.5)

    def watch_progress(self, display, window, program, path, timeout=300):
        """Until the program has signed in: the first frame showing the
        link's card (white in the middle) without the QR code's black is
        kept at `path`; whether one showed."""
        deadline = time.monotonic() + timeout
        while not any(STARTED in line for line in program.lines):
            self.assertLess(time.monotonic(), deadline, "the new device did not sign in")
            image = display.screenshot(window, path.with_name("progress-frame.png"))
            middle = image.getpixel((image.width // 2, image.height // 2))[:3]
            black = image.crop((image.width // 4, 0, 3 * image.width // 4, image.height)).getcolors(1 << 20)
            blacks = sum(count for count, colour in black if colour[:3] == (0, 0, 0))
            if middle == (255, 255, 255) and blacks < 50:
                image.save(path)
                return True
            time.sleep(0.05)
        return False

    def shown_code(self, display, window, screenshots, name, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            display.screenshot(window, screenshots / name)
            code = self.qr_text(screenshots / name)
            if code:
                return code
            self.assertLess(time.monotonic(), deadline, "no QR code on the new device's screen")
            time.sleep(0.3)

    def card_column(self, image):
        """The x of a column inside the link's card, near its left edge
        (the card's border is the first divider pixel of the middle row)."""
        y = image.height // 2
        row = image.convert("RGB").crop((0, y, image.width // 2, y + 1)).getdata()
        border = next((x for x, colour in enumerate(row) if colour == DIVIDER), None)
        self.assertIsNotNone(border, "no card in the window's middle")
        return border + self.px(40)

    def check_code_card_fits(self, display, window, screenshots):
        """The code as text shows under the QR code in the window as it
        opens (at 2x the QR code gives up some of its size for it), and the
        wheel brings the card's end into view; then back to the top."""
        image = display.screenshot(window, screenshots / "new-device-code.png").convert("RGB")
        x = self.card_column(image)
        column = [image.getpixel((x, y)) for y in range(image.height)]
        box = next((y for y in range(image.height // 3, image.height) if column[y] == SUNKEN), None)
        self.assertIsNotNone(box, "the code's box is not in the window")
        self.assertLess(box, image.height - self.px(40), "the code's first line is below the window")
        display.wheel(window, image.width // 2, image.height // 2, 15)

        def card_end_shows():
            shot = display.screenshot(window, screenshots / "new-device-code-end.png").convert("RGB")
            return any(shot.getpixel((x, y)) == DIVIDER and shot.getpixel((x, y - self.px(4))) == (255, 255, 255)
                       for y in range(image.height // 2, image.height))
        self.until(card_end_shows, "the wheel does not bring the card's end into view", 30)
        display.wheel(window, image.width // 2, image.height // 2, 15, down=False)

    def device_link(self, op, **more):
        import json
        return json.loads(self.demo.server.control("/_control/deviceLink", dict(op=op, **more)))

    def cut_once(self):
        waiting = self.until(lambda: self.device_link("status")["waiting"], "the code does not wait on the server")
        self.assertEqual(self.device_link("cut")["cut"], 1)
        self.until(lambda: not self.device_link("status")["waiting"] or waiting != self.device_link("status")["waiting"]
                   or None, "the cut connection still waits", 30)
        self.until(lambda: self.device_link("status")["waiting"] == waiting or None,
                   "the program did not connect again after the cut", 60)

    # ---- the rail ----

    def rail_badges(self, image, rail):
        """The unread badges (the accent colour) in the rail's right half,
        under its header: one per conversation row with unread messages."""
        runs, inside = 0, False
        for y in range(self.px(60), image.height):
            accent = ACCENT in image.crop((rail // 2, y, rail - self.px(2), y + 1)).getdata()
            runs += 1 if accent and not inside else 0
            inside = accent
        return runs

    def wait_for_rail(self, display, window, path, conversations, timeout=120):
        """Until the rail shows an unread row for each restored
        conversation that fits under its header and first heading."""
        _, _, _, height = display.geometry(window)
        fit = min(conversations, (height - self.px(60 + 28)) // self.px(56) - 1)
        rail = self.rail_width(display, window)
        self.until(lambda: self.rail_badges(display.screenshot(window, path), rail) >= fit,
                   f"the rail does not show {fit} restored conversations", timeout)

    # ---- the program ----

    def wait_for_login_card(self, display, window, screenshots):
        _, _, width, height = display.geometry(window)
        centre = (width // 2 - 10, height // 2 - 10, width // 2 + 10, height // 2 + 10)
        self.until(lambda: (255, 255, 255) in display.screenshot(window, screenshots / "new-device-login.png")
                   .crop(centre).getdata(), "the sign-in screen did not show", 60)

    def start_program(self, display, env):
        run_demo = load_run_demo(self.ARGS.script)
        program = self.build / "clients" / "enterprise-app" / "zemvo-desktop"
        credential = self.demo.server.credential.split(":", 1)[1]
        process = subprocess.Popen([str(program), "-datalocation", str(self.demo.data)],
                                   env=run_demo.client_environment(Path(self.home) / "demo", credential, env),
                                   stderr=subprocess.PIPE)
        return Program(process)

    def test_new_device_links_and_keeps_its_history(self):
        self.build = Path(self.ARGS.build).resolve()
        run_demo = load_run_demo(self.ARGS.script)
        with XDisplay() as display, tempfile.TemporaryDirectory(prefix="window-new-device-") as work:
            self.home = work
            env = self.program_environment(display)
            env["HOME"] = work
            # No desktop secret store (a bus address nothing listens on, so
            # that nothing starts one): the device secret goes to a file of
            # the configuration folder, where the store query finds it.
            env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={work}/no-session-bus"
            demo = run_demo.start(self.build, Path(work) / "demo", env)
            self.demo = demo
            client = Program(demo.client)
            screenshots = screenshot_folder(self.ARGS.screenshots, work)
            ana = demo.drivers["ana"]
            try:
                sent = self.make_history(HISTORY.conversations, HISTORY.messages)
                self.until(lambda: int(self.driver_query(ana, RECEIVED) or 0) >= sent,
                           "ana's device did not store the history", 300)
                ana_convos = self.driver_query(ana, CONVOS)
                ana_messages = self.driver_query(ana, MESSAGES)
                self.assertGreaterEqual(len(ana_convos.splitlines()), HISTORY.conversations)

                window = client.wait_for_window(display, 240)
                display.screenshot_when_drawn(window, screenshots / "new-device-splash.png")
                self.open_link_screen(display, window, screenshots)
                display.type_text(ANA)
                display.key("Return")
                code = self.shown_code(display, window, screenshots, "new-device-code.png")
                self.check_code_card_fits(display, window, screenshots)
                # The card fits its code to the window without a binding
                # that feeds itself (Qt logs each such loop).
                self.assertEqual([line for line in client.lines
                                  if "NewDeviceLinkScreen.qml" in line and "Binding loop" in line], [])

                # The connection breaks off once while the code shows: the
                # program connects again and the same code stays approvable.
                self.cut_once()

                # Approved by ana's other device: the keys and the history.
                approval = {}
                approver = threading.Thread(target=lambda: approval.update(
                    ana.command(f"approve-device {code}", timeout=300)))
                approver.start()
                # The progress, while the history comes and is restored.
                progress = self.watch_progress(display, window, client, screenshots / "new-device-progress.png")
                approver.join(300)
                self.assertTrue(approval.get("ok"), approval)
                self.assertGreaterEqual(approval["messages"], sent)
                client.wait_for_line(STARTED, 300)
                # The history came: no greeting saying it would not.
                self.assertNotIn("NEW DEVICE: the greeting shows", "\n".join(client.lines))
                print(f"the progress showed: {progress}")
                self.assert_drawn(display, window, screenshots / "new-device-signed-in.png")
                # Its rail lists the restored rooms, not only the one-to-one
                # conversations: as many unread rows as fit.
                self.wait_for_rail(display, window, screenshots / "new-device-rail.png", HISTORY.conversations)
                self.assertFalse([line for line in client.lines if "not adding convo to UI" in line])

                # Its store holds ana's history, row by row.
                self.until(lambda: self.desktop_query(MESSAGES).splitlines() == ana_messages.splitlines()
                           or None, "the new device's messages differ from ana's other device", 60)
                self.assertEqual(self.desktop_query(CONVOS), ana_convos)

                # Live: cleo writes to ana; the new device receives it.
                answer = demo.drivers["cleo"].command(f"send {ANA} Welcome on your new computer", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
                self.until(lambda: int(self.desktop_query(RECEIVED) or 0) > sent,
                           "the new device did not receive live", 120)
                received = self.desktop_query(RECEIVED)

                # Closed and started again: it signs in from its own keys and
                # keeps what it had.
                display.close(window)
                self.assertEqual(client.finish(60), 0, client.tail())
                client = self.start_program(display, env)
                window = client.wait_for_window(display, 240)
                # The sign-in screen, as a person meets it after a restart:
                # her name is filled in, her password signs her in.
                self.wait_for_login_card(display, window, screenshots)
                self.sign_in_again(display, window, demo.passwords["ana"], client,
                                   screenshots / "new-device-login-filled.png")
                self.assertNotIn("DEVICE LINK", "\n".join(client.lines))
                self.assert_drawn(display, window, screenshots / "new-device-restarted.png")
                self.assertEqual(self.desktop_query(RECEIVED), received)
                restored = [line for line in self.desktop_query(MESSAGES).splitlines()]
                self.assertTrue(set(ana_messages.splitlines()) <= set(restored))
                display.close(window)
                self.assertEqual(client.finish(60), 0, client.tail())
            except BaseException:
                print(client.tail(60), file=sys.stderr)
                raise
            finally:
                client.stop()
                demo.stop()


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
