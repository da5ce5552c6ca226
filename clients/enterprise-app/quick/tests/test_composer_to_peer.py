"""A draft typed into the program's own text field reaches a peer in
another process. Ana's process is the headless driver with the front
controller on top (zemvo-composer-probe): in a group with Cleo she types a
text with an emoticon, picks an emoji, types a no-break space and mentions
Cleo, and the window asks to send it. Her open conversation lists the
message at once, still sending, and the draft is empty. Cleo's headless
driver receives it through the test server over TLS with the emoticon
turned into its emoji, the lone no-break space sent as a space, and the
mention's positions pointing at "@cleo" in the text as sent. Ana then
edits the message from her window and Cleo sees the new text.

A reaction toggles on both sides: Bo's window asks for a vote on his own
message (through the front controller and the edit manager), Di's driver
sees it and adds hers, which Bo's window row shows; the window asking to
add the vote Bo already gave takes it back, and Di's removal empties his
row.

    PYTHONPATH=tools/zemvo-headless/tests test_composer_to_peer.py --headless BIN --probe BIN --server BIN
"""

import time

from zemvo_headless import PeerTestCase, run_tests

PATHS = None
ANA, CLEO = "ana@example.org", "cleo@example.org"
BO, DI = "bo@example.org", "di@example.org"
UP = "\U0001F44D"
WAIT_S = 60


def utf16_index(text, index):
    """The position of text[index] counted in UTF-16 units, as the body's
    mention positions are."""
    return len(text[:index].encode("utf-16-le")) // 2


class ComposerToPeer(PeerTestCase):
    PREFIX = "zemvo-composer-"

    def wait_for_text_in(self, driver, vgroup, sender=ANA):
        deadline = time.monotonic() + WAIT_S
        while True:
            for message in driver.command(f"list-messages {vgroup}").get("messages", []):
                if message.get("sender") == sender and message.get("type") == 1000:
                    return message
            self.assertLess(time.monotonic(), deadline, f"no text from {sender} arrived")
            time.sleep(0.3)

    def until(self, ask, check, what):
        """Asks again until the answer passes the check."""
        deadline = time.monotonic() + WAIT_S
        while True:
            answer = ask()
            if answer.get("ok") and check(answer):
                return answer
            self.assertLess(time.monotonic(), deadline, f"{what}: {answer}")
            time.sleep(0.2)

    @staticmethod
    def window_votes(answer):
        return [(r["emoji"], r["votes"], r["selfVoted"]) for r in answer["row"]["reactions"]]

    @staticmethod
    def peer_votes(answer):
        return [(r["emoji"], r["voters"], r["selfVoted"]) for r in answer["reactions"]]

    def test_typed_draft_reaches_the_peer_with_its_mention(self):
        cleo, _ = self.signed_in(PATHS.headless, "cleo", CLEO)
        ana, _ = self.signed_in(PATHS.probe, "ana", ANA)
        answer = ana.command(f"validate {CLEO}")
        self.assertTrue(answer.get("ok"), answer)
        cleo_hash = answer["entries"][0]["serverIdHash"]
        answer = ana.command(f"group-create {CLEO}", timeout=WAIT_S)
        self.assertTrue(answer.get("ok"), answer)
        vgroup = answer["vGroupId"]

        answer = ana.command(f"compose {vgroup} {CLEO} cleo See you at 10 :-) {{1f44d}}\u00a0{{}} ok?",
                             timeout=WAIT_S)
        self.assertTrue(answer.get("ok"), answer)
        expected = "See you at 10 \U0001F642 \U0001F44D @cleo ok?"
        self.assertEqual(answer["draft"], "")
        own = [row for row in answer["rows"] if not row["inbox"] and row["text"] == expected]
        self.assertEqual(len(own), 1, answer["rows"])
        self.assertTrue(own[0]["sending"], own)

        message = self.wait_for_text_in(cleo, vgroup)
        self.assertEqual(message["body"], expected)
        start = utf16_index(expected, expected.index("@cleo"))
        self.assertEqual(len(message["mentions"]), 1, message)
        mention = message["mentions"][0]
        self.assertEqual((mention["start"], mention["end"]), (start, start + len("@cleo")), message)
        self.assertEqual(mention["userId"], cleo_hash)

        msg = message["msgId"]
        answer = ana.command(f"edit {vgroup} {msg} See you at 11", timeout=WAIT_S)
        self.assertTrue(answer.get("ok"), answer)
        self.assertEqual((answer["draft"], answer["editing"]), ("", ""), answer)
        self.until(lambda: cleo.command(f"message {vgroup} {msg}"),
                   lambda a: a["body"] == "See you at 11" and a["edited"], "Cleo never saw the edit")
        for driver in (ana, cleo):
            answer, code = driver.quit()
            self.assertEqual(code, 0, answer)

    def test_reaction_toggles_on_both_sides(self):
        di, _ = self.signed_in(PATHS.headless, "di", DI)
        bo, _ = self.signed_in(PATHS.probe, "bo", BO)
        answer = bo.command(f"group-create {DI}", timeout=WAIT_S)
        self.assertTrue(answer.get("ok"), answer)
        vgroup = answer["vGroupId"]
        answer = bo.command(f"compose {vgroup} {DI} di like this", timeout=WAIT_S)
        self.assertTrue(answer.get("ok"), answer)
        msg = self.wait_for_text_in(di, vgroup, BO)["msgId"]
        window = lambda: bo.command(f"window-reactions {vgroup} {msg}")
        peer = lambda: di.command(f"message {vgroup} {msg}")

        # Bo's window adds his vote; his row shows it once the server took it.
        answer = bo.command(f"react {vgroup} {msg} {UP} add", timeout=WAIT_S)
        self.assertTrue(answer.get("ok") and answer.get("applied"), answer)
        self.assertTrue(answer["row"]["found"] and answer["row"]["reacted"], answer)
        self.assertEqual(self.window_votes(answer), [(UP, 1, True)])
        self.until(peer, lambda a: self.peer_votes(a) == [(UP, [BO], False)], "Di never saw Bo's vote")

        # Di's vote reaches Bo's row through the model alone.
        answer = di.command(f"react {vgroup} {msg} add {UP}", timeout=WAIT_S)
        self.assertTrue(answer.get("ok") and answer.get("applied"), answer)
        self.until(window, lambda a: self.window_votes(a) == [(UP, 2, True)], "Bo's row missed Di's vote")

        # The window asks to add a vote Bo already gave: it is taken back.
        answer = bo.command(f"react {vgroup} {msg} {UP} add", timeout=WAIT_S)
        self.assertTrue(answer.get("ok") and answer.get("applied"), answer)
        self.assertEqual(self.window_votes(answer), [(UP, 1, False)])
        self.until(peer, lambda a: self.peer_votes(a) == [(UP, [DI], True)], "Di still sees Bo's vote")

        # The last vote goes: Bo's row has no reactions left.
        answer = di.command(f"react {vgroup} {msg} remove {UP}", timeout=WAIT_S)
        self.assertTrue(answer.get("ok") and answer.get("applied"), answer)
        self.until(window, lambda a: a["row"]["found"] and not a["row"]["reacted"] and not a["row"]["reactions"],
                   "Bo's row kept the last reaction")
        for driver in (bo, di):
            answer, code = driver.quit()
            self.assertEqual(code, 0, answer)


if __name__ == "__main__":
    run_tests(globals(), more_programs=("--probe",), store_query=False)
