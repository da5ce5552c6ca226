"""Calls between headless clients in separate processes, through the test
server (call start and status requests, call signals in messages over the
push channel) and the test hub (each client's place in the call). Every
driver runs its call clock by hand, so ring times and durations need no
waiting.

- Ana calls Ben, who is signed in on two devices: both ring, one answers
  and its silent ring stops the other; both sides reach the connected
  state on the hub; after 75.9 s the hang-up leaves exactly one call
  message in the conversation on every device, a completed call of 75 s.
- Calls placed by both at once end as one call (the tie-break).
- Ben joins the call on his second device: the hub says bye to the first,
  which ends its call with the text for that, while the call goes on.
- A ring nobody answers ends in a missed-call summary.
- A status answer that no longer lists a call ends it: the host's with
  its summary, another user's by rewriting its start message.
- A failure answer to the call start request gives start error 1, the
  end button enabled and the caller ready again.

    test_calls.py --headless BIN --server BIN --store-query BIN --hub BIN
"""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import HubTestCase, run_tests  # noqa: E402

ANA, BEN = "ana@example.org", "ben@example.org"
PASSWORD = "a call pass phrase"
PATHS = None
WAIT_S = 30
CALL_START, COMPLETED, MISSED = 0, 1, 2


class Calls(HubTestCase):
    PREFIX = "zemvo-calls-"
    DRIVER_ARGS = ("--manual-call-clock",)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.ana = cls.device("ana", ANA, "register")
        cls.ben = cls.device("ben", BEN, "register")
        cls.ben2 = cls.device("ben2", BEN, "add-device")
        cls.everyone = (cls.ana, cls.ben, cls.ben2)
        for driver, peer in ((cls.ana, BEN), (cls.ben, ANA), (cls.ben2, ANA)):
            answer = driver.command(f"open {peer}")
            assert answer.get("ok"), answer
            cls.conversation = answer["vGroupId"]

    @classmethod
    def device(cls, name, user, how):
        driver = cls.start_driver(name)
        for line in (f"{how} {user} {PASSWORD}", f"login {user} {PASSWORD}"):
            answer = driver.command(line)
            assert answer.get("ok"), answer
        return driver

    def setUp(self):
        self.server.control("/_control/reset")

    def tearDown(self):
        # Every test leaves every device without a call.
        for driver in self.everyone:
            driver.command("hangup")
            self.assertState(driver, "VV_FSM_READY")

    def assertState(self, driver, state, timeout=WAIT_S):
        answer = driver.command(f"wait-call-state {state} {timeout}", timeout + 10)
        self.assertAnswer(answer, "wait-call-state", driver, ok=True)
        return answer

    def call_messages(self, driver):
        answer = self.command(driver, f"call-messages {self.conversation}", ok=True)
        return answer

    def wait_for_call_messages(self, driver, holds, timeout=WAIT_S):
        """The conversation's call messages once `holds` is true of them."""
        deadline = time.monotonic() + timeout
        while True:
            answer = self.call_messages(driver)
            if holds(answer):
                return answer
            if time.monotonic() >= deadline:
                self.fail(f"not reached: {answer}")
            time.sleep(0.2)

    def wait_for(self, holds, timeout=WAIT_S):
        deadline = time.monotonic() + timeout
        while not holds():
            if time.monotonic() >= deadline:
                self.fail("not reached")
            time.sleep(0.2)

    def stored_call_rows(self, driver):
        return int(self.query_store(driver, PASSWORD, "SELECT count(*) FROM Zemvo_Message WHERE type = '7000' "
                                                      f"AND vGroupID = '{self.conversation}';"))

    def ring_both_devices(self):
        """Ana calls Ben; his devices ring. The call's id and the id of
        its start message on Ben's side."""
        self.command(self.ana, f"call {BEN}", ok=True)
        calling = self.assertState(self.ana, "VV_FSM_CALLING")
        for device in (self.ben, self.ben2):
            ringing = self.assertState(device, "VV_FSM_RINGING")
            self.assertEqual(ringing["callId"], calling["callId"])
        return calling["callId"], ringing["startMsgId"]

    @staticmethod
    def shown(answer, call_id):
        """The messages the conversation shows for the call."""
        return [m for m in answer["messages"] if m.get("callId") == call_id and not m["hidden"]]

    def test_answered_call_connects_on_the_hub_and_leaves_one_message(self):
        rows_before = [self.stored_call_rows(driver) for driver in self.everyone]
        call_id, _ = self.ring_both_devices()
        answered = self.command(self.ben, "answer", ok=True)
        self.assertEqual(answered["state"], "VV_FSM_CONNECTED_INCOMING")
        # The silent ring of the answering device stops the other.
        self.assertState(self.ben2, "VV_FSM_READY")
        # The hub reports Ben's arrival: Ana's call is answered.
        connected = self.assertState(self.ana, "VV_FSM_CONNECTED_OUTGOING")
        self.assertTrue(connected["isHost"], connected)
        self.assertTrue(any(e.get("event") == "callAnswered" for e in self.ana.events + connected["events"]))
        for driver in (self.ana, self.ben):
            self.assertTrue(self.command(driver, "call-state")["onHub"])

        for driver in (self.ana, self.ben):
            self.command(driver, "advance-call-clock 75.9", ok=True)
        hung = self.command(self.ana, "hangup", ok=True)
        self.assertEqual(hung["state"], "VV_FSM_READY")
        self.assertState(self.ben, "VV_FSM_READY")
        ended = [{"kind": COMPLETED, "duration": 75, "body": "Call Ended"}]
        for i, driver in enumerate(self.everyone):
            answer = self.wait_for_call_messages(
                driver, lambda a: [{k: m.get(k) for k in ended[0]} for m in self.shown(a, call_id)] == ended)
            self.assertFalse(answer["callActive"], answer)
            self.wait_for(lambda: self.stored_call_rows(driver) == rows_before[i] + 1)

    def test_calls_placed_at_once_end_as_one_call(self):
        self.ana.send(f"call {BEN}")
        self.ben.send(f"call {ANA}")
        seen = {self.ana: [], self.ben: []}
        for driver in (self.ana, self.ben):
            answer = driver.next_answer()
            self.assertAnswer(answer, "call", driver, ok=True)
            seen[driver].append(answer)
        # One side keeps calling, the other rings for that same call.
        deadline = time.monotonic() + WAIT_S
        while True:
            states = [self.command(driver, "call-state") for driver in (self.ana, self.ben)]
            seen[self.ana].append(states[0])
            seen[self.ben].append(states[1])
            names = sorted(s["state"] for s in states)
            if names == ["VV_FSM_CALLING", "VV_FSM_RINGING"]:
                break
            if time.monotonic() >= deadline:
                self.fail(f"no single call: {states}")
            time.sleep(0.2)
        self.assertEqual(states[0]["callId"], states[1]["callId"], states)
        caller, callee = (self.ana, self.ben) if states[0]["state"] == "VV_FSM_CALLING" else (self.ben, self.ana)
        callee_events = callee.events + [e for answer in seen[callee] for e in answer["events"]]
        self.assertIn("reciprocalCall", [e.get("event") for e in callee_events])
        self.command(callee, "answer", ok=True)
        self.assertState(caller, "VV_FSM_CONNECTED_OUTGOING")

    def test_joining_on_another_device_says_bye_to_the_first(self):
        self.ben.events.clear()
        self.ring_both_devices()
        self.command(self.ben, "answer", ok=True)
        self.assertState(self.ben2, "VV_FSM_READY")
        self.assertState(self.ana, "VV_FSM_CONNECTED_OUTGOING")
        self.wait_for(lambda: self.command(self.ben, "call-state")["onHub"])

        joined = self.command(self.ben2, f"join {self.conversation}", ok=True)
        self.assertEqual(joined["state"], "VV_FSM_CONNECTED_INCOMING", joined)
        ready = self.assertState(self.ben, "VV_FSM_READY")
        self.assertFalse(ready["mediaRunning"], ready)
        ended = [e["error"] for e in self.ben.events + ready["events"] if e.get("event") == "callEnded"]
        self.assertEqual(ended, ["You have joined this call on another device"], ready)
        self.wait_for(lambda: self.command(self.ben2, "call-state")["onHub"])
        self.assertEqual(self.command(self.ana, "call-state")["state"], "VV_FSM_CONNECTED_OUTGOING")

    def test_unanswered_ring_gives_a_missed_call(self):
        call_id, _ = self.ring_both_devices()
        timed_out = self.command(self.ana, "advance-call-clock 30", ok=True)
        self.assertEqual(timed_out["state"], "VV_FSM_READY", timed_out)
        self.assertTrue(any(e.get("event") == "callNotAnswered" for e in self.ana.events + timed_out["events"]))
        for device in (self.ben, self.ben2):
            self.assertState(device, "VV_FSM_READY")
        for driver, text in ((self.ana, "Call Not Answered"), (self.ben, "Missed Call"), (self.ben2, "Missed Call")):
            self.wait_for_call_messages(
                driver, lambda a: [(m["kind"], m["body"]) for m in self.shown(a, call_id)] == [(MISSED, text)])

    def test_status_answer_ends_stale_calls(self):
        call_id, start_id = self.ring_both_devices()
        # Ben declines: his devices stop ringing, but the call still shows
        # as running in his conversation; Ana's ring is still on.
        self.command(self.ben, "decline", ok=True)
        self.assertState(self.ben2, "VV_FSM_READY")
        self.assertTrue(self.call_messages(self.ben)["callActive"])

        # The server no longer knows the call: Ben's start message becomes
        # an ended call (a summary without a call id), without a message
        # sent.
        self.server.control("/_control/script", {"path": "/getCallStatus.php", "sealed": {"meetings": []}})
        self.command(self.ben, "check-calls", ok=True)
        # The call stops showing as running before its start message is
        # rewritten: wait for the message itself to change.
        def start_of(a):
            return [m for m in a["messages"] if m["msgId"] == start_id]
        answer = self.wait_for_call_messages(
            self.ben, lambda a: not a["callActive"] and [m["kind"] for m in start_of(a)] != [CALL_START])
        start = start_of(answer)
        self.assertEqual([(m["kind"], m["duration"], m["body"]) for m in start], [(COMPLETED, 0, "Call Cancelled")],
                         answer)
        self.assertEqual(self.command(self.ana, "call-state")["state"], "VV_FSM_CALLING")

        # Ana gives up; a hang-up while calling leaves her call shown as
        # running. As its host she ends it from the status answer with the
        # hang-up's summaries, and is ready again.
        self.command(self.ana, "hangup", ok=True)
        self.assertTrue(self.call_messages(self.ana)["callActive"])
        self.server.control("/_control/script", {"path": "/getCallStatus.php", "sealed": {"meetings": []}})
        self.command(self.ana, "check-calls", ok=True)
        self.wait_for_call_messages(self.ana, lambda a: not a["callActive"])
        self.assertEqual(self.command(self.ana, "call-state")["state"], "VV_FSM_READY")

    def test_failed_call_start_request(self):
        self.server.control("/_control/script", {"path": "/initCall.php", "apiStatus": 16})
        answer = self.command(self.ana, f"call {BEN}")
        ready = self.assertState(self.ana, "VV_FSM_READY")
        self.assertEqual(ready["startError"], 1, ready)
        self.assertTrue(ready["endCallButton"], ready)
        self.assertFalse(ready["mediaRunning"], ready)
        events = [e.get("event") for e in self.ana.events + answer["events"] + ready["events"]]
        self.assertIn("callNotAnswered", events)


if __name__ == "__main__":
    run_tests(globals(), more_programs=("--hub",))
