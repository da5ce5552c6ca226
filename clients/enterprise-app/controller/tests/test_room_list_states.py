"""The conversation list of the program's front controller follows the
rooms' states. Ana's process is the headless driver with the application
and front controllers on top (zemvo-controller-probe), her lists attached
to the session as at sign-in; Ben is a headless driver in his own process;
both talk to the test server over TLS and keep real SQLCipher stores.

- A room Ana left is off her list at once and stays off after a restart on
  the same data, and so does a room whose tombstone reached her store while
  its conversation stayed (a leave cut short before the removal was
  stored); a late text does not bring either back.
- A room whose state her store lost is listed after a restart as not
  synchronised while its recovery is pending; once Ben's answer to her
  request brings the state back its row says so, and it opens synchronised.
- A room made from the window's room panel with Ana as its one moderator
  opens and warns once that nobody else moderates it; a group, whose
  members all moderate it, opens without the warning.

    test_room_list_states.py --headless BIN --probe BIN --server BIN --store-query BIN
"""

import time

from zemvo_headless import PeerTestCase, run_tests

PATHS = None
WAIT_S = 60


class RoomListStates(PeerTestCase):
    PREFIX = "zemvo-room-list-"

    @staticmethod
    def rows(answer):
        return {row["vGroupId"]: row["synced"] for row in answer["rows"]}

    def restarted(self, name, user):
        """`name`'s probe started again on its data and signed in."""
        driver = self.start_driver(name, program=PATHS.probe)
        answer = driver.command(f"login {user} {self.PASSWORD}", timeout=WAIT_S)
        self.assertTrue(answer.get("ok") and answer.get("signedIn") and answer.get("storeLoaded"), answer)
        return driver

    def query(self, driver, sql):
        return self.query_store(driver, self.PASSWORD, sql)

    def test_rooms_left_here_stay_off_the_list_after_a_restart(self):
        ana_id, ben_id = "ana@list.example", "ben@list.example"
        ben, _ = self.signed_in(PATHS.headless, "ben-left", ben_id)
        ana, _ = self.signed_in(PATHS.probe, "ana-left", ana_id)
        left = self.ok(ben, f"room-create Plans {ana_id}")["vGroupId"]
        cut_short = self.ok(ben, f"room-create Notes {ana_id}")["vGroupId"]
        self.answer_when(ana, "list-rows", lambda a: self.rows(a).get(left) and self.rows(a).get(cut_short),
                         "the rooms were not listed synchronised")

        self.ok(ana, f"room-leave {left}")
        self.answer_when(ana, "list-rows", lambda a: left not in self.rows(a), "the room left stayed listed")
        self.quit_all(ana)
        self.query(ana, f"INSERT INTO Zemvo_Tombstone (vgroupId, timestamp) VALUES ('{cut_short}', "
                        f"'{int(time.time())}');")

        ana = self.restarted("ana-left", ana_id)
        kept = self.ok(ana, f"conversation {cut_short}")
        self.assertTrue(kept.get("tombstoned"), kept)
        rows = self.rows(self.ok(ana, "list-rows"))
        self.assertNotIn(left, rows)
        self.assertNotIn(cut_short, rows)

        # A late text for each, then a direct one that comes after them.
        self.ok(ben, f"room-send {left} too late")
        self.ok(ben, f"room-send {cut_short} too late as well")
        direct = self.ok(ben, f"send {ana_id} after the room texts")["vGroupId"]
        answer = self.answer_when(ana, "list-rows", lambda a: direct in self.rows(a), "the direct text did not come")
        self.assertNotIn(left, self.rows(answer))
        self.assertNotIn(cut_short, self.rows(answer))
        self.assertEqual(self.query(ana, "SELECT count(*) FROM Zemvo_Tombstone;"), "2")
        self.quit_all(ana, ben)

    def test_a_room_without_its_state_is_listed_unsynchronised_until_recovered(self):
        ana_id, ben_id = "ana@lost.example", "ben@lost.example"
        ben, _ = self.signed_in(PATHS.headless, "ben-lost", ben_id)
        ana, _ = self.signed_in(PATHS.probe, "ana-lost", ana_id)
        room = self.ok(ben, f"room-create Recovery {ana_id}")["vGroupId"]
        state = self.answer_when(ben, f"conversation {room}", lambda a: a.get("synced"), "ben's room is not synced")
        create = state["syncEvents"][0]["msgId"]
        self.answer_when(ana, "list-rows", lambda a: self.rows(a).get(room), "the room was not listed synchronised")

        # Ana's store loses the room's state: its events and the message
        # that made it. Loaded so, the room waits for a recovery and is
        # listed as not synchronised.
        self.quit_all(ana)
        self.query(ana, f"DELETE FROM Zemvo_SyncMsgEvents; DELETE FROM Zemvo_Message WHERE msgID = '{create}';")
        ana = self.restarted("ana-lost", ana_id)
        kept = self.ok(ana, f"conversation {room}")
        self.assertEqual((kept.get("synced"), kept.get("pendingRecovery")), (False, 1), kept)
        waiting = self.ok(ana, f"open-row {room}")
        self.assertIs(self.rows(waiting).get(room), False, waiting)
        # A pending recovery leaves the room open to writing.
        self.assertEqual((waiting["open"], waiting["convoState"]), (room, "synced"), waiting)

        # Ben's text finds the room without state: Ana asks, Ben answers.
        self.ok(ben, f"room-send {room} are you there")
        self.answer_when(ana, "list-rows", lambda a: self.rows(a).get(room),
                         "the recovered room is not synchronised")
        opened = self.ok(ana, f"open-row {room}")
        self.assertEqual((opened["open"], opened["convoState"]), (room, "synced"), opened)
        self.quit_all(ana, ben)

    def test_new_rooms_open_and_warn_of_a_single_moderator(self):
        ana_id, ben_id = "ana@new.example", "ben@new.example"
        ben, _ = self.signed_in(PATHS.headless, "ben-new", ben_id)
        ana, _ = self.signed_in(PATHS.probe, "ana-new", ana_id)
        ben_hash = self.ok(ana, f"validate {ben_id}")["entries"][0]["serverIdHash"]
        cases = (  # title ("" makes a group), warnings after it opened
            ("Launch", 1),
            ("", 1),
        )
        before = set(self.rows(self.ok(ana, "list-rows")))
        for title, warnings in cases:
            with self.subTest(title=title):
                if title:
                    self.ok(ana, f"create-room-window {title} {ben_hash}")
                else:
                    self.ok(ana, f"create-group-window {ben_hash}")
                answer = self.answer_when(ana, "list-rows", lambda a: set(self.rows(a)) - before,
                                          "the new conversation was not listed")
                made = (set(self.rows(answer)) - before).pop()
                opened = self.answer_when(ana, "list-rows", lambda a: a["open"] == made,
                                          "the new conversation did not open")
                self.assertEqual((opened["convoState"], opened["singleModeratorWarnings"]), ("synced", warnings),
                                 opened)
                before.add(made)
        self.quit_all(ana, ben)


if __name__ == "__main__":
    run_tests(globals(), more_programs=("--probe",))
