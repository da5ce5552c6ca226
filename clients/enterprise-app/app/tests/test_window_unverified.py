"""A contact whose key changed, in the real window, between separate
processes: the program started as `make run` starts it, signed in as ana;
ben's headless client writes to her, then registers again with new keys. When ana opens her
conversation with ben, the strip above its messages names him as
unverified; VERIFY opens the security code card, whose QR code (read back
with zbarimg) is the one ben's side computes with ana's key. Verify and Not
now send their mark through the server to ana's own devices: her other
device (the demo's headless ana) then has ben verified, or his new key
trusted without verification. Either way the strip goes.

    test_window_unverified.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import ACCENT, run_tests  # noqa: E402

BEN = "ben@demo.example"
UNVERIFIED, VERIFIED = 0, 2  # a user's verification status


class WindowUnverifiedTest(PeerSteps, unittest.TestCase):

    def ben_with_new_keys(self, display, window, screenshots):
        """Ben writes to ana (she has his key from then on); then his
        account is gone from the server and he registers again on a new
        installation: his driver, signed in."""
        demo = self.demo
        old = demo.drivers["ben"]
        answer = old.command(f"send {ANA} Hello from Ben", timeout=120)
        self.assertTrue(answer.get("ok"), answer)
        self.wait_for_unread(display, window, screenshots / "ben-wrote.png")
        ben_hash = old.command(f"validate {BEN}", timeout=60)["entries"][0]["serverIdHash"]
        old.quit()
        demo.server.control("/_control/forgetAccount", {"user": ben_hash})
        headless = Path(self.ARGS.build).resolve() / "tools" / "zemvo-headless" / "zemvo-headless"
        driver_class = type(old)
        ben = driver_class.start(headless, Path(self.program_home) / "ben-again", demo.server,
                                 credential=demo.server.credential)
        demo.drivers["ben"] = ben
        for line, key in ((f"register {BEN} {demo.passwords['ben']}", "ok"),
                          (f"login {BEN} {demo.passwords['ben']}", "signedIn")):
            answer = ben.command(line, timeout=120)
            self.assertTrue(answer.get(key), answer)
        return ben

    def strip_buttons(self, display, window, path, timeout=60):
        """Once the strip shows above the messages: the centres of its
        VERIFY (the accent button right of the rail, under the header) and
        of the outlined APPROVE left of it."""
        rail = self.rail_width(display, window)
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            rows = [y for y in range(self.px(48), self.px(200))
                    if ACCENT in image.crop((rail + self.px(8), y, image.width, y + 1)).getdata()]
            if len(rows) > self.px(20):
                middle = (min(rows) + max(rows)) // 2
                row = image.crop((rail, middle, image.width, middle + 1)).getdata()
                xs = [rail + x for x, colour in enumerate(row) if colour == ACCENT]
                verify = ((min(xs) + max(xs)) // 2, middle)
                return verify, (min(xs) - self.px(70), middle)
            self.assertLess(time.monotonic(), deadline, f"no strip names ben as unverified ({path.name})")
            time.sleep(0.5)

    def strip_gone(self, display, window, path, timeout=60):
        rail = self.rail_width(display, window)
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            if ACCENT not in image.crop((rail + self.px(8), self.px(48), image.width, self.px(200))).getdata():
                return
            self.assertLess(time.monotonic(), deadline, f"the strip stays ({path.name})")
            time.sleep(0.5)

    def qr_text(self, path):
        result = subprocess.run(["zbarimg", "--quiet", "--raw", str(path)], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        return result.stdout.decode().strip()

    def open_card(self, display, window, ben, screenshots, name):
        """The conversation with ben opened from the keyboard (Ctrl+J), its
        strip's VERIFY clicked, and the card's QR code read once it shows:
        the card's screenshot, ben's own view of the code."""
        display.key("j", ctrl=True)
        display.type_text("ben")
        display.key("Return")
        verify, _ = self.strip_buttons(display, window, screenshots / f"{name}-strip.png")
        display.click(window, *verify)
        # Ben's side computes the code with ana's key as he has it, in his
        # conversation with her, where her marks arrive.
        opened = ben.command(f"open {ANA}", timeout=60)
        self.assertTrue(opened.get("ok"), opened)
        ben.command(f"validate {ANA}", timeout=60)
        theirs = ben.command(f"fingerprint {ANA}", timeout=60)
        self.assertTrue(theirs.get("ok"), theirs)
        deadline = time.monotonic() + 60
        path = screenshots / f"{name}-card.png"
        while True:
            card = display.screenshot(window, path)
            shown = self.qr_text(path)
            if shown:
                break
            self.assertLess(time.monotonic(), deadline, f"the card shows no QR code ({path.name})")
            time.sleep(0.5)
        self.assertEqual(shown, theirs["qr"], "the two sides' codes differ")
        self.assertTrue(shown.startswith("0"))
        return card

    def ana_elsewhere_sees(self, check, what, timeout=90):
        """Ana's other device (the demo's headless ana) once `check` holds
        for what it knows of ben."""
        ana = self.demo.drivers["ana"]
        deadline = time.monotonic() + timeout
        while True:
            answer = ana.command(f"user {BEN}", timeout=30)
            if check(answer):
                return answer
            self.assertLess(time.monotonic(), deadline, f"{what}: {answer}")
            time.sleep(0.5)

    def test_verify_from_the_security_code_card(self):
        with self.signed_in_as_ana("window-unverified-", "unverified-splash.png") as (
                display, window, _, screenshots):
            ben = self.ben_with_new_keys(display, window, screenshots)
            card = self.open_card(display, window, ben, screenshots, "unverified")
            display.click(window, *self.primary_button(card))  # Verify
            self.strip_gone(display, window, screenshots / "unverified-verified.png")
            # The mark goes through the server to ana's own devices: her
            # other device has ben verified, with his new key.
            new_key = ben.command(f"user {BEN}", timeout=30)["keyDigest"]
            self.wait_for_message_from(self.demo.drivers["ana"], ANA, f"You marked {BEN} as verified")
            self.ana_elsewhere_sees(lambda u: u.get("verified") == VERIFIED and u.get("keyDigest") == new_key,
                                    "ana's other device does not have ben verified with his new key")

    def test_not_now_from_the_security_code_card(self):
        with self.signed_in_as_ana("window-not-now-", "not-now-splash.png") as (
                display, window, _, screenshots):
            ben = self.ben_with_new_keys(display, window, screenshots)
            card = self.open_card(display, window, ben, screenshots, "not-now")
            verify_x, y = self.primary_button(card)
            display.click(window, verify_x - self.px(70), y)  # Not now, left of Verify
            self.strip_gone(display, window, screenshots / "not-now-done.png")
            # Ana's other device takes ben's new key as trusted, unverified.
            new_key = ben.command(f"user {BEN}", timeout=30)["keyDigest"]
            self.wait_for_message_from(self.demo.drivers["ana"], ANA,
                                       f"You've approved {BEN} without verifying {BEN}'s security code")
            self.ana_elsewhere_sees(lambda u: u.get("verified") == UNVERIFIED and u.get("keyDigest") == new_key,
                                    "ana's other device does not trust ben's new key")


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
