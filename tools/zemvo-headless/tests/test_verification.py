"""Identity verification between headless clients in separate processes,
against the test server over TLS and its push channel. Ben registers again
with new keys: Ana's status check finds his changed key (Failed, a pending
action in the room she moderates and none in his room, her room's key of
him cleared). Ben then asks Ana to verify him: she fetches his
verification video (state 7, then 3 once his user information is in),
approves, and Ben is verified on her side and added back to her room.

    test_verification.py --headless BIN --server BIN --store-query BIN
"""

import re
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import DriverTestCase, run_tests  # noqa: E402

ANA, BEN = "ana@example.org", "ben@example.org"
PASSWORD = "a long pass phrase"
VIDEO = "ben says hello to the camera"
PENDING, VERIFIED, FAILED = 1, 2, -1
READY, VERIFIED_STATE, FETCHING = 3, 4, 7


class Verification(DriverTestCase):
    def until(self, driver, line, check, timeout=30):
        """The answer to `line` once `check` holds for it (or the last)."""
        deadline = time.monotonic() + timeout
        while True:
            answer = self.command(driver, line)
            if check(answer) or time.monotonic() >= deadline:
                return answer
            time.sleep(0.2)

    def signed_in(self, name, user, register=True, log_level=None):
        driver = self.start(name, log_level=log_level)
        if register:
            self.command(driver, f"register {user} {PASSWORD}", ok=True)
        self.command(driver, f"login {user} {PASSWORD}", ok=True, signedIn=True)
        return driver

    def test_changed_key_then_verification_adds_back(self):
        ana = self.signed_in("ana", ANA, log_level="debug")
        ben = self.signed_in("ben", BEN)
        ana_vgroup = self.command(ana, f"open-one-to-one {BEN}", ok=True)["vGroupId"]
        room = self.command(ana, f"room-create Plans {BEN}", ok=True)["vGroupId"]
        self.until(ben, f"conversation {room}", lambda a: a.get("exists"))
        before = self.command(ana, f"user {BEN}", ok=True)["keyDigest"]
        self.assertTrue(before)

        # Ben's keys change: his account is gone from the server and he
        # registers again on a new installation.
        ben_hash = self.command(ana, f"validate {BEN}", ok=True)["entries"][0]["serverIdHash"]
        self.assertEqual(ben.quit()[1], 0)
        self.server.control("/_control/forgetAccount", {"user": ben_hash})
        ben = self.signed_in("ben-again", BEN)

        # Ana's check finds the new key: Ben has Failed, the action waits in
        # the room she moderates, and that room's key of Ben is cleared.
        changed = self.command(ana, f"refresh-user {BEN}", ok=True, keyChanged=True, verified=FAILED,
                               pendingAction=True, unverifiedAction=True)
        self.assertNotEqual(changed["keyDigest"], before)
        self.command(ana, f"conversation {room}", pendingUserActions=True, memberKeyCurrent={BEN: False})
        # A room Ben moderates shows Ana no action about him.
        their_room = self.command(ben, f"room-create Theirs {ANA}", ok=True)["vGroupId"]
        theirs = self.until(ana, f"conversation {their_room}", lambda a: a.get("exists"))
        self.assertEqual(theirs.get("pendingUserActions"), False, "\n".join(ana.stderr_lines[-40:]))

        # Ben's video is on the server, sealed under his own data key.
        video = self.command(ben, f"verification-video {VIDEO}", ok=True)
        self.assertEqual(video["user"], ben_hash)
        self.server.control("/_control/verificationData", {"user": ben_hash, "blob": video["sealed"]})

        # His request (Ben pending on her side): Ana fetches the video, then
        # his user information.
        ben_vgroup = self.command(ben, f"open {ANA}", ok=True)["vGroupId"]
        self.command(ben, f"verify-request {ben_vgroup}", ok=True, verificationState=1)
        state = self.until(ana, f"conversation {ana_vgroup}", lambda a: a.get("verificationState") == READY)
        self.assertEqual(state["verificationState"], READY, "\n".join(ana.stderr_lines[-40:]))
        states = [int(m.group(1)) for m in map(re.compile(r"setKeyVerState\(\), keyverstate= (\d+)").search,
                                                ana.stderr_lines) if m]
        self.assertEqual(states[-3:], [FETCHING, FETCHING, READY])
        stored, = Path(ana.data_dir).rglob(ben_hash + ".mp4")
        self.assertEqual(stored.parent.name, "verify")
        self.assertEqual(stored.read_bytes(), VIDEO.encode())
        self.assertEqual(stored.stat().st_mode & 0o777, 0o600)
        self.command(ana, f"user {BEN}", verified=PENDING)

        # Ana approves: Ben is verified on her side, her room takes his
        # current key and adds him again, and he has it on his new device.
        self.command(ana, f"verify-approve {ana_vgroup}", ok=True, verificationState=VERIFIED_STATE)
        self.command(ana, f"user {BEN}", verified=VERIFIED)
        self.command(ana, f"conversation {room}", memberKeyCurrent={BEN: True})
        joined = self.until(ben, f"conversation {room}", lambda a: a.get("exists"))
        self.assertTrue(joined.get("exists"), "\n".join(ben.stderr_lines[-40:]))
        self.assertIn(ANA, joined["members"] + [joined["createdBy"]])

        # A new process on Ana's data directory sees the same: Ben verified,
        # the room holding his current key, each conversation and message once.
        before = self.stored_view(ana)
        self.assertEqual(ana.quit()[1], 0)
        ana = self.start("ana")
        self.command(ana, f"login-cached {ANA}", ok=True, signedIn=True)
        self.assertEqual(self.stored_view(ana), before)
        self.command(ana, f"user {BEN}", verified=VERIFIED)
        self.command(ana, f"conversation {ana_vgroup}", verificationState=VERIFIED_STATE)
        self.command(ana, f"conversation {room}", memberKeyCurrent={BEN: True})
        for driver in (ana, ben):
            self.assertEqual(driver.quit()[1], 0)

    def stored_view(self, driver):
        """The driver's conversations and message ids, each asserted once."""
        convos = [(c["vGroupId"], c["type"], c["title"])
                  for c in self.command(driver, "list-conversations", ok=True)["conversations"]]
        messages = [m["msgId"] for m in self.command(driver, "list-messages all", ok=True)["messages"]]
        self.assertEqual(len({c[0] for c in convos}), len(convos), convos)
        self.assertEqual(len(set(messages)), len(messages), messages)
        return sorted(convos), sorted(messages)


if __name__ == "__main__":
    run_tests(globals())
