"""Security levels between headless clients in separate processes, against
the test server over TLS and its push channel: the levels of Ana's sign-in
answer set her conversations' minimum level, a settings frame on the push
channel moves her own level and her conversation's guard follows, and a
frame that switches the guard off turns it off.

    test_security_levels.py --headless BIN --server BIN --store-query BIN
"""

import json
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import DriverTestCase, run_tests  # noqa: E402

ANA, BEN = "ana@example.org", "ben@example.org"
PASSWORD = "a long pass phrase"
LEVELS = [
    {"level": 0, "id": 1, "label": "Open", "textColor": "#000000", "bgColor": "#D0F0D0"},
    {"level": 2, "id": 2, "label": "Internal", "textColor": "#000000", "bgColor": "#F0E0A0"},
    {"level": 5, "id": 3, "label": "Secret", "textColor": "#FFFFFF", "bgColor": "#A00000"},
]
PATHS = None


class SecurityLevels(DriverTestCase):
    def push_settings(self, app, settings, timeout=60):
        """A settings frame to the app, once its push channel is connected."""
        deadline = time.monotonic() + timeout
        while app not in json.loads(self.server.control("/_control/switchboard", {"op": "state"})).get("connected", []):
            self.assertLess(time.monotonic(), deadline, "the push channel did not connect")
            time.sleep(0.2)
        self.server.control("/_control/switchboard", {"op": "event", "app": app, "kind": "settings",
                                                      "settings": settings})

    def guard_until(self, driver, vgroup, check, timeout=30):
        """The guard answer once `check` holds for it (or the last one)."""
        deadline = time.monotonic() + timeout
        while True:
            answer = self.command(driver, f"guard {vgroup}", ok=True)
            if check(answer) or time.monotonic() >= deadline:
                return answer
            time.sleep(0.2)

    def test_sign_in_levels_then_push_channel_changes(self):
        ana, ben = self.start("ana"), self.start("ben")
        for driver, user in ((ana, ANA), (ben, BEN)):
            self.command(driver, f"register {user} {PASSWORD}", ok=True)
        self.command(ben, f"login {BEN} {PASSWORD}", ok=True, signedIn=True)
        ana_hash = self.command(ben, f"validate {ANA}", ok=True)["entries"][0]["serverIdHash"]

        # Ana's sign-in answer carries the network's levels and hers.
        self.server.control("/_control/loginReceipt", {"user": ana_hash, "members": {
            "permissions": {"guardEnabled": True, "securityLevelId": 3}, "security_levels": LEVELS}})
        answer = self.command(ana, f"login {ANA} {PASSWORD}", ok=True, signedIn=True, pushChannel=True)
        app = answer["appId"]
        vgroup = self.command(ana, f"open {BEN}", ok=True)["vGroupId"]

        # Ben has no level yet: the zero level is the minimum, below Ana's.
        guard = self.command(ana, f"guard {vgroup}", ok=True, guardEnabled=True, below=True, guardCheck=True)
        self.assertEqual(guard["selfLevel"]["label"], "Secret")
        self.assertEqual(guard["minimum"], LEVELS[0])

        # The organisation lowers Ana to Open: she is no longer above the
        # conversation's minimum.
        self.push_settings(app, {"guardEnabled": True, "securityLevelId": 1})
        guard = self.guard_until(ana, vgroup, lambda g: g["selfLevel"] and g["selfLevel"]["id"] == 1)
        self.assertAnswer(guard, "guard", ana, guardEnabled=True, below=False)
        self.assertEqual(guard["selfLevel"]["label"], "Open")
        self.assertEqual(guard["minimum"]["label"], "Open")

        # Then switches the guard off.
        self.push_settings(app, {"guardEnabled": False})
        guard = self.guard_until(ana, vgroup, lambda g: not g["guardEnabled"])
        self.assertAnswer(guard, "guard", ana, guardEnabled=False, below=False)
        for driver in (ana, ben):
            self.assertEqual(driver.quit()[1], 0)


if __name__ == "__main__":
    run_tests(globals())
