"""Security levels between headless clients in separate processes, against
the test server over TLS and its push channel: the levels of Ana's sign-in
answer set her conversations' minimum level, a settings frame on the push
channel moves her own level and her conversation's guard follows, and a
frame that switches the guard off turns it off. A member's level from the
user status answer moves the conversation's minimum without a look by the
window, and after a restart from the SQLCipher store the levels and the pin
are what they were.

    test_security_levels.py --headless BIN --server BIN --store-query BIN
"""

import json
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import DriverTestCase, run_tests  # noqa: E402

ANA, BEN = "ana@example.org", "ben@example.org"
CAT, DAN = "cat@example.org", "dan@example.org"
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

    def test_member_levels_move_the_minimum_and_survive_a_restart(self):
        cat, dan = self.start("cat"), self.start("dan")
        for driver, user in ((cat, CAT), (dan, DAN)):
            self.command(driver, f"register {user} {PASSWORD}", ok=True)
        self.command(dan, f"login {DAN} {PASSWORD}", ok=True, signedIn=True)
        cat_hash = self.command(dan, f"validate {CAT}", ok=True)["entries"][0]["serverIdHash"]
        self.server.control("/_control/loginReceipt", {"user": cat_hash, "members": {
            "permissions": {"guardEnabled": True, "securityLevelId": 3}, "security_levels": LEVELS}})
        app = self.command(cat, f"login {CAT} {PASSWORD}", ok=True, signedIn=True, pushChannel=True)["appId"]
        dan_hash = self.command(cat, f"validate {DAN}", ok=True)["entries"][0]["serverIdHash"]
        vgroup = self.command(cat, f"open {DAN}", ok=True)["vGroupId"]
        self.command(cat, f"guard {vgroup}", ok=True, below=True)

        # The server puts Dan at Internal: Cat's status check of him moves
        # the minimum (a look at the guard recomputes nothing once it was
        # looked at, so the row's change did it). An earlier check of Dan
        # from the sign-in may answer the command first: wait for the level.
        self.server.control("/_control/statusMembers", {"user": dan_hash, "members": {"securityLevelIds": [2]}})
        self.command(cat, f"refresh-user {DAN}", ok=True)
        guard = self.guard_until(cat, vgroup, lambda g: g["minimum"] and g["minimum"]["label"] == "Internal")
        self.assertAnswer(guard, "guard", cat, guardEnabled=True, below=True)
        self.assertEqual(guard["minimum"]["label"], "Internal")

        # Cat goes down to Open and back up to Secret on the push channel;
        # the minimum follows her, then Dan again.
        self.push_settings(app, {"guardEnabled": True, "securityLevelId": 1})
        guard = self.guard_until(cat, vgroup, lambda g: g["minimum"] and g["minimum"]["label"] == "Open")
        self.assertAnswer(guard, "guard", cat, below=False)
        self.assertEqual(guard["minimum"]["label"], "Open")
        self.push_settings(app, {"guardEnabled": True, "securityLevelId": 3})
        before = self.guard_until(cat, vgroup, lambda g: g["minimum"] and g["minimum"]["label"] == "Internal")
        self.assertAnswer(before, "guard", cat, guardEnabled=True, below=True)
        self.assertEqual(before["minimum"]["label"], "Internal")
        self.command(cat, f"pin {vgroup} on", ok=True)

        # Dan's level is in Cat's store; a new process on it shows the same
        # guard and the pin.
        self.assertEqual(cat.quit()[1], 0)
        self.assertEqual(self.query_store(cat, PASSWORD, "SELECT count(*) FROM Zemvo_User WHERE securityLevelId = 2;"),
                         "1")
        cat = self.start("cat")
        self.command(cat, f"login-cached {CAT}", ok=True, signedIn=True)
        after = self.command(cat, f"guard {vgroup}", ok=True)
        self.assertEqual({k: after[k] for k in ("guardEnabled", "selfLevel", "minimum", "below")},
                         {k: before[k] for k in ("guardEnabled", "selfLevel", "minimum", "below")})
        self.command(cat, f"conversation {vgroup}", ok=True, pinned=True)
        for driver in (cat, dan):
            self.assertEqual(driver.quit()[1], 0)


if __name__ == "__main__":
    run_tests(globals())
