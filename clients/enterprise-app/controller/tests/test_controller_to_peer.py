"""What the application controller does reaches peers in other processes.
Ana's process is the headless driver with the application and front
controllers on top (zemvo-controller-probe); her peers are headless
drivers; all of them talk to the test server over TLS.

- The network lowers its time-to-live limit on Ivy's push channel: her
  one-to-one conversation with Jon, which never expired, is brought down to
  the limit and keeps it when the limit is lifted again, so her next text
  reaches Jon with it; a room's time-to-live stays what its moderators set,
  on both sides, and its text goes with that.
- A group text that the server's validation refused for Cleo and Dan reaches
  Ben only and keeps an error for each of the two; while the server is not
  reachable a resend sends nothing; then the controller's resend goes to
  exactly Cleo and Dan, and Ben has the text once.
- With the main window loaded and wired, a reaction Lea gives Kim's text
  shows in the row of the window's message list, with its one vote: the
  front controller applies what the edit manager received, once.

    PYTHONPATH=tools/zemvo-headless/tests test_controller_to_peer.py --headless BIN --probe BIN --server BIN
"""

import json
import time

from zemvo_headless import PeerTestCase, run_tests

PATHS = None
ANA, BEN, CLEO, DAN = "ana@example.org", "ben@example.org", "cleo@example.org", "dan@example.org"
IVY, JON = "ivy@example.org", "jon@example.org"
KIM, LEA = "kim@example.org", "lea@example.org"
WAIT_S = 60
HEART = "\u2764"
LIMIT = 86400


class ControllerToPeer(PeerTestCase):
    PREFIX = "zemvo-controller-"

    def texts_from(self, driver, sender, vgroup, body):
        return [m for m in driver.command(f"list-messages {vgroup}").get("messages", [])
                if m.get("sender") == sender and m.get("body") == body]

    def push_settings(self, app, settings):
        """A settings frame to the app, once its push channel is connected."""
        self.until(lambda: app in json.loads(self.server.control("/_control/switchboard", {"op": "state"}))
                   .get("connected", []), "the push channel did not connect")
        self.server.control("/_control/switchboard", {"op": "event", "app": app, "kind": "settings",
                                                      "settings": settings})

    def test_lowered_limit_reaches_the_peer_for_one_to_one_only(self):
        jon, _ = self.signed_in(PATHS.headless, "jon", JON)
        ivy, login = self.signed_in(PATHS.probe, "ivy", IVY)
        self.ok(ivy, "server-connected on")  # the controllers come up
        direct = self.ok(ivy, f"open {JON}")["vGroupId"]
        room = self.ok(ivy, f"room-create Plans {JON}")["vGroupId"]
        before = self.ok(ivy, f"conversation {direct}")["ttl"]
        self.assertTrue(before == 0 or before > LIMIT, before)
        room_ttl = self.ok(ivy, f"conversation {room}")["ttl"]
        self.assertTrue(room_ttl == 0 or room_ttl > LIMIT, room_ttl)

        stamp = int(time.time())
        self.push_settings(login["appId"], {"maxTTL": LIMIT, "permmod": stamp})
        self.until(lambda: ivy.command(f"conversation {direct}").get("ttl") == LIMIT,
                   "the one-to-one conversation kept its time-to-live")
        self.assertEqual(self.ok(ivy, f"conversation {room}")["ttl"], room_ttl)
        # Every send is held to a limit while it holds; once the network
        # lifts it, what the conversations keep is what goes out.
        self.push_settings(login["appId"], {"maxTTL": 0, "permmod": stamp + 1})
        time.sleep(1)
        self.assertEqual(self.ok(ivy, f"conversation {direct}")["ttl"], LIMIT)

        self.ok(ivy, f"send {JON} capped")
        self.ok(ivy, f"room-send {room} unchanged")
        capped = self.until(lambda: self.texts_from(jon, IVY, direct, "capped"), "the text did not reach jon")
        self.assertEqual(capped[0]["ttl"], LIMIT, capped)
        unchanged = self.until(lambda: self.texts_from(jon, IVY, room, "unchanged"),
                               "the room text did not reach jon")
        self.assertEqual(unchanged[0]["ttl"], room_ttl, unchanged)
        self.assertEqual(self.ok(jon, f"conversation {room}")["ttl"], room_ttl)
        self.quit_all(ivy, jon)

    def test_resend_goes_to_exactly_the_recipients_it_failed_for(self):
        peers = {user: self.signed_in(PATHS.headless, user.split("@")[0], user)[0] for user in (BEN, CLEO, DAN)}
        ana, _ = self.signed_in(PATHS.probe, "ana", ANA)
        hashes = {user: self.ok(ana, f"validate {user}")["entries"][0]["serverIdHash"] for user in peers}
        group = self.ok(ana, f"group-create {BEN},{CLEO},{DAN}")["vGroupId"]

        self.server.control("/_control/refuseValidation", {"users": [hashes[CLEO], hashes[DAN]]})
        sent = ana.command(f"room-send {group} Hello all", timeout=WAIT_S)
        msg_id = sent["msgId"]
        self.assertTrue(msg_id, sent)
        self.assertEqual(self.ok(ana, f"message-errors {group} {msg_id}")["failedFor"], [CLEO, DAN])
        self.until(lambda: self.texts_from(peers[BEN], ANA, group, "Hello all"), "the text did not reach ben")
        self.server.control("/_control/refuseValidation", {"users": []})

        # Offline: nothing is sent and the errors stay.
        self.ok(ana, "server-connected off")
        self.assertEqual(self.ok(ana, f"resend {group} {msg_id}")["failedFor"], [CLEO, DAN])
        time.sleep(2)
        for user in (CLEO, DAN):
            self.assertEqual(self.texts_from(peers[user], ANA, group, "Hello all"), [], user)

        self.ok(ana, "server-connected on")
        self.assertEqual(self.ok(ana, f"resend {group} {msg_id}")["failedFor"], [])
        for user in (CLEO, DAN):
            self.until(lambda: self.texts_from(peers[user], ANA, group, "Hello all"),
                       f"the resent text did not reach {user}")
        time.sleep(2)
        for user, driver in peers.items():
            self.assertEqual(len(self.texts_from(driver, ANA, group, "Hello all")), 1, user)
        self.assertEqual(self.ok(ana, f"message-errors {group} {msg_id}")["failedFor"], [])
        self.quit_all(ana, *peers.values())

    def test_a_received_reaction_reaches_the_window(self):
        lea, _ = self.signed_in(PATHS.headless, "lea", LEA)
        kim, _ = self.signed_in(PATHS.probe, "kim", KIM)
        self.ok(kim, "window")
        sent = self.ok(kim, f"send {LEA} react to this")
        vgroup, msg = sent["vGroupId"], sent["msgId"]
        self.until(lambda: self.texts_from(lea, KIM, vgroup, "react to this"), "the text did not reach lea")
        self.until(lambda: kim.command(f"window-message {vgroup} {msg}").get("shown"),
                   "the text is not in the window's list")
        self.assertFalse(self.ok(kim, f"window-message {vgroup} {msg}")["reactionExist"])

        self.ok(lea, f"react {vgroup} {msg} add 10084")
        row = self.until(lambda: (lambda answer: answer if answer.get("reactionExist") else None)(
            kim.command(f"window-message {vgroup} {msg}")), "the reaction did not reach kim's window")
        self.assertEqual([(r["emoji"], r["votes"]) for r in row["reactions"]], [(HEART, 1)], row)
        self.quit_all(kim, lea)


if __name__ == "__main__":
    run_tests(globals(), more_programs=("--probe",), store_query=False)
