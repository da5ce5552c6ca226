"""A new device of ana's approved in the real window, between separate
processes: ana's desktop holds conversations with messages (rooms among
them, written by ben's and cleo's headless clients). A new headless
installation of ana's waits for a hand-over and shows its code; the server
asks ana's devices to approve it (the sign-in alert with the code). Ana
clicks APPROVE in the box, the add-device panel shows the same code and a
QR code that zbarimg decodes to it, and a click on Approve hands the new
device ana's keys and her history: it adds itself, signs in from its own
key cache, and its store holds the same conversations and messages as the
desktop's (compared row by row with sqlcipher). It then sends and
receives live, and the desktop, whose push channel was logged out while
it made the backup, receives again. A code the new device never showed ends with the error box
on the desktop and nothing sent; a refusal sends nothing.

    test_window_device_link.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import json
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[4] / "tools" / "zemvo-headless" / "tests"))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import ACCENT, run_tests  # noqa: E402
from zemvo_headless import Driver, DriverError, store_query  # noqa: E402

BEN, CLEO = "ben@demo.example", "cleo@demo.example"
CONVOS = ("SELECT c.vGroupID, c.convoType, c.destructTime, c.bor, "
          "(SELECT count(*) FROM Zemvo_ConvoUser u WHERE u.convo = c._id) "
          "FROM Zemvo_Convo c ORDER BY c.vGroupID;")
MESSAGES = ("SELECT m.msgID, c.vGroupID, m.type, m.class, m.timestamp, m.usec "
            "FROM Zemvo_Message m JOIN Zemvo_Convo c ON c._id = m.convo "
            "WHERE (m.class = 1 AND m.state = 1) OR (m.class = 2 AND m.state IN (1, 4)) ORDER BY m.msgID;")
BLACK, WHITE = (0, 0, 0), (255, 255, 255)


class WindowDeviceLinkTest(PeerSteps, unittest.TestCase):
    maxDiff = None

    # ---- the demo's server and stores ----

    def control(self, path, body):
        return json.loads(self.demo.server.control(path, body))

    def connected_apps(self):
        return self.control("/_control/switchboard", {"op": "state"})["connected"]

    def store_file_location(self):
        """The desktop's installation folder: the one holding its store."""
        stores = [p for p in Path(self.demo.data).rglob("*") if p.is_file() and p.suffix in (".db", ".sqlite")]
        self.assertTrue(stores, "the desktop has no store")
        return stores[0].parent

    def desktop_query(self, sql):
        output, code = store_query(self.store_query, str(self.store_file_location()), self.demo.passwords["ana"], sql)
        self.assertEqual(code, 0, output)
        return output

    def new_device_query(self, driver, sql):
        output, code = store_query(self.store_query, driver.data_location, "", sql, driver.data_dir)
        self.assertEqual(code, 0, output)
        return output

    def start_new_device(self, name):
        build = Path(self.ARGS.build).resolve()
        driver = Driver.start(build / "tools" / "zemvo-headless" / "zemvo-headless",
                              Path(self.demo.data).parent / "drivers" / name, self.demo.server,
                              credential=self.demo.server.credential, log_level="info")
        self.devices.append(driver)
        return driver

    def linked(self, driver, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in driver.events:
                if line.get("event") == "deviceLinked":
                    driver.events.remove(line)
                    return line
            try:
                driver.events.append(driver._next_line(1))
            except DriverError as error:
                if "no answer" not in str(error):
                    raise
        self.fail("no deviceLinked event")

    def ask_to_approve(self, code):
        """What the server tells ana's devices of a device waiting to be
        added: the request, then the sign-in alert with its code."""
        for app in self.connected_apps():
            self.control("/_control/switchboard", {"op": "event", "app": app, "kind": "deviceAdd",
                                                   "acceptBackup": True, "hide": False})
            self.control("/_control/switchboard", {"op": "event", "app": app, "kind": "deviceVerification",
                                                   "code": code, "hide": False, "newDeviceType": 1})

    # ---- the window ----

    def lowest_accent_button(self, image):
        rows = [y for y in range(image.height) if ACCENT in image.crop((0, y, image.width, y + 1)).getdata()]
        self.assertTrue(rows, "no button in the accent colour")
        bottom = max(rows)
        top = min(y for y in rows if y > bottom - self.px(40))
        middle = (top + bottom) // 2
        row = image.crop((0, middle, image.width, middle + 1)).getdata()
        xs = [x for x, colour in enumerate(row) if colour == ACCENT]
        return (min(xs) + max(xs)) // 2, middle

    def outlined_button_left_of(self, image, y):
        """The middle of the outlined button (about 124 px wide, 8 px
        apart) left of the accent button on row y."""
        row = image.crop((0, y, image.width, y + 1)).getdata()
        left = min(x for x, colour in enumerate(row) if colour == ACCENT)
        return left - self.px(70), y

    def qr_text(self, path):
        result = subprocess.run(["zbarimg", "--quiet", "--raw", str(path)], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        return result.stdout.decode().strip()

    def open_add_device_panel(self, display, window, code, screenshots, name):
        before = display.screenshot(window, screenshots / f"{name}-before.png")
        self.ask_to_approve(code)
        box = self.wait_for_change(display, window, before, screenshots / f"{name}-box.png")
        display.click(window, *self.lowest_accent_button(box))  # APPROVE
        deadline = time.monotonic() + 30
        while True:
            panel = display.screenshot(window, screenshots / f"{name}-panel.png")
            decoded = self.qr_text(screenshots / f"{name}-panel.png")
            if decoded:
                return panel, decoded
            self.assertLess(time.monotonic(), deadline, "no QR code in the add-device panel")
            time.sleep(0.3)

    # ---- the test ----

    def history(self):
        """Rooms and one-to-one conversations with ana, written by ben and
        cleo; the number of messages ana's devices receive."""
        ben, cleo = self.demo.drivers["ben"], self.demo.drivers["cleo"]
        count = 0
        launch = cleo.command(f"room-create Launch {ANA},{BEN}", timeout=120)
        self.assertTrue(launch.get("ok"), launch)
        budget = ben.command(f"room-create Budget {ANA},{CLEO}", timeout=120)
        self.assertTrue(budget.get("ok"), budget)
        for i in range(4):
            for driver, line in ((cleo, f"room-send {launch['vGroupId']} Launch note {i}"),
                                 (ben, f"room-send {budget['vGroupId']} Budget line {i}"),
                                 (ben, f"send {ANA} Ben to ana {i}"),
                                 (cleo, f"send {ANA} Cleo to ana {i}")):
                answer = driver.command(line, timeout=120)
                self.assertTrue(answer.get("ok"), answer)
                count += 1
        return count

    def setUp(self):
        super().setUp()
        self.devices = []
        self.store_query = Path(self.ARGS.build).resolve() / "tools" / "zemvo-headless" / "tests" / "zemvo-store-query"

    def tearDown(self):
        for driver in self.devices:
            try:
                driver.kill()
            except Exception:
                pass

    def test_new_device_gets_the_history_after_a_click(self):
        with self.signed_in_as_ana("window-link-", "link-splash.png") as (display, window, cleo, screenshots):
            sent = self.history()
            # Everything is in the desktop's store before it is copied.
            self.until(lambda: int(self.desktop_query(
                "SELECT count(*) FROM Zemvo_Message WHERE class = 1 AND state = 1;") or 0) >= sent,
                "the desktop did not store the history", 120)
            desktop_convos = self.desktop_query(CONVOS)
            desktop_messages = self.desktop_query(MESSAGES)

            # A code the new device never showed: the error box, nothing sent.
            new = self.start_new_device("ana-new")
            code = new.command(f"link-new-device {ANA}", timeout=60)["code"]
            self.until(lambda: self.control("/_control/deviceLink", {"op": "status"})["waiting"],
                       "the new device never waited")
            wrong = code[:20] + ("0" if code[20] != "0" else "1") + code[21:]
            panel, decoded = self.open_add_device_panel(display, window, wrong, screenshots, "wrong")
            self.assertEqual(decoded, wrong)
            before = panel
            display.click(window, *self.lowest_accent_button(panel))  # Approve
            self.wait_for_change(display, window, before, screenshots / "wrong-error.png")
            self.assertEqual(self.control("/_control/deviceLink", {"op": "status"})["relayed"], [])
            display.key("Return")  # the error box's OK

            # Refused: the panel closes and nothing is sent.
            panel, decoded = self.open_add_device_panel(display, window, code, screenshots, "refuse")
            self.assertEqual(decoded, code)
            _, y = self.lowest_accent_button(panel)
            display.click(window, *self.outlined_button_left_of(panel, y))  # Refuse
            def panel_gone():
                display.screenshot(window, screenshots / "refused.png")
                return not self.qr_text(screenshots / "refused.png")
            self.until(panel_gone, "the panel stayed after Refuse", 30)
            self.assertEqual(self.control("/_control/deviceLink", {"op": "status"})["relayed"], [])

            # Approved with a click: the keys and the history reach it.
            panel, decoded = self.open_add_device_panel(display, window, code, screenshots, "approve")
            self.assertEqual(decoded, code)
            shutil.copy(screenshots / "approve-panel.png", screenshots / "add-device-approval.png")
            display.click(window, *self.lowest_accent_button(panel))
            event = self.linked(new, 120)
            self.assertTrue(event["ok"] and event["rootKeys"] and event["backup"] and event["added"], event)
            self.assertGreaterEqual(event["messages"], sent)
            answer = new.command(f"login-cached {ANA}", timeout=120)
            self.assertTrue(answer.get("signedIn") and answer.get("backupRestored"),
                            f"{answer}\nthe new device's last lines:\n" + "\n".join(new.stderr_lines[-40:]))
            self.assertEqual(self.new_device_query(new, CONVOS), desktop_convos)
            restored = self.new_device_query(new, MESSAGES).splitlines()
            expected = desktop_messages.splitlines()
            self.assertGreaterEqual(len(expected), sent)
            self.assertEqual(restored, expected)
            self.assertGreaterEqual(len(desktop_convos.splitlines()), 4)
            display.screenshot(window, screenshots / "approved.png")

            # Live on the new device: it sends to cleo, cleo answers.
            answer = new.command(f"send {CLEO} Hello from ana's new device", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            self.wait_for_message_from(cleo, ANA, "from ana's new device")
            answer = cleo.command(f"send {ANA} Welcome, new device", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            self.wait_for_message_from(new, CLEO, "Welcome, new device", timeout=120)
            # The desktop's push channel, logged out while the backup was
            # made, is back: the same message reaches it too.
            self.until(lambda: int(self.desktop_query(
                "SELECT count(*) FROM Zemvo_Message WHERE class = 1 AND state = 1;") or 0) > sent,
                "the desktop stopped receiving after the hand-over", 120)


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
