"""Rooms between headless clients in separate processes, through the test
server over TLS, the commit worker and the SQLCipher store: a room made by
one user reaches the others with its members, moderator and title; a
member who is not a moderator cannot change it; a recall works only from
the message's sender; stars and pins reach only the user's own other
device; a room left here stays left across a restart (its late texts are
dropped) until the user is added again; a deleted room is gone and
tombstoned on the other side. The room state events are checked in each
store with Debian's sqlcipher.

A device that lost a room's state asks for it once; the other member,
still downloading its sign-in backlog, answers only afterwards, and the
asking device fetches the named messages by id and ends with the same
members, moderators, title and state events. The named messages
open with the message keys the answer carries.

    test_rooms.py --headless BIN --server BIN --store-query BIN
"""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import DriverTestCase, run_tests  # noqa: E402

PATHS = None


class Rooms(DriverTestCase):
    PASSWORDS = {}

    def sign_up(self, name, user):
        password = f"{name}'s room pass phrase"
        self.PASSWORDS[user] = password
        driver = self.start(name, log_level="info")
        self.command(driver, f"register {user} {password}", ok=True)
        self.command(driver, f"login {user} {password}", ok=True, signedIn=True)
        return driver

    def sign_in(self, name, user, new_device=False):
        driver = self.start(name, log_level="info")
        if new_device:
            self.command(driver, f"add-device {user} {self.PASSWORDS[user]}", ok=True)
        self.command(driver, f"login {user} {self.PASSWORDS[user]}", ok=True, signedIn=True)
        return driver

    def query(self, driver, user, sql):
        return self.query_store(driver, self.PASSWORDS[user], sql)

    def conversation(self, driver, vgroup, until, timeout=30):
        """The conversation's state once `until(state)` holds (or the last
        one seen when the time is up)."""
        deadline = time.monotonic() + timeout
        while True:
            state = driver.command(f"conversation {vgroup}")
            if until(state) or time.monotonic() >= deadline:
                return state
            time.sleep(0.2)

    def synced(self, driver, vgroup, **expected):
        state = self.conversation(driver, vgroup, lambda s: s.get("synced") and all(
            s.get(k) == v for k, v in expected.items()))
        self.assertAnswer(state, "conversation", driver, ok=True, synced=True, **expected)
        return state

    def wait_text(self, driver, text, timeout=30):
        """Waits until a received message with that body is stored."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            answer = driver.command("wait-messages 1 2")
            if any(m["body"] == text for m in answer.get("messages", [])):
                return
        self.fail(f"{text!r} did not arrive\n" + "\n".join(driver.stderr_lines[-40:]))

    def events(self, driver, user, vgroup):
        return self.query(driver, user, "SELECT e.msgType FROM Zemvo_SyncMsgEvents e JOIN Zemvo_Convo c "
                                        f"ON e.convoID = c._id WHERE c.vGroupID = '{vgroup}' ORDER BY e.rowid;")

    def log_count(self, driver, text):
        return sum(1 for line in driver.stderr_lines if text in line)

    def test_room_changes_between_users(self):
        ana, ben, cid = "ana@rooms.example", "ben@rooms.example", "cid@rooms.example"
        a, b, c = self.sign_up("ana", ana), self.sign_up("ben", ben), self.sign_up("cid", cid)
        a2 = self.sign_in("ana-2", ana, new_device=True)

        room = self.command(a, f"room-create Plans {ben},{cid}", ok=True)["vGroupId"]
        self.assertTrue(room.startswith("S"), room)
        for driver in (b, c):
            self.synced(driver, room, title="Plans", moderators=[ana], createdBy=ana)
        self.assertEqual(self.synced(b, room)["members"], sorted([ana, cid]))
        self.assertEqual(self.events(b, ben, room), "4001")

        # A member who is not a moderator changes nothing; the moderator's
        # change replaces the room's state event.
        self.command(b, f"room-forge-title {room} Hijacked", ok=True)
        self.command(b, f"send {cid} after the hijack", ok=True)
        self.wait_text(c, "after the hijack")
        self.assertEqual(self.synced(c, room)["title"], "Plans")
        self.assertGreaterEqual(self.log_count(c, "Non-Master attempting to modify secure room"), 1)
        self.command(a, f"room-title {room} Plans for May", ok=True)
        self.synced(c, room, title="Plans for May")
        self.assertEqual(self.events(c, cid, room), "4004")

        # A recall from anyone but the sender is ignored.
        sent = self.command(b, f"room-send {room} ben's note", ok=True)["msgId"]
        self.wait_text(a, "ben's note")
        self.command(c, f"recall {room} {sent}", ok=True)
        self.command(c, f"send {ana} after the wrong recall", ok=True)
        self.wait_text(a, "after the wrong recall")
        rows = f"SELECT count(*) FROM Zemvo_Message WHERE msgID = '{sent}';"
        self.assertEqual(self.query(a, ana, rows), "1")
        self.command(b, f"recall {room} {sent}", ok=True)
        deadline = time.monotonic() + 30
        while self.query(a, ana, rows) != "0" and time.monotonic() < deadline:
            time.sleep(0.3)
        self.assertEqual(self.query(a, ana, rows), "0")

        # Stars and pins go to the user's own other device only.
        note = self.command(b, f"room-send {room} star me", ok=True)["msgId"]
        for driver in (a, a2, c):
            self.wait_text(driver, "star me")
        self.command(a, f"star {room} {note}", ok=True)
        self.command(a, f"room-pin {room} on", ok=True)
        self.conversation(a2, room, lambda s: s.get("pinned"))
        starred = f"SELECT isMsgStarred FROM Zemvo_Message WHERE msgID = '{note}';"
        deadline = time.monotonic() + 30
        while self.query(a2, ana, starred) != "1" and time.monotonic() < deadline:
            time.sleep(0.3)
        self.assertEqual(self.query(a2, ana, starred), "1")
        self.assertEqual(self.query(c, cid, starred), "0")
        self.assertFalse(self.synced(c, room)["pinned"])

        # Cid leaves: the room is gone there and stays tombstoned across a
        # restart, so a late text does not bring it back; being added
        # again does.
        self.command(c, f"room-leave {room}", ok=True)
        gone = self.conversation(c, room, lambda s: not s.get("ok"))
        self.assertAnswer(gone, "conversation", c, ok=False, tombstoned=True)
        self.synced(a, room, members=sorted([ben]))
        self.assertEqual(self.events(a, ana, room), "4004\n4003")
        c.quit()
        c = self.sign_in("cid", cid)
        self.command(a, f"room-send {room} too late for cid", ok=True)
        self.command(a, f"send {cid} after the late text", ok=True)
        self.wait_text(c, "after the late text")
        self.assertAnswer(c.command(f"conversation {room}"), "conversation", c, ok=False, tombstoned=True)
        self.assertEqual(self.query(c, cid, "SELECT count(*) FROM Zemvo_Tombstone;"), "1")
        self.command(a, f"room-add {room} {cid}", ok=True)
        back = self.synced(c, room, tombstoned=False)
        self.assertEqual(back["members"], sorted([ana, ben]))
        self.assertEqual(self.query(c, cid, "SELECT count(*) FROM Zemvo_Tombstone;"), "0")

        # The moderator deletes the room: gone and tombstoned for the others.
        self.command(a, f"room-delete {room}", ok=True)
        for driver in (b, c):
            state = self.conversation(driver, room, lambda s: not s.get("ok"))
            self.assertAnswer(state, "conversation", driver, ok=False, tombstoned=True)

    def test_lost_room_state_is_recovered_from_the_other_member(self):
        eva, fin = "eva@rooms.example", "fin@rooms.example"
        e, f = self.sign_up("eva", eva), self.sign_up("fin", fin)
        room = self.command(e, f"room-create Recovery {fin}", ok=True)["vGroupId"]
        before = self.synced(f, room, title="Recovery")
        create = before["syncEvents"][0]["msgId"]

        # Fin's device loses the room's state (its create message expired
        # and its events went); meanwhile Eva writes and signs out.
        f.quit()
        self.query(f, fin, f"DELETE FROM Zemvo_SyncMsgEvents; DELETE FROM Zemvo_Message WHERE msgID = '{create}';")
        self.command(e, f"room-send {room} first while fin is away", ok=True)
        self.command(e, f"room-send {room} second while fin is away", ok=True)
        e.command("logout")

        # Fin's texts find the room without state: one request for it.
        f = self.sign_in("fin", fin)
        self.wait_text(f, "second while fin is away")
        lost = self.conversation(f, room, lambda s: True)
        self.assertAnswer(lost, "conversation", f, ok=True, synced=False)
        self.assertEqual(self.log_count(f, "RECOVERY: Sending Recovery Request"), 1)

        # Eva answers once her sign-in download is through; Fin fetches the
        # create by id and ends where Eva is.
        self.command(e, f"login {eva} {self.PASSWORDS[eva]}", ok=True, signedIn=True)
        after = self.synced(f, room, title="Recovery")
        self.assertEqual(self.log_count(e, "There are 1 queued Recovery Requests that will now be processed"), 1)
        mine = self.synced(e, room)
        self.assertEqual((after["members"], mine["members"]), ([eva], [fin]))
        for key in ("moderators", "title", "ttl", "bor", "description"):
            self.assertEqual(after[key], mine[key], key)
        self.assertEqual([ev["msgId"] for ev in after["syncEvents"]], [ev["msgId"] for ev in mine["syncEvents"]])
        sql = "SELECT msgID, msgType, ctlMsgType, timestamp FROM Zemvo_SyncMsgEvents ORDER BY rowid;"
        self.assertEqual(self.query(f, fin, sql), self.query(e, eva, sql))
        self.assertEqual(self.log_count(f, "RECOVERY: Sending Recovery Request"), 1)

    def test_new_device_recovers_a_room_made_before_it(self):
        gia, hal = "gia@rooms.example", "hal@rooms.example"
        g, h = self.sign_up("gia", gia), self.sign_up("hal", hal)
        # Hal's first device is away while the room is made and changed, so
        # neither it nor the conversation backup his new device restores
        # knows the room, and only Gia can answer for it.
        h.quit()
        room = self.command(g, f"room-create Roadmap {hal}", ok=True)["vGroupId"]
        self.command(g, f"room-title {room} Roadmap 2027", ok=True)

        # Hal adds a device and leaves it; Gia writes to the room and signs
        # out. The new device keeps her texts and asks for the room once.
        h2 = self.sign_in("hal-2", hal, new_device=True)
        h2.quit()
        self.command(g, f"room-send {room} welcome, new device", ok=True)
        self.command(g, f"room-send {room} and once more", ok=True)
        g.command("logout")
        h2 = self.sign_in("hal-2", hal)
        self.wait_text(h2, "and once more")
        texts = f"SELECT count(*) FROM Zemvo_Message WHERE vGroupID = '{room}' AND type = 1000;"
        self.assertEqual(self.query(h2, hal, texts), "2")
        lost = self.conversation(h2, room, lambda s: True)
        self.assertAnswer(lost, "conversation", h2, ok=True, synced=False)
        self.assertEqual(self.log_count(h2, "RECOVERY: Sending Recovery Request"), 1)
        self.assertEqual(self.query(h2, hal, "SELECT count(*) FROM Zemvo_SyncMsgEvents;"), "0")

        # Gia answers once her sign-in download is through; the new device
        # fetches the named messages by id and ends where she is.
        self.command(g, f"login {gia} {self.PASSWORDS[gia]}", ok=True, signedIn=True)
        after = self.synced(h2, room, title="Roadmap 2027")
        self.assertEqual(self.log_count(g, "There are 1 queued Recovery Requests that will now be processed"), 1)
        mine = self.synced(g, room)
        self.assertEqual((after["members"], mine["members"]), ([gia], [hal]))
        for key in ("moderators", "title", "ttl", "bor", "description", "createdBy"):
            self.assertEqual(after[key], mine[key], key)

        # The rows agree: each store lists the other member, Gia is the one
        # moderator (the member row on Hal's side, her own on hers), and the
        # settings and state events are the same.
        members = ("SELECT u.userIDHash FROM Zemvo_ConvoUser m JOIN Zemvo_User u ON m.user = u._id "
                   f"JOIN Zemvo_Convo c ON m.convo = c._id WHERE c.vGroupID = '{room}' ORDER BY 1;")
        moderators = ("SELECT u.userIDHash FROM Zemvo_RoomMaster m JOIN Zemvo_User u ON m.master = u._id "
                      f"JOIN Zemvo_Convo c ON m.room = c._id WHERE c.vGroupID = '{room}' ORDER BY 1;")
        settings = ("SELECT convoType, destructTime, bor, roomPurpose, pendingRecovery FROM Zemvo_Convo "
                    f"WHERE vGroupID = '{room}';")
        events = "SELECT msgID, msgType, ctlMsgType, timestamp, senderUserIDHash FROM Zemvo_SyncMsgEvents ORDER BY rowid;"
        his, hers = self.query(h2, hal, members), self.query(g, gia, members)
        self.assertEqual((len(his.split()), len(hers.split())), (1, 1))
        self.assertEqual(self.query(h2, hal, moderators), his)
        self.assertNotIn(self.query(g, gia, moderators), ("", hers))
        for sql in (settings, events):
            self.assertEqual(self.query(h2, hal, sql), self.query(g, gia, sql), sql)
        self.assertNotEqual(self.query(h2, hal, events), "")
        self.assertEqual(self.log_count(h2, "RECOVERY: Sending Recovery Request"), 1)


if __name__ == "__main__":
    run_tests(globals())
