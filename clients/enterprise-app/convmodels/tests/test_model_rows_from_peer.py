"""The message list model fed by a real peer: Ana's headless driver sends
texts through the test server over TLS and the push channel to Ben, whose
process is the headless driver with the window's message models attached
(zemvo-model-probe). Every conversation model runs under
QAbstractItemModelTester (a failure ends the process); the texts appear as
rows, newest first, each once.

    PYTHONPATH=tools/zemvo-headless/tests test_model_rows_from_peer.py --headless BIN --probe BIN --server BIN
"""

import time

from zemvo_headless import PeerTestCase, run_tests

PATHS = None
ANA, BEN = "ana@example.org", "ben@example.org"
WAIT_S = 60


class ModelRowsFromPeer(PeerTestCase):
    PREFIX = "zemvo-model-rows-"

    def latest_rows(self, driver, vgroup):
        rows = None
        for event in driver.events:
            if event.get("event") == "model-rows" and event.get("vGroupId") == vgroup:
                rows = event["rows"]
        return rows

    def wait_rows(self, driver, vgroup, expected):
        answer = driver.command(f"wait-messages {len(expected)} {WAIT_S}", timeout=WAIT_S + 10)
        self.assertTrue(answer.get("ok"), answer)
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            # Any command lets the event lines printed meanwhile in.
            driver.command("list-messages all")
            if self.latest_rows(driver, vgroup) == expected:
                return
            time.sleep(0.1)
        self.fail(f"rows {self.latest_rows(driver, vgroup)} never became {expected}")

    def test_texts_from_a_peer_become_rows_in_order(self):
        ana, _ = self.signed_in(PATHS.headless, "ana", ANA)
        ben, _ = self.signed_in(PATHS.probe, "ben", BEN)
        self.assertTrue(ben.command(f"open {ANA}").get("ok"))
        self.assertTrue(ana.command(f"open {BEN}").get("ok"))
        texts = [f"message {i}" for i in range(1, 6)]
        vgroup = None
        for text in texts:
            answer = ana.command(f"send {BEN} {text}")
            self.assertTrue(answer.get("ok"), answer)
            vgroup = answer["vGroupId"]
        self.wait_rows(ben, vgroup, list(reversed(texts)))
        # Each change was reported whole: no row ever appeared twice.
        for event in ben.events:
            if event.get("event") == "model-rows" and event.get("vGroupId") == vgroup:
                self.assertEqual(len(event["rows"]), len(set(event["rows"])), event)
        answer, code = ben.quit()
        self.assertEqual(code, 0, answer)


if __name__ == "__main__":
    run_tests(globals(), more_programs=("--probe",), store_query=False)
