"""A draft typed into the program's own text field reaches a peer in
another process. Ana's process is the headless driver with the front
controller on top (zemvo-composer-probe): in a group with Cleo she types a
text with an emoticon, picks an emoji, types a no-break space and mentions
Cleo, and the window asks to send it. Her open conversation lists the
message at once, still sending, and the draft is empty. Cleo's headless
driver receives it through the test server over TLS with the emoticon
turned into its emoji, the lone no-break space sent as a space, and the
mention's positions pointing at "@cleo" in the text as sent.

    test_composer_to_peer.py --headless BIN --probe BIN --server BIN --headless-tests DIR
"""

import argparse
import sys
import tempfile
import time
import unittest
from pathlib import Path

PATHS = None
ANA, CLEO = "ana@example.org", "cleo@example.org"
PASSWORD = "a long pass phrase"
WAIT_S = 60


def utf16_index(text, index):
    """The position of text[index] counted in UTF-16 units, as the body's
    mention positions are."""
    return len(text[:index].encode("utf-16-le")) // 2


class ComposerToPeer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="zemvo-composer-")
        cls.root = Path(cls.work.name)
        cls.server = TestServer.start(PATHS.server, cls.root)
        cls.drivers = []

    @classmethod
    def tearDownClass(cls):
        for driver in cls.drivers:
            driver.kill()
        cls.server.stop()
        cls.work.cleanup()

    def signed_in(self, program, name, user):
        driver = Driver.start(program, self.root / name, self.server)
        self.drivers.append(driver)
        self.assertTrue(driver.command(f"register {user} {PASSWORD}").get("ok"))
        answer = driver.command(f"login {user} {PASSWORD}")
        self.assertTrue(answer.get("ok") and answer.get("signedIn"), answer)
        return driver

    def wait_for_text_in(self, driver, vgroup):
        deadline = time.monotonic() + WAIT_S
        while True:
            for message in driver.command(f"list-messages {vgroup}").get("messages", []):
                if message.get("sender") == ANA and message.get("type") == 1000:
                    return message
            self.assertLess(time.monotonic(), deadline, "no text from ana arrived")
            time.sleep(0.3)

    def test_typed_draft_reaches_the_peer_with_its_mention(self):
        cleo = self.signed_in(PATHS.headless, "cleo", CLEO)
        ana = self.signed_in(PATHS.probe, "ana", ANA)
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
        for driver in (ana, cleo):
            answer, code = driver.quit()
            self.assertEqual(code, 0, answer)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("--headless", "--probe", "--server", "--headless-tests"):
        parser.add_argument(option, required=True)
    PATHS, rest = parser.parse_known_args()
    sys.path.insert(0, PATHS.headless_tests)
    from zemvo_headless import Driver, TestServer  # noqa: E402
    unittest.main(argv=[sys.argv[0], "-v", *rest])
