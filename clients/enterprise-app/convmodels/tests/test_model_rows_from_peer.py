"""The message list model fed by a real peer: Ana's headless driver sends
texts through the test server over TLS and the push channel to Ben, whose
process is the headless driver with the window's message models attached
(zemvo-model-probe). Every conversation model runs under
QAbstractItemModelTester (a failure ends the process); the texts appear as
rows, newest first, each once. A text far longer than a row shows arrives
whole and shows only its first piece.

    PYTHONPATH=tools/zemvo-headless/tests test_model_rows_from_peer.py --headless BIN --probe BIN --server BIN
"""

import time

from zemvo_headless import PeerTestCase, run_tests

PATHS = None
ANA, BEN = "ana@example.org", "ben@example.org"
CLEO, DAN = "cleo@example.org", "dan@example.org"
WAIT_S = 60


class ModelRowsFromPeer(PeerTestCase):
    PREFIX = "zemvo-model-rows-"

    def latest_rows(self, driver, vgroup):
        rows = None
        for event in driver.events:
            if event.get("event") == "model-rows" and event.get("vGroupId") == vgroup:
                rows = event["rows"]
        return rows

    def latest_event(self, driver, vgroup):
        found = None
        for event in driver.events:
            if event.get("event") == "model-rows" and event.get("vGroupId") == vgroup:
                found = event
        return found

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

    def test_long_texts_from_a_peer_show_their_first_piece(self):
        cleo, _ = self.signed_in(PATHS.headless, "cleo", CLEO)
        dan, _ = self.signed_in(PATHS.probe, "dan", DAN)
        self.assertTrue(dan.command(f"open {CLEO}").get("ok"))
        self.assertTrue(cleo.command(f"open {DAN}").get("ok"))
        # 15,000 characters of words, and 200 lines (line separators: the
        # driver's commands are one line each; they arrive as line feeds).
        words = "word " * 3000 + "THE END"
        lines = "\u2028".join(f"line {i}" for i in range(200)) + " LAST LINE"
        vgroup = None
        for text in (words, lines):
            answer = cleo.command(f"send {DAN} {text}", timeout=WAIT_S)
            self.assertTrue(answer.get("ok"), answer)
            vgroup = answer["vGroupId"]
        # The stored texts are whole.
        self.wait_rows(dan, vgroup, [lines.replace("\u2028", "\n"), words])
        event = self.latest_event(dan, vgroup)
        self.assertEqual(event["truncated"], [True, True])
        shown_lines, shown_words = event["shown"]
        # What the rows show is the first piece: at most 4000 characters,
        # or 60 lines.
        self.assertTrue(shown_words.startswith("word word"), shown_words[:40])
        self.assertNotIn("THE END", shown_words)
        self.assertLessEqual(len(shown_words), 4000)
        self.assertIn("line 59", shown_lines)
        self.assertNotIn("line 60", shown_lines)
        self.assertNotIn("LAST LINE", shown_lines)
        answer, code = dan.quit()
        self.assertEqual(code, 0, answer)


if __name__ == "__main__":
    run_tests(globals(), more_programs=("--probe",), store_query=False)
