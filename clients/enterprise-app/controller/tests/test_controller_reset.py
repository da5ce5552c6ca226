"""What a device reset leaves, and the QR codes of the front controller's
engine. Ana's process is the headless driver with the application and
front controllers on top (zemvo-controller-probe), signed in against the
test server over TLS.

- After the window's "abort and reset" the logs folder holds no line
  written before the reset (the folder stays 0700), the account's
  preferences are gone, and the tour that Ana had already seen asks again:
  the next account on the device starts with no one's tour progress.
- The settings page's "SAVE LOGS" in the program's window, for a user
  with no Downloads folder, makes one (0700) with the archive and tells the
  page where it is; where no folder can be made the page is told why. Each
  save ends with exactly one report.
- The QR-code type draws, in a window of the front controller's engine,
  a code whose grab reads back as the text (zxing-cpp's reader), for texts
  of the kinds the program shows; text that no code can hold draws none.

    PYTHONPATH=tools/zemvo-headless/tests test_controller_reset.py --headless BIN --probe BIN --server BIN
"""

import os
import stat
import zipfile
from pathlib import Path

from zemvo_headless import PeerTestCase, config_home, run_tests

PATHS = None
ANA = "ana@example.org"
# The saver of logs: an account of its own on the class's server.
SAVER = "sara@example.org"
# Logged when the driver's logger starts, so in a file from before any reset.
EARLY_LINE = "LOGGING SUBSYSTEM: Started"
# An entry of the tours' progress list in the preferences file.
TOUR_ENTRY = "1\\log="


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


class ControllerReset(PeerTestCase):
    PREFIX = "zemvo-controller-reset-"

    def drawn(self, driver, text):
        """The probe's QR-code answer, without the text it was given."""
        return self.ok(driver, f"qr-code {text}")

    def log_files_with(self, logs, text):
        return [p.name for p in logs.iterdir() if p.is_file() and text in p.read_text(errors="replace")]

    def test_reset_leaves_no_logs_and_no_tour_progress(self):
        ana = self.start_driver("ana", program=PATHS.probe, log_level="info")
        self.ok(ana, f"register {ANA} {self.PASSWORD}")
        login = self.ok(ana, f"login {ANA} {self.PASSWORD}")
        self.assertTrue(login.get("signedIn"), login)
        location = Path(ana.data_location)
        logs = location / "logs"

        first = self.ok(ana, "coach appReset")
        self.assertTrue(first["showTutorialPopup"], first)
        self.assertEqual(self.ok(ana, "coach-skip")["showTutorialPopup"], False)
        seen = self.ok(ana, "coach appReset")
        self.assertFalse(seen["showTutorialPopup"], seen)
        self.assertIn(TOUR_ENTRY, (location / "preferences").read_text())
        self.assertTrue(self.log_files_with(logs, EARLY_LINE), sorted(p.name for p in logs.iterdir()))

        self.ok(ana, "abort-and-reset")
        self.assertEqual(self.log_files_with(logs, EARLY_LINE), [])
        self.assertEqual(mode(logs), 0o700)
        for path in logs.iterdir():
            self.assertEqual(mode(path), 0o600, path)
        # The tours' reset writes an empty list into a fresh file.
        preferences = location / "preferences"
        self.assertNotIn(TOUR_ENTRY, preferences.read_text() if preferences.exists() else "")
        again = self.ok(ana, "coach appReset")
        self.assertTrue(again["showTutorialPopup"], again)
        self.assertEqual(again["sequence"], first["sequence"])

        self.quit_all(ana)

    def downloads_at(self, name, folder):
        """The driver `name`'s desktop folders name `folder` as Downloads."""
        config = config_home(self.root / name)
        config.mkdir(parents=True, exist_ok=True, mode=0o700)
        (config / "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="{folder}"\n')

    def test_save_logs_makes_the_downloads_folder_or_says_why_not(self):
        downloads = self.root / "save-home" / "Downloads"
        self.downloads_at("save", downloads)
        sara = self.start_driver("save", program=PATHS.probe, log_level="info")
        self.ok(sara, f"register {SAVER} {self.PASSWORD}")
        self.assertTrue(self.ok(sara, f"login {SAVER} {self.PASSWORD}").get("signedIn"))
        self.ok(sara, "window")

        saved = self.ok(sara, "save-logs")
        self.assertEqual(saved["reports"], 1, saved)
        archives = sorted(downloads.glob("ZemvoEnterprise-logs_*.zip"))
        self.assertEqual(len(archives), 1, saved)
        self.assertEqual(saved["text"], f"The logs are saved in {archives[0]}.")
        self.assertEqual(mode(downloads), 0o700)
        self.assertEqual(mode(archives[0]), 0o600)
        with zipfile.ZipFile(archives[0]) as archive:
            self.assertEqual(archive.testzip(), None)
            self.assertTrue(any(name.endswith(".txt") for name in archive.namelist()), archive.namelist())

        blocker = self.root / "save-home" / "plain-file"
        blocker.write_text("not a folder")
        self.downloads_at("save", blocker / "Downloads")
        refused = self.ok(sara, "save-logs")
        self.assertEqual(refused["reports"], 1, refused)
        self.assertTrue(refused["text"].startswith(f"The logs could not be saved in {blocker}/Downloads/"), refused)
        self.assertIn(f"the folder {blocker}/Downloads could not be made (Not a directory)", refused["text"])
        self.quit_all(sara)

    def test_qr_codes_read_back_from_the_window(self):
        ana = self.start_driver("qr", program=PATHS.probe)
        cases = {
            "device code": "5KX9-QW2M-7HT4-ZP0A-W3",
            "security code": " ".join(["12345"] * 12),
            "beyond Latin-1": "Grüße 🔑 Зевс",
        }
        for name, text in cases.items():
            with self.subTest(name):
                drawn = self.drawn(ana, text)
                self.assertTrue(drawn["valid"], drawn)
                self.assertEqual(drawn["read"], text, drawn)
        too_long = self.drawn(ana, "x" * 8000)
        self.assertFalse(too_long["valid"], too_long)
        self.assertEqual(too_long["read"], "")
        self.quit_all(ana)


if __name__ == "__main__":
    run_tests(globals(), more_programs=("--probe",), store_query=False)
