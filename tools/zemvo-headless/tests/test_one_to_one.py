"""One-to-one conversations between headless clients in separate
processes, against the test server over TLS and its push channel: Ana
opens a conversation with Ben after the server validated him (and gets the
upgrade text for a user the server says must upgrade); her pin and her
delete reach her other device, never Ben's.

    test_one_to_one.py --headless BIN --server BIN --store-query BIN
"""

import datetime
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import DriverTestCase, run_tests  # noqa: E402

ANA, BEN, CYD = "ana@example.org", "ben@example.org", "cyd@example.org"
PASSWORD = "a long pass phrase"
PATHS = None


class OneToOne(DriverTestCase):
    def conversation_until(self, driver, vgroup, check, timeout=30):
        """The conversation's state once `check` holds for it (or the last)."""
        deadline = time.monotonic() + timeout
        while True:
            state = self.command(driver, f"conversation {vgroup}")
            if check(state) or time.monotonic() >= deadline:
                return state
            time.sleep(0.2)

    def test_open_pin_and_delete_reach_only_own_devices(self):
        ana, ben, cyd = self.start("ana"), self.start("ben"), self.start("cyd")
        for driver, user in ((ana, ANA), (ben, BEN), (cyd, CYD)):
            self.command(driver, f"register {user} {PASSWORD}", ok=True)
        ana2 = self.start("ana2")
        self.command(ana2, f"add-device {ANA} {PASSWORD}", ok=True)
        for driver, user in ((ana, ANA), (ana2, ANA), (ben, BEN)):
            self.command(driver, f"login {user} {PASSWORD}", ok=True, signedIn=True)

        # Ana opens the conversation with Ben once the server knows him: a
        # new one, hers, from today; her other device and Ben find the same.
        vgroup = self.command(ana, f"open-one-to-one {BEN}", ok=True)["vGroupId"]
        state = self.command(ana, f"conversation {vgroup}", exists=True, creator=ANA, pinned=False)
        self.assertEqual(state["createdDate"], datetime.date.today().strftime("%a, %b %-d, %Y"))
        self.command(ana2, f"open {BEN}", ok=True, vGroupId=vgroup)
        ben_vgroup = self.command(ben, f"open {ANA}", ok=True)["vGroupId"]

        # The server says Cyd's app is too old: the upgrade text.
        cyd_hash = self.command(ana, f"validate {CYD}", ok=True)["entries"][0]["serverIdHash"]
        self.server.control("/_control/script", {"path": "/getUserInfo.php",
                                                 "sealed": [{"uname": cyd_hash, "ret_code": 51}]})
        self.command(ana, f"open-one-to-one {CYD}", ok=False,
                     error=f"{CYD} needs to upgrade their Zemvo Me app for you to communicate with them.")

        # The pin reaches Ana's other device; Ben's conversation is untouched.
        self.command(ana, f"pin {vgroup} on", ok=True, pinned=True)
        self.command(ana, f"conversation {vgroup}", pinned=True)
        state = self.conversation_until(ana2, vgroup, lambda s: s.get("pinned"))
        self.assertTrue(state["pinned"], "\n".join(ana2.stderr_lines[-40:]))

        # So does the delete.
        self.command(ana, f"delete-one-to-one {vgroup}", ok=True)
        self.command(ana, f"conversation {vgroup}", exists=False)
        state = self.conversation_until(ana2, vgroup, lambda s: not s.get("exists"))
        self.assertFalse(state["exists"], "\n".join(ana2.stderr_lines[-40:]))
        self.command(ben, f"conversation {ben_vgroup}", exists=True, pinned=False)
        for driver in (ana, ana2, ben, cyd):
            self.assertEqual(driver.quit()[1], 0)


if __name__ == "__main__":
    run_tests(globals())
