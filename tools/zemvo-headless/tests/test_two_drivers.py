"""Two headless clients in separate processes and data directories against
the test server over TLS: both register; one quits and signs in again in a
new process with its password, then in a third from the key cache without
it. The store each leaves opens with Debian's sqlcipher and holds the
account row and first key pairs. Two signed-in drivers exchange texts over
the push channel; the server's copy of a text for the device that sent it
is not stored as received, even when it comes before the send's answer.
Bad lines give JSON error lines; end of input quits with the store closed.

    test_two_drivers.py --headless BIN --server BIN --store-query BIN
"""

import json
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import DriverTestCase, run_tests, store_query  # noqa: E402

PASSWORDS = {"ana@example.org": "ana's long pass phrase", "ben@example.org": "ben's other pass phrase"}
PATHS = None


class TwoDrivers(DriverTestCase):
    def assertNoSecretPrinted(self, *drivers):
        for driver in drivers:
            for password in PASSWORDS.values():
                for stream in (driver.lines, driver.stderr_lines):
                    self.assertFalse([line for line in stream if password in line], "a password was printed")

    def query(self, driver, user, sql):
        return self.query_store(driver, PASSWORDS[user], sql)

    def received(self, driver, user, msg_id, timeout=30):
        """The body of the received row with that id once it is stored."""
        deadline = time.monotonic() + timeout
        while True:
            body = self.query(driver, user, f"SELECT bodyText FROM Zemvo_Message WHERE msgID = '{msg_id}' AND class = 1;")
            if body or time.monotonic() >= deadline:
                return body
            time.sleep(0.2)

    def test_register_then_sign_in_again_with_password_and_from_key_cache(self):
        ana, ben = "ana@example.org", "ben@example.org"
        first, other = self.start("ana"), self.start("ben")
        for driver, user in ((first, ana), (other, ben)):
            driver.send(f"register {user} {PASSWORDS[user]}")
        for driver in (first, other):
            self.assertAnswer(driver.next_answer(), "register", ok=True, status=1, apiStatus=0, error="",
                              signedIn=False, storeClosed=True)

        # The first quits; its store opens with sqlcipher and holds the
        # account row and the first key pairs, under its own key only.
        answer, code = first.quit()
        self.assertAnswer(answer, "quit", ok=True, storeClosed=True)
        self.assertEqual(code, 0)
        self.assertEqual(self.query(first, ana, "SELECT count(*) FROM Zemvo_Account;"), "1")
        self.assertGreaterEqual(int(self.query(first, ana, "SELECT count(*) FROM Zemvo_KeyPair;")), 1)
        wrong, _ = store_query(PATHS.store_query, first.data_location, PASSWORDS[ben], "SELECT count(*) FROM Zemvo_Account;")
        self.assertNotEqual(wrong, "1")

        # A second process signs in with the password ...
        second = self.start("ana")
        self.assertEqual(second.data_location, first.data_location)
        answer = second.command(f"login {ana} {PASSWORDS[ana]}")
        self.assertAnswer(answer, "login", ok=True, status=1, apiStatus=0, signedIn=True, user=ana)
        answer = second.command("logout")
        self.assertAnswer(answer, "logout", ok=True, wasSignedIn=True, storeClosed=True)
        answer, code = second.quit()
        self.assertEqual(code, 0)

        # ... and a third from the key cache, without it; it ends with its
        # input, the store closed.
        third = self.start("ana")
        answer = third.command(f"login-cached {ana}")
        self.assertAnswer(answer, "login-cached", ok=True, status=1, apiStatus=0, signedIn=True, user=ana)
        answer, code = third.end_input()
        self.assertAnswer(answer, "quit", ok=True, storeClosed=True, endOfInput=True)
        self.assertEqual(code, 0)

        # The other signs in within the process that registered it; a
        # second sign-in is refused while the first holds the store.
        answer = other.command(f"login {ben} {PASSWORDS[ben]}")
        self.assertAnswer(answer, "login", ok=True, signedIn=True, user=ben)
        answer = other.command(f"login-cached {ben}")
        self.assertAnswer(answer, "login-cached", ok=False, error="already signed in: logout first")
        answer, code = other.quit()
        self.assertEqual(code, 0)
        self.assertNoSecretPrinted(first, second, third, other)

    def test_send_between_two_signed_in_users(self):
        dora, emil = "dora@example.org", "emil@example.org"
        PASSWORDS.update({dora: "dora's pass phrase", emil: "emil's pass phrase"})
        drivers = {dora: self.start("dora"), emil: self.start("emil")}
        apps = {}
        for user, driver in drivers.items():
            self.assertAnswer(driver.command(f"register {user} {PASSWORDS[user]}"), "register", ok=True)
            answer = driver.command(f"login {user} {PASSWORDS[user]}")
            self.assertAnswer(answer, "login", ok=True, signedIn=True)
            apps[user] = answer["appId"]
        # Each end finds the one conversation the two share, by the same id;
        # each message is sent and reaches the other's store through the
        # push channel, decrypted.
        for user, peer in ((dora, emil), (emil, dora)):
            self.assertAnswer(drivers[user].command(f"open {peer}"), "open", ok=True)
        to_emil = drivers[dora].command(f"send {emil} hello emil, how are you?")
        to_dora = drivers[emil].command(f"send {dora} fine, thanks")
        for answer, to, text in ((to_emil, emil, "hello emil, how are you?"), (to_dora, dora, "fine, thanks")):
            self.assertAnswer(answer, "send", to=to, ok=True, status=1, apiStatus=0)
            self.assertRegex(answer["vGroupId"], "^O[0-9a-f]{64}$")
            self.assertTrue(answer["msgId"], answer)
            self.assertEqual(self.received(drivers[to], to, answer["msgId"]), text,
                             "\n".join(drivers[to].stderr_lines[-40:]))
        self.assertEqual(to_emil["vGroupId"], to_dora["vGroupId"])
        # Nobody the server knows: one failed answer with its reason.
        answer = drivers[dora].command("send nobody@example.org hello")
        self.assertAnswer(answer, "send", ok=False, to="nobody@example.org")
        self.assertNotEqual(answer["status"], 1)
        self.assertTrue(answer["error"].strip(), answer)
        self.assertNotEqual(answer["vGroupId"], to_emil["vGroupId"])

        # The conversation holds the sent text as the store keeps it.
        listed = drivers[dora].command(f"list-messages {to_emil['vGroupId']}")
        self.assertAnswer(listed, "list-messages", ok=True)
        mine = [m for m in listed["messages"] if not m["received"]]
        self.assertEqual([(m["msgId"], m["body"]) for m in mine], [(to_emil["msgId"], "hello emil, how are you?")])
        self.assertEqual(mine[0]["vGroupId"], to_emil["vGroupId"])
        self.assertAnswer(drivers[dora].command("list-messages Onothing"), "list-messages", ok=False,
                          error="no such conversation")
        # What arrives is reported once; a wait that sees nothing new ends
        # at its time-out with no messages.
        waited = drivers[dora].command("wait-messages 1 0.5")
        self.assertAnswer(waited, "wait-messages")
        if waited["ok"]:
            self.assertEqual([(m["sender"], m["body"]) for m in waited["messages"]], [(emil, "fine, thanks")])
        again = drivers[dora].command("wait-messages 1 0.2")
        self.assertAnswer(again, "wait-messages", ok=False, timedOut=True, messages=[])
        for driver in drivers.values():
            answer, code = driver.quit()
            self.assertEqual(code, 0)
        # Signed out, a send is refused at once.
        carla = self.start("dora")
        self.assertAnswer(carla.command(f"send {emil} hello"), "send", ok=False, error="not signed in")
        carla.end_input()

    def channel_state(self):
        return json.loads(self.server.control("/_control/switchboard", {"op": "state"}))

    def wait_connected(self, *apps):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if set(apps) <= set(self.channel_state()["connected"]):
                return True
            time.sleep(0.05)
        return False

    def test_messages_cross_over_the_push_channel(self):
        fay, gus = "fay@example.org", "gus@example.org"
        PASSWORDS.update({fay: "fay's pass phrase", gus: "gus's pass phrase"})
        drivers = {fay: self.start("fay"), gus: self.start("gus")}
        apps = {}
        for user, driver in drivers.items():
            self.assertAnswer(driver.command(f"register {user} {PASSWORDS[user]}"), "register", ok=True)
            answer = driver.command(f"login {user} {PASSWORDS[user]}")
            self.assertAnswer(answer, "login", ok=True, signedIn=True, pushChannel=True)
            apps[user] = answer["appId"]
        self.assertTrue(self.wait_connected(*apps.values()), self.channel_state())

        # Each text goes up on the channel, waits in the other's mailbox and
        # reaches the other process at once: stored, opened, in the one
        # conversation both ends share.
        for sender, receiver, text in ((fay, gus, "hello gus, on the channel"), (gus, fay, "hello fay, got it")):
            sent = drivers[sender].command(f"send {receiver} {text}")
            self.assertAnswer(sent, "send", ok=True, status=1, apiStatus=0)
            uploads = [f for f in self.channel_state()["received"]
                       if f["kind"] == "send_message" and f["senderApp"] == apps[sender]]
            self.assertTrue(uploads and uploads[-1]["hashMatches"], uploads)
            mailbox = json.loads(self.server.control("/_control/mailbox", {"app": apps[receiver]}))
            stored = [m for m in mailbox["messages"] if m["msgID"] == sent["msgId"]]
            self.assertEqual(len(stored), 1, mailbox)
            got = drivers[receiver].command("wait-messages 1 30", timeout=60)
            self.assertAnswer(got, "wait-messages", ok=True, count=1)
            message = got["messages"][0]
            self.assertEqual((message["msgId"], message["body"], message["vGroupId"], message["received"]),
                             (sent["msgId"], text, sent["vGroupId"], True))
            self.assertEqual(message["serverMsn"], stored[0]["serverMsn"])

        # A new process of the receiver logs on with the number it stored:
        # the server drops what that covers, and nothing comes twice.
        answer, code = drivers[gus].quit()
        self.assertEqual(code, 0)
        again = self.start("gus")
        answer = again.command(f"login-cached {gus}")
        self.assertAnswer(answer, "login-cached", ok=True, signedIn=True, pushChannel=True)
        self.assertTrue(self.wait_connected(apps[gus]), self.channel_state())
        self.assertAnswer(again.command("wait-messages 1 1"), "wait-messages", ok=False, timedOut=True)
        mailbox = json.loads(self.server.control("/_control/mailbox", {"app": apps[gus]}))
        self.assertEqual(mailbox["messages"], [])
        for driver in (again, drivers[fay]):
            answer, code = driver.quit()
            self.assertEqual(code, 0)
        # The receiver's store holds each message once: the one received
        # (class 1) and the one it sent (class 2).
        rows = self.query(again, gus, "SELECT class, count(*) FROM Zemvo_Message GROUP BY class ORDER BY class;")
        self.assertEqual(rows.split(), ["1|1", "2|1"])
        self.assertNoSecretPrinted(again, *drivers.values())

    def test_copy_of_a_send_that_comes_before_its_answer_is_not_stored_as_received(self):
        ida, jon = "ida@example.org", "jon@example.org"
        PASSWORDS.update({ida: "ida's pass phrase", jon: "jon's pass phrase"})
        peer = self.start("jon")
        self.assertAnswer(peer.command(f"register {jon} {PASSWORDS[jon]}"), "register", ok=True)
        sender = self.start("ida", log_level="debug")
        self.assertAnswer(sender.command(f"register {ida} {PASSWORDS[ida]}"), "register", ok=True)
        # The channel's logon leaves the upload off, so the text is posted;
        # the post names the sending device among the user's own, and its
        # answer comes late: the server's copy for the sending device
        # reaches it on the channel before the send knows the server's id.
        self.server.control("/_control/switchboard", {"op": "logon", "messageUpload": False})
        answer = sender.command(f"login {ida} {PASSWORDS[ida]}")
        self.assertAnswer(answer, "login", ok=True, signedIn=True, pushChannel=True)
        self.assertTrue(self.wait_connected(answer["appId"]), self.channel_state())
        self.server.control("/_control/script", {"path": "/postMessage.php", "pass": True, "delayMs": 1500})
        sent = sender.command(f"send {jon} one row for this text")
        self.assertAnswer(sent, "send", ok=True, status=1, apiStatus=0)
        dropped = f"Duplicate message download dropped, SrvMsgID = {sent['msgId']}"
        deadline = time.monotonic() + 30
        while not any(dropped in line for line in sender.stderr_lines) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertTrue(any(dropped in line for line in sender.stderr_lines), "\n".join(sender.stderr_lines[-40:]))
        for driver in (sender, peer):
            answer, code = driver.quit()
            self.assertEqual(code, 0)
        # Its outbox row only (class 2): no received row with its id.
        rows = self.query(sender, ida, f"SELECT class FROM Zemvo_Message WHERE msgID = '{sent['msgId']}';")
        self.assertEqual(rows.split(), ["2"])

    def test_bad_lines_give_error_lines_and_the_driver_goes_on(self):
        driver = self.start("carla")
        cases = [
            ("frobnicate now", None, "unknown command"),
            ("login", "login", "usage: login <user> <password>"),
            ("login carla@example.org", "login", "usage: login <user> <password>"),
            ("login-cached", "login-cached", "usage: login-cached <user>"),
            ("logout now", "logout", "usage: logout"),
            ("register x", "register", "usage: register <user> <password>"),
            ("send only-a-recipient", "send", "usage: send <to> <text>"),
            ("add-device carla@example.org", "add-device", "usage: add-device <user> <password>"),
            ("validate", "validate", "usage: validate <user>"),
            ("open", "open", "usage: open <user>"),
            ("wait-messages", "wait-messages", "usage: wait-messages <count> [timeout seconds]"),
            ("wait-messages 0", "wait-messages", "usage: wait-messages <count> [timeout seconds]"),
            ("wait-messages two", "wait-messages", "usage: wait-messages <count> [timeout seconds]"),
            ("wait-messages 1 -5", "wait-messages", "usage: wait-messages <count> [timeout seconds]"),
            ("wait-messages 1 5 6", "wait-messages", "usage: wait-messages <count> [timeout seconds]"),
            ("list-messages", "list-messages", "usage: list-messages <conversation id | all>"),
            ("\u00e9\u00e8 \x01\x02", None, "unknown command"),
            # Refused whole, not cut at the NUL and sent as "abc".
            ("send ana@example.org abc\x00def", None, "line holds a NUL byte"),
            ("\x00quit", None, "line holds a NUL byte"),
        ]
        for line, command, error in cases:
            with self.subTest(line=line):
                answer = driver.command(line)
                self.assertEqual(answer.get("type"), "error", answer)
                self.assertEqual(answer.get("command"), command, answer)
                self.assertEqual(answer.get("error"), error, answer)
        # Still alive: a sign-in without a cache or account fails cleanly,
        # and a wrong password is the server's answer, not a crash.
        answer = driver.command("login-cached carla@example.org")
        self.assertAnswer(answer, "login-cached", ok=False, signedIn=False)
        self.assertTrue(answer["error"], answer)
        driver.send("   ")  # a blank line is skipped without an answer
        answer = driver.command("logout")
        self.assertAnswer(answer, "logout", ok=True, wasSignedIn=False)
        for line in ("wait-messages 1 0.1", "list-messages all", "validate ana@example.org", "open ana@example.org"):
            answer = driver.command(line)
            self.assertAnswer(answer, line.split()[0], ok=False, error="not signed in")
        answer, code = driver.end_input()
        self.assertAnswer(answer, "quit", ok=True, storeClosed=True)
        self.assertEqual(code, 0)


if __name__ == "__main__":
    run_tests(globals())
