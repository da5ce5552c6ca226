"""What the window asks of the front controller for single messages
reaches the store and the peers. Ana's (and Eve's) process is the headless
driver with the application and front controllers on top
(zemvo-controller-probe), joined as the program joins them; the peers are
headless drivers in their own processes; all talk to the test server over
TLS.

- Ana stars a message Ben sent her: it is starred on her other device, and
  still starred when her program starts again on the same data.
- She deletes another of his messages: it is gone on both her devices and
  stays with Ben.
- She presses a bot's answer button: its name reaches Ben as her text.
- She recalls a message she sent: it is gone at Ben's.
- Eve presses a bot's button that opens a direct message to a name the
  server does not know: she is told so. Then one to Cleo, whom her device
  has never seen: the server finds Cleo, the conversation opens with the
  button's text in its draft, and the sent draft reaches Cleo with the
  button's expiry; pressed again, it opens the same conversation.

The actions are the window's signals, emitted from a small window that
declares them and is wired as the program's main window is.

    PYTHONPATH=tools/zemvo-headless/tests test_message_actions_to_peer.py --headless BIN --probe BIN --server BIN
"""

from zemvo_headless import PeerTestCase, run_tests

PATHS = None
ANA, BEN = "ana@example.org", "ben@example.org"
EVE, CLEO, DAN = "eve@example.org", "cleo@example.org", "dan@example.org"


class MessageActionsToPeer(PeerTestCase):
    PREFIX = "zemvo-actions-"

    def message(self, driver, msg_id):
        """The stored message with that id, or None."""
        listed = self.ok(driver, "list-messages all")["messages"]
        return next((m for m in listed if m.get("msgId") == msg_id), None)

    def received(self, driver, sender, body):
        """The id of the message `sender` sent with that text, once stored."""
        def find():
            listed = self.ok(driver, "list-messages all")["messages"]
            return next((m["msgId"] for m in listed if m.get("sender") == sender and m.get("body") == body), None)
        return self.until(find, f"{body!r} from {sender} did not arrive")

    def test_star_delete_and_recall_reach_the_store_and_the_peers(self):
        ben, _ = self.signed_in(PATHS.headless, "ben", BEN)
        ana, _ = self.signed_in(PATHS.probe, "ana", ANA)
        ana2 = self.start_driver("ana2")
        self.ok(ana2, f"add-device {ANA} {self.PASSWORD}")
        self.ok(ana2, f"login {ANA} {self.PASSWORD}")
        self.ok(ana, "server-connected on")  # the controllers come up
        vgroup = self.ok(ana, f"open {BEN}")["vGroupId"]
        for text in ("star me", "drop me"):
            self.ok(ben, f"send {ANA} {text}")
        starred, dropped = (self.received(ana, BEN, text) for text in ("star me", "drop me"))
        for msg_id in (starred, dropped):
            self.until(lambda: self.message(ana2, msg_id), "the other device lacks the message")

        self.ok(ana, f"star-message {vgroup} {starred}")
        self.until(lambda: (self.message(ana, starred) or {}).get("starred"), "the star was not stored")
        self.until(lambda: (self.message(ana2, starred) or {}).get("starred"),
                   "the star did not reach the other device")

        self.ok(ana, f"delete-message {vgroup} {dropped} delete")
        self.until(lambda: not self.message(ana, dropped), "the message was not deleted")
        self.until(lambda: not self.message(ana2, dropped), "the delete did not reach the other device")
        self.assertTrue(self.message(ben, dropped), "a delete is the user's own: the sender keeps his copy")

        # A bot's answer button sends its name to the conversation.
        self.ok(ana, f"bot-button {vgroup} Yes please")
        self.received(ben, ANA, "Yes please")
        self.assertEqual(self.ok(ana, "current")["boxes"], [])  # nothing went wrong on the way
        sent = self.ok(ana, f"send {BEN} take me back")["msgId"]
        self.until(lambda: self.message(ben, sent), "the text did not reach ben")
        self.ok(ana, f"delete-message {vgroup} {sent} recall")
        self.until(lambda: not self.message(ben, sent), "the recall did not reach ben")
        self.until(lambda: not self.message(ana, sent), "the recalled message stayed with ana")

        # Ana's program starts again on the same data: the star stays.
        self.quit_all(ana)
        again = self.start_driver("ana", program=PATHS.probe)
        self.assertTrue(self.ok(again, f"login-cached {ANA}").get("signedIn"))
        self.ok(again, "server-connected on")
        self.assertTrue(self.message(again, starred)["starred"])
        self.assertIsNone(self.message(again, dropped))
        self.quit_all(again, ana2, ben)

    def test_bot_button_opens_a_direct_message_that_reaches_the_peer(self):
        cleo, _ = self.signed_in(PATHS.headless, "cleo", CLEO)
        dan, _ = self.signed_in(PATHS.headless, "dan", DAN)
        cleo_hash = self.ok(dan, f"validate {CLEO}")["entries"][0]["serverIdHash"]
        eve, _ = self.signed_in(PATHS.probe, "eve", EVE)
        self.ok(eve, "server-connected on")
        self.assertEqual(self.ok(eve, "current")["vGroupId"], "")

        # A name the server does not know: the notice, and nothing opens.
        self.ok(eve, f"dm-button nobody@example.org {cleo_hash} 60 0 hi")
        self.until(lambda: self.ok(eve, "current")["boxes"],
                   "no notice for a user the server does not know")
        self.assertEqual(self.ok(eve, "current")["boxes"], [
            "Create Direct Message Error: Unable to send a direct message to nobody@example.org. User not found"])
        self.assertEqual(self.ok(eve, "current")["vGroupId"], "")

        self.ok(eve, f"dm-button {CLEO} {cleo_hash} 3600 0 Hello from the button")
        opened = self.until(lambda: (lambda c: c if c["vGroupId"] and c["draft"] else None)(self.ok(eve, "current")),
                            "the direct message did not open with its draft")
        self.assertEqual(opened["draft"], "Hello from the button")
        self.assertEqual(self.ok(eve, f"conversation {opened['vGroupId']}")["ttl"], 3600)

        self.ok(eve, "send-draft")
        arrived = self.received(cleo, EVE, "Hello from the button")
        self.assertEqual(self.message(cleo, arrived)["ttl"], 3600)
        self.until(lambda: self.ok(eve, "current")["draft"] == "", "the sent draft stayed in the entry")
        # Cleo is known now: the same button opens the same conversation
        # without asking the server for her name, with its text again.
        self.ok(eve, f"dm-button {CLEO} {cleo_hash} 3600 0 Once more")
        self.until(lambda: self.ok(eve, "current")["draft"] == "Once more", "the known user's button did nothing")
        self.assertEqual(self.ok(eve, "current")["vGroupId"], opened["vGroupId"])
        self.assertEqual(len(self.ok(eve, "current")["boxes"]), 1)
        self.quit_all(eve, cleo, dan)


if __name__ == "__main__":
    run_tests(globals(), more_programs=("--probe",), store_query=False)
