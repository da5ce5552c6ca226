"""Locations in the real window, between separate processes. The
program's position source is Qt's NMEA source, reading a GPS of the
test's own: a pseudo-terminal (socat) that repeats a fix.

The network allows location sharing (a settings update from the server);
ana opens her conversation with cleo and clicks the location button; the
preview shows the fix; CONFIRM LOCATION sends it, and cleo's client gets a
location message with that position and no live share. Ana's row starts
a live share: cleo gets a new location message whose end of sharing is
two hours after now; Update sends an edit that keeps it, Stop sharing one
that ends it (-1), and the row then says the share has ended. No
coordinate reaches the program's log.

    test_window_locations.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import functools
import json
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import ACCENT, run_tests  # noqa: E402

LATITUDE, LONGITUDE = 47.376890, 8.541690   # 4722.6134 N, 00832.5014 E
ACCENT_DARK = (0xba, 0x64, 0x00)
DANGER = (0xd0, 0x02, 0x1b)
LIVE_TTL = 7200


def nmea(body):
    checksum = functools.reduce(lambda a, c: a ^ ord(c), body, 0)
    return f"${body}*{checksum:02X}"


def near(colour, target, tolerance=30):
    return all(abs(a - b) <= tolerance for a, b in zip(colour[:3], target))


def runs(values, gap):
    groups = []
    for v in sorted(values):
        if groups and v - groups[-1][1] <= gap:
            groups[-1][1] = v
        else:
            groups.append([v, v])
    return groups


class Gps:
    """A pseudo-terminal that gives a fix every half second."""

    def __init__(self, folder):
        self.link = Path(folder) / "gps"
        fix = [nmea("GPGGA,123519,4722.6134,N,00832.5014,E,1,08,0.9,545.4,M,46.9,M,,"),
               nmea("GPRMC,123519,A,4722.6134,N,00832.5014,E,000.0,000.0,010127,,,A")]
        script = Path(folder) / "fixes.sh"
        script.write_text("while true; do\n" + "".join(f"printf '%s\\r\\n' '{line}'\n" for line in fix)
                          + "sleep 0.5\ndone\n")
        self.process = subprocess.Popen(["socat", f"pty,raw,echo=0,link={self.link},mode=600",
                                         f"SYSTEM:sh {script}"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not self.link.exists():
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError("the test's GPS did not start")
            time.sleep(0.05)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class WindowLocationsTest(PeerSteps, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gps_folder = tempfile.TemporaryDirectory(prefix="zemvo-gps-")
        cls.gps = Gps(cls.gps_folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.gps.stop()
        cls.gps_folder.cleanup()

    def program_environment(self, display):
        env = super().program_environment(display)
        env["QT_NMEA_SERIAL_PORT"] = str(self.gps.link)
        return env

    def clusters(self, image, box, test, gap):
        left, top, right, bottom = box
        crop = image.crop(box)
        points = [(left + i % crop.width, top + i // crop.width) for i, c in enumerate(crop.getdata()) if test(c)]
        found = []
        for first, last in runs({x for x, _ in points}, gap):
            ys = [y for x, y in points if first <= x <= last]
            found.append(((first + last) // 2, (min(ys) + max(ys)) // 2, last - first, len(ys)))
        return found

    def wait_for(self, display, window, box, test, path, check, what, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            found = self.clusters(image, box, test, self.px(10))
            if check(found):
                return found
            self.assertLess(time.monotonic(), deadline, f"{what} ({path.name}): {found}")
            time.sleep(0.3)

    def ok(self, driver, line, timeout=120):
        answer = driver.command(line, timeout=timeout)
        self.assertTrue(answer.get("ok"), (line, answer))
        return answer

    def new_location(self, cleo, known, what):
        """Cleo's next location message (type 8000) from ana, described."""
        deadline = time.monotonic() + 120
        while True:
            fresh = [m for m in self.ok(cleo, "list-messages all")["messages"]
                     if m.get("sender") == ANA and m.get("type") == 8000 and m["msgId"] not in known]
            if fresh:
                known.add(fresh[0]["msgId"])
                return self.ok(cleo, f"message {fresh[0]['vGroupId']} {fresh[0]['msgId']}"), fresh[0]
            self.assertLess(time.monotonic(), deadline, f"no {what} reached cleo")
            time.sleep(0.3)

    def wait_described(self, cleo, row, check, what):
        deadline = time.monotonic() + 120
        while True:
            described = self.ok(cleo, f"message {row['vGroupId']} {row['msgId']}")
            if check(described):
                return described
            self.assertLess(time.monotonic(), deadline, f"{what}: {described}")
            time.sleep(0.3)

    def test_a_position_and_a_live_location_are_sent(self):
        with self.signed_in_as_ana("window-location-", "location-splash.png") as (display, window, cleo, shots):
            self.ok(cleo, f"send {ANA} Where are you?")
            rail = self.wait_for_unread(display, window, shots / "location-unread.png")
            self.open_first_row(display, window, rail, shots / "location-opened.png")
            _, _, width, height = display.geometry(window)
            composer = (width - self.px(220), height - self.px(62), width - self.px(4), height - self.px(2))
            whole = (0, 0, width, height)
            known = set()
            # The composer's icons and marker labels (the theme's secondary
            # text colour) before location sharing is allowed.
            def dark_grey(c):
                return c[0] < 140 and abs(c[0] - c[1]) < 12 and abs(c[1] - c[2]) < 12
            def icons_of(found):
                """Solid shapes only: the marker labels' thin strokes are
                lighter and leave a pixel or two."""
                return sorted(cluster for cluster in found if cluster[3] >= 40 * self.scale)
            before = icons_of(self.clusters(display.screenshot(window, shots / "location-composer-before.png"),
                                            composer, dark_grey, self.px(10)))
            # The network's administrator allows location sharing.
            for app in json.loads(self.demo.server.control("/_control/switchboard", {"op": "state"}))["connected"]:
                self.demo.server.control("/_control/switchboard", {"op": "event", "app": app, "kind": "settings",
                                                                    "settings": {"locationEnabled": True}})

            # The location button, once the settings have reached the
            # window: the pin icon that now shows left of the microphone's
            # (the rightmost icon; Send is lighter).
            icons = icons_of(self.wait_for(display, window, composer, dark_grey, shots / "location-composer.png",
                                           lambda f: len(icons_of(f)) == len(before) + 1, "no location button"))
            pin = icons[-2]
            display.click(window, pin[0], pin[1])

            # The preview's CONFIRM LOCATION, the accent button.
            self.wait_for(display, window, whole, lambda c: c[:3] == ACCENT, shots / "location-preview.png",
                          lambda f: any(w > self.px(80) for _, _, w, _ in f), "no preview")
            display.click(window, *self.primary_button(display.screenshot(window, shots / "location-preview.png")))

            described, row = self.new_location(cleo, known, "location message")
            self.assertAlmostEqual(described["latitude"], LATITUDE, places=4)
            self.assertAlmostEqual(described["longitude"], LONGITUDE, places=4)
            self.assertEqual(described["shareExpiration"], 0)

            # Ana's row: Share live (accent text under the position).
            pane = self.message_pane(display, window, rail)
            found = self.wait_for(display, window, pane, lambda c: near(c, ACCENT_DARK),
                                  shots / "location-row.png", lambda f: len(f) >= 1, "no Share live")
            display.click(window, found[-1][0], found[-1][1])
            started = time.time()
            live, live_row = self.new_location(cleo, known, "live location")
            self.assertAlmostEqual(live["latitude"], LATITUDE, places=4)
            self.assertLess(abs(live["shareExpiration"] - (started + LIVE_TTL)), 300, live)
            expiry = live["shareExpiration"]

            # The live row (the newest): Update keeps the end of sharing,
            # Stop sharing (red) ends it.
            found = self.wait_for(display, window, pane, lambda c: near(c, DANGER),
                                  shots / "location-live.png", lambda f: len(f) >= 1, "no Stop sharing")
            stop = found[-1]
            image = display.screenshot(window, shots / "location-live.png")
            # The live row is the newest, the lowest: no Share live of the
            # first row below it (both were sent within moments).
            below = (pane[0], stop[1] + self.px(20), pane[2], pane[3])
            self.assertFalse(self.clusters(image, below, lambda c: near(c, ACCENT_DARK), self.px(10)),
                             "the live location is not the newest row")
            band = (pane[0], stop[1] - self.px(8), stop[0] - self.px(20), stop[1] + self.px(8))
            update = self.clusters(image, band, lambda c: near(c, ACCENT_DARK), self.px(10))
            self.assertTrue(update, "no Update left of Stop sharing")
            display.click(window, update[-1][0], update[-1][1])
            updated = self.wait_described(cleo, live_row, lambda d: d["editTimestamp"] > 0, "no live update")
            self.assertEqual(updated["shareExpiration"], expiry)
            display.click(window, stop[0], stop[1])
            self.wait_described(cleo, live_row, lambda d: d["shareExpiration"] == -1, "the share did not stop")
            self.wait_for(display, window, pane, lambda c: near(c, DANGER), shots / "location-ended.png",
                          lambda f: len(f) == 0, "Stop sharing stays")

            for text in (f"{LATITUDE:.4f}"[:6], f"{LONGITUDE:.4f}"[:5], "4722.61", "832.50"):
                leaked = [line for line in self.client_lines() if text in line]
                self.assertFalse(leaked, f"a coordinate in the log: {leaked[:3]}")

    def client_lines(self):
        return list(self.client.lines)


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
