"""Edits of earlier messages, reactions and locations between headless
clients in separate processes, against the test server over TLS and its
push channel: Ana's text edit reaches Ben and her other device (an edit
that is too long never leaves); Ben's edit of Ana's message is refused on
every device; reactions from both sides change everyone's reaction list (under
Qt's model checker), the last vote dropping the reaction; a live location moves on Ben's side
and the later end of sharing wins. Ben's copy keeps it all after a
restart.

    test_edits.py --headless BIN --server BIN --store-query BIN
"""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import DriverTestCase, run_tests  # noqa: E402

ANA, BEN = "ana@example.org", "ben@example.org"
PASSWORD = "a long pass phrase"
HEART, UP = "\u2764", "\U0001F44D"
PATHS = None


class Edits(DriverTestCase):
    PREFIX = "zemvo-edits-"

    def signed_in(self, name, user, how):
        driver = self.start(name)
        if how:
            self.command(driver, f"{how} {user} {PASSWORD}", ok=True)
            self.command(driver, f"login {user} {PASSWORD}", ok=True, signedIn=True, pushChannel=True)
        else:
            self.command(driver, f"login-cached {user}", ok=True, signedIn=True, pushChannel=True)
        return driver

    def message_until(self, driver, vgroup, msg_id, check, timeout=30):
        """The message as `message` shows it once `check` holds (or the last)."""
        deadline = time.monotonic() + timeout
        while True:
            state = driver.command(f"message {vgroup} {msg_id}")
            if (state.get("ok") and check(state)) or time.monotonic() >= deadline:
                return state
            time.sleep(0.2)

    @staticmethod
    def live_share_of(state):
        """The message the sender's live-location record was last set from."""
        return state.get("senderLiveLocation", {}).get("msgId")

    def settle(self, sender, receiver, to):
        """Everything the sender sent before has reached the receiver: a
        text sent after it has arrived."""
        self.command(sender, f"send {to} settle", ok=True)
        self.command(receiver, "wait-messages 1 30", ok=True)

    def assertQuits(self, driver):
        answer, code = driver.quit()
        self.assertEqual(code, 0, "\n".join([str(answer), *driver.stderr_lines[-60:]]))

    @staticmethod
    def votes(state):
        return [(r["emoji"], r["voters"], r["selfVoted"]) for r in state["reactions"]]

    def test_edits_reactions_and_locations(self):
        ana = self.signed_in("ana", ANA, "register")
        ben = self.signed_in("ben", BEN, "register")
        ana2 = self.start("ana2")
        self.command(ana2, f"add-device {ANA} {PASSWORD}", ok=True)
        self.command(ana2, f"login {ANA} {PASSWORD}", ok=True, signedIn=True, pushChannel=True)

        sent = self.command(ana, f"send {BEN} helo ben", ok=True)
        vgroup, msg = sent["vGroupId"], sent["msgId"]
        self.command(ben, "wait-messages 1 30", ok=True)
        self.command(ana2, "wait-messages 1 30", ok=True)

        # Too long: refused before anything is sent.
        self.command(ana, f"edit {vgroup} {msg} {'x' * 10000}", ok=False, error="Message too long")
        # Ana's edit: her copy, Ben's and her other device's.
        self.command(ana, f"edit {vgroup} {msg} hello ben", ok=True, applied=True)
        self.command(ana, f"message {vgroup} {msg}", body="hello ben", edited=True)
        for driver in (ben, ana2):
            state = self.message_until(driver, vgroup, msg, lambda s: s["edited"])
            self.assertEqual((state["body"], state["edited"]), ("hello ben", True), state)

        # Ben edits Ana's message: the server takes it, no device applies it.
        self.command(ben, f"edit {vgroup} {msg} forged", ok=True, applied=False)
        self.settle(ben, ana, ANA)
        self.command(ana2, "wait-messages 1 30", ok=True)
        for driver in (ana, ben, ana2):
            self.command(driver, f"message {vgroup} {msg}", body="hello ben", edited=True)

        # Reactions, in either form of the identifier.
        self.command(ben, f"react {vgroup} {msg} add 10084", ok=True, applied=True)
        # From the first reaction on, Qt's model checker watches Ana's lists.
        for driver in (ana, ana2):
            state = self.message_until(driver, vgroup, msg, lambda s: len(s["reactions"]) == 1)
            self.assertEqual(self.votes(state), [(HEART, [BEN], False)], state)
            self.command(driver, f"check-reactions {vgroup} {msg}", ok=True, reactions=1)
        self.command(ben, f"react {vgroup} {msg} add {UP}", ok=True, applied=True)
        self.command(ana, f"react {vgroup} {msg} add {HEART}", ok=True, applied=True)
        # Most votes first; each device lists its own user first.
        want = [(HEART, [BEN, ANA], True), (UP, [BEN], True)]
        state = self.message_until(ben, vgroup, msg, lambda s: self.votes(s) == want)
        self.assertEqual(self.votes(state), want, state)
        self.assertEqual(state["reactions"][0]["votersText"], f"{BEN}, and {ANA}.")
        mine = [(HEART, [ANA, BEN], True), (UP, [BEN], False)]
        state = self.message_until(ana, vgroup, msg, lambda s: self.votes(s) == mine)
        self.assertEqual(self.votes(state), mine, state)
        # The last vote of a reaction drops it.
        self.command(ben, f"react {vgroup} {msg} remove 128077", ok=True, applied=True)
        for driver in (ana, ana2):
            state = self.message_until(driver, vgroup, msg, lambda s: [r["emoji"] for r in s["reactions"]] == [HEART])
            self.assertEqual([r["voters"] for r in state["reactions"]], [[ANA, BEN]], state)

        # A live location moves on Ben's side; the later end of sharing wins.
        # The sender's live position is recorded on Ben's GUI thread after
        # the commit worker has listed the message, so it is read once the
        # record names the message.
        end = int(time.time()) + 3600
        location = self.command(ana, f"share-location {vgroup} 52.5 13.4 {end}", ok=True)["msgId"]
        state = self.message_until(ben, vgroup, location, lambda s: self.live_share_of(s) == location)
        self.assertEqual(self.live_share_of(state), location, state)
        self.assertEqual((state["latitude"], state["shareExpiration"]), (52.5, end), state)
        self.assertEqual(state["senderLiveLocation"]["expiration"], end, state)
        self.command(ana, f"share-location {vgroup} 48.1 11.6 {end + 3600} {location}", ok=True, applied=True)
        state = self.message_until(ben, vgroup, location, lambda s: s["latitude"] == 48.1)
        self.assertEqual((state["latitude"], state["longitude"]), (48.1, 11.6), state)
        self.assertEqual(state["senderLiveLocation"]["latitude"], 48.1, state)
        self.assertEqual(state["senderLiveLocation"]["expiration"], end + 3600, state)
        second = self.command(ana, f"share-location {vgroup} 40.4 -3.7 {end - 1800}", ok=True)["msgId"]
        state = self.message_until(ben, vgroup, second, lambda s: self.live_share_of(s) == second)
        self.assertEqual(self.live_share_of(state), second, state)
        self.assertEqual(state["senderLiveLocation"]["expiration"], end + 3600, state)

        # Ben's copy is the stored one.
        self.assertQuits(ben)
        ben = self.signed_in("ben", BEN, None)
        state = self.command(ben, f"message {vgroup} {msg}", ok=True, body="hello ben", edited=True)
        self.assertEqual([(r["emoji"], r["voters"]) for r in state["reactions"]], [(HEART, [BEN, ANA])], state)
        self.command(ben, f"message {vgroup} {location}", ok=True, latitude=48.1, shareExpiration=end + 3600)
        for driver in (ana, ana2, ben):
            self.assertQuits(driver)


if __name__ == "__main__":
    run_tests(globals())
