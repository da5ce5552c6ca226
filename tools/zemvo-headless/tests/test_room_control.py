"""What users do to rooms and groups, between headless clients in separate
processes through the test server: a room made by one user reaches the
others with the same moderator and settings; a settings change by the
moderator shows its text to the members, while one by another member is
refused by that member's own client and, sent anyway, by the receivers;
a member who leaves is gone from every device; a pin reaches only the
user's other device; a deleted room is deleted for the others; asking for
a group whose members already have one reopens it. A moderator's change
whose confirmation the server holds back until the moderator's client has
been killed and started again on its store is applied there once the
confirmation comes, as the other member applied it at once.

    test_room_control.py --headless BIN --server BIN --store-query BIN
"""

import json
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import DriverTestCase, run_tests  # noqa: E402

PATHS = None
ANA, BEN, CID = "ana@control.example", "ben@control.example", "cid@control.example"
SETTINGS = ("title", "description", "ttl", "bor", "moderators", "createdBy")


class RoomControl(DriverTestCase):
    PASSWORDS = {}

    def sign_up(self, name, user):
        password = f"{name}'s control pass phrase"
        self.PASSWORDS[user] = password
        driver = self.start(name, log_level="info")
        self.command(driver, f"register {user} {password}", ok=True)
        driver.app = self.command(driver, f"login {user} {password}", ok=True, signedIn=True)["appId"]
        return driver

    def second_device(self, name, user):
        driver = self.start(name, log_level="info")
        self.command(driver, f"add-device {user} {self.PASSWORDS[user]}", ok=True)
        self.command(driver, f"login {user} {self.PASSWORDS[user]}", ok=True, signedIn=True)
        return driver

    def conversation(self, driver, vgroup, until, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            state = driver.command(f"conversation {vgroup}")
            if until(state) or time.monotonic() >= deadline:
                return state
            time.sleep(0.2)

    def expect(self, driver, vgroup, **expected):
        state = self.conversation(driver, vgroup, lambda s: all(s.get(k) == v for k, v in expected.items()))
        self.assertAnswer(state, "conversation", driver, **expected)
        return state

    def wait_text(self, driver, text, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            answer = driver.command("wait-messages 1 2")
            if any(m["body"] == text for m in answer.get("messages", [])):
                return
            # A control message is reported once, and may have been before
            # its text was written: the store lists it with its text.
            stored = driver.command("list-messages all").get("messages", [])
            if any(m["received"] and m["body"] == text for m in stored):
                return
        self.fail(f"{text!r} did not arrive\n" + "\n".join(driver.stderr_lines[-40:]))

    def sent_rows(self, driver, vgroup, holds, timeout=30):
        """The conversation's stored messages that `holds`, once one of
        them has its text: a change's text is written on the row once the
        change is applied, just after the room shows it."""
        deadline = time.monotonic() + timeout
        while True:
            rows = [m for m in driver.command(f"list-messages {vgroup}")["messages"] if holds(m)]
            if any(m["body"] for m in rows) or time.monotonic() >= deadline:
                return rows
            time.sleep(0.2)

    def sent_text(self, driver, vgroup, msg_id):
        return self.sent_rows(driver, vgroup, lambda m: m["msgId"] == msg_id)[0]["body"]

    def test_room_lifecycle_between_users(self):
        a, b, c = self.sign_up("ana", ANA), self.sign_up("ben", BEN), self.sign_up("cid", CID)
        a2 = self.second_device("ana-2", ANA)

        room = self.command(a, f"room-create Plans {BEN},{CID}", ok=True, sent=True)["vGroupId"]
        self.assertTrue(room.startswith("S"), room)
        mine = self.expect(a, room, ok=True, synced=True, moderators=[ANA])
        for driver in (b, c):
            theirs = self.expect(driver, room, ok=True, synced=True, title="Plans", moderators=[ANA])
            self.assertEqual({k: theirs[k] for k in SETTINGS}, {k: mine[k] for k in SETTINGS})
        self.assertEqual(self.expect(b, room, ok=True)["members"], sorted([ANA, CID]))

        # The moderator's change: the members see the text its sender sees.
        edit = self.command(a, f"room-title {room} Plans for May", ok=True, sent=True)
        text = self.sent_text(a, room, edit["msgId"])
        self.assertIn("Plans for May", text)
        self.wait_text(b, text)
        self.expect(c, room, title="Plans for May")

        # A member who does not moderate: refused at home, nothing sent...
        refused = self.command(b, f"room-title {room} Hijacked", ok=False, sent=False)
        self.assertIn("You are not a room moderator of this secure room.", refused["error"])
        # ...and, written past the checks, refused where it arrives.
        self.command(b, f"room-forge-title {room} Hijacked", ok=True)
        self.command(b, f"send {CID} after the forgery", ok=True)
        self.wait_text(c, "after the forgery")
        self.assertEqual(self.expect(c, room, ok=True)["title"], "Plans for May")
        self.assertGreaterEqual(sum("Non-Master attempting to modify secure room" in line
                                    for line in c.stderr_lines), 1)

        # Cid leaves: gone and tombstoned there, no longer a member on any
        # other device.
        self.command(c, f"room-leave {room}", ok=True, sent=True)
        self.expect(c, room, ok=False, tombstoned=True)
        for driver, user in ((a, ANA), (a2, ANA), (b, BEN)):
            self.expect(driver, room, ok=True, members=sorted({ANA, BEN} - {user}))

        # A pin reaches Ana's other device only.
        self.command(a, f"room-pin {room} on", ok=True, sent=True)
        self.expect(a, room, pinned=True)
        self.expect(a2, room, pinned=True)
        self.command(a, f"send {BEN} after the pin", ok=True)
        self.wait_text(b, "after the pin")
        self.assertFalse(self.expect(b, room, ok=True)["pinned"])

        # Ana deletes the room: Ben's copy is deleted too.
        self.command(a, f"room-delete {room}", ok=True, sent=True)
        self.expect(a, room, ok=False, tombstoned=True)
        self.expect(b, room, ok=False, exists=False, tombstoned=True)

    def test_group_with_the_same_members_is_reopened(self):
        dot, eve, fay = "dot@control.example", "eve@control.example", "fay@control.example"
        a, b, c = self.sign_up("dot", dot), self.sign_up("eve", eve), self.sign_up("fay", fay)
        group = self.command(a, f"group-create {eve},{fay}", ok=True, sent=True)["vGroupId"]
        self.assertTrue(group.startswith("G"), group)
        self.expect(b, group, ok=True, synced=True)
        self.expect(c, group, ok=True, synced=True)
        again = self.command(a, f"group-create {fay},{eve}", ok=True, reopened=True)
        self.assertEqual(again["vGroupId"], group)
        groups = [x for x in a.command("list-conversations")["conversations"] if x["type"] == "group"]
        self.assertEqual([x["vGroupId"] for x in groups], [group])
        other = self.command(a, f"group-create {eve}", ok=True, sent=True)["vGroupId"]
        self.assertNotEqual(other, group)

    def switchboard(self, command):
        return json.loads(self.server.control("/_control/switchboard", command))

    def until_channel(self, check, what, timeout=60):
        """Asks the push channel's state until `check(state)` holds."""
        deadline = time.monotonic() + timeout
        while not check(self.switchboard({"op": "state"})):
            self.assertLess(time.monotonic(), deadline, what)
            time.sleep(0.2)

    def test_change_confirmed_after_a_restart_applies_here(self):
        gil, hal = "gil@control.example", "hal@control.example"
        a, b = self.sign_up("gil", gil), self.sign_up("hal", hal)
        app = a.app
        room = self.command(a, f"room-create Plans {hal}", ok=True, sent=True)["vGroupId"]
        self.expect(b, room, ok=True, synced=True, title="Plans", moderators=[gil])

        # The server takes the change and hands it on, but keeps its answer
        # back: the sender waits for it until it is killed.
        self.switchboard({"op": "confirm", "scripts": [{"hold": True}]})
        a.send(f"room-title {room} Plans for June")
        self.until_channel(
            lambda state: any(f.get("kind") == "send_message" and f.get("vgroupId") == room
                              and f.get("messageType") == 4004 for f in state["received"]),
            "the change was never uploaded")
        theirs = self.expect(b, room, ok=True, title="Plans for June")
        a.kill()

        a = self.start("gil", log_level="info")
        self.command(a, f"login {gil} {self.PASSWORDS[gil]}", ok=True, signedIn=True, pushChannel=True, appId=app)
        self.assertEqual(self.expect(a, room, ok=True)["title"], "Plans")
        self.until_channel(lambda state: app in state["connected"], "the restarted sender never connected")
        self.assertEqual(self.switchboard({"op": "release", "app": app})["released"], 1)
        mine = self.expect(a, room, ok=True, title="Plans for June", stateId=theirs["stateId"])
        self.assertEqual({k: mine[k] for k in SETTINGS}, {k: theirs[k] for k in SETTINGS})
        self.assertEqual(mine["members"], [hal])
        # The change's own row: sent, with the text its members see.
        sent = self.sent_rows(a, room, lambda m: m["type"] == 4004)
        self.assertEqual([(m["state"], m["received"]) for m in sent], [(4, False)], sent)
        self.assertIn("Plans for June", sent[0]["body"])


if __name__ == "__main__":
    run_tests(globals())
