"""A receiver that quits, or is killed, and starts again keeps its history:
each client is a separate headless process with its own SQLCipher store,
against the test server over TLS and its push channel.

- Ben receives texts from Ana and quits; Ana sends 200 more. A new process
  of Ben lists all of them in the one conversation, in order, once each;
  the next process lists the same and receives nothing new.
- Ben is killed (SIGKILL) while a backlog of 300 comes in; after a restart
  every one of them is stored once, in its conversation.
- Every store Ben leaves holds no message row without its conversation and
  no second conversation, user or message row for one id, and no process
  after the first fails to open a stored user row.

    test_restart.py --headless BIN --server BIN --store-query BIN
"""

import json
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import DriverTestCase, run_tests  # noqa: E402

ANA, BEN, CYD = "ana@example.org", "ben@example.org", "cyd@example.org"
PASSWORD = "a long pass phrase"
PATHS = None
# What the store logs when a stored user row does not open.
USER_OPEN_FAILURES = ("error decoding userID", "error decoding user properties")


class Restart(DriverTestCase):
    PREFIX = "zemvo-restart-"

    def signed_in(self, name, user, how=None):
        """A driver of `name`'s data directory, signed in (registered first
        when `how` says so) with its push channel up."""
        driver = self.start(name)
        if how:
            self.command(driver, f"{how} {user} {PASSWORD}", ok=True)
            answer = self.command(driver, f"login {user} {PASSWORD}", ok=True, signedIn=True, pushChannel=True,
                                  storeLoaded=True)
        else:
            answer = self.command(driver, f"login-cached {user}", ok=True, signedIn=True, pushChannel=True,
                                  storeLoaded=True)
        driver.app = answer["appId"]
        return driver

    def quit(self, driver):
        answer, code = driver.quit()
        self.assertEqual(code, 0, answer)

    def query(self, driver, sql):
        return self.query_store(driver, PASSWORD, sql)

    def mailbox(self, app):
        return json.loads(self.server.control("/_control/mailbox", {"app": app}))["messages"]

    def send_texts(self, sender, to, texts):
        for text in texts:
            answer = self.command(sender, f"send {to} {text}", ok=True)
        return answer["vGroupId"]

    def received_in(self, driver, vgroup):
        listed = self.command(driver, f"list-messages {vgroup}", ok=True)
        return [m for m in listed["messages"] if m["received"]]

    def assertHistory(self, driver, vgroup, texts):
        """The conversation lists exactly these texts from Ana, in order,
        each once; nothing received lies outside it."""
        received = self.received_in(driver, vgroup)
        self.assertEqual([m["body"] for m in received], texts)
        self.assertEqual(len({m["msgId"] for m in received}), len(texts))
        self.assertEqual({m["sender"] for m in received}, {ANA})
        everywhere = self.command(driver, "list-messages all", ok=True)["messages"]
        self.assertEqual(len([m for m in everywhere if m["received"]]), len(texts))

    def assertStoreSound(self, driver, vgroup, received):
        """Every message row is in its conversation, and no id has a second
        row: conversations, users and messages."""
        self.assertEqual(self.query(driver, "SELECT count(*) FROM Zemvo_Message WHERE convo IS NULL;"), "0")
        self.assertEqual(self.query(driver, "SELECT count(*) FROM Zemvo_Message m WHERE NOT EXISTS "
                                            "(SELECT 1 FROM Zemvo_Convo c WHERE c._id = m.convo);"), "0")
        for table, column in (("Zemvo_Convo", "vGroupID"), ("Zemvo_User", "userIDHash"),
                              ("Zemvo_Message", "msgID")):
            self.assertEqual(self.query(driver, f"SELECT {column}, count(*) FROM {table} GROUP BY {column} "
                                                f"HAVING count(*) > 1;"), "", table)
        self.assertEqual(self.query(driver, "SELECT count(*) FROM Zemvo_Convo;"), "1")
        self.assertEqual(self.query(driver, "SELECT count(*) FROM Zemvo_User;"), "3")  # Ben, Ana, Cyd
        self.assertEqual(self.query(driver, f"SELECT count(*) FROM Zemvo_Message m JOIN Zemvo_Convo c "
                                            f"ON c._id = m.convo WHERE c.vGroupID = '{vgroup}' AND m.class = 1;"),
                         str(received))

    def assertUsersOpened(self, driver):
        failures = [line for line in driver.stderr_lines if any(text in line for text in USER_OPEN_FAILURES)]
        self.assertEqual(failures, [], "a stored user row did not open")
        self.assertEqual([line for line in driver.stderr_lines if "UNIQUE constraint failed" in line], [])

    def wait_listed(self, driver, vgroup, count, timeout=120):
        """Until the conversation holds `count` received messages."""
        deadline = time.monotonic() + timeout
        while len(self.received_in(driver, vgroup)) < count and time.monotonic() < deadline:
            time.sleep(0.5)

    def wait_received(self, driver, count, timeout=120):
        got = self.command(driver, f"wait-messages {count} {timeout}", timeout=timeout + 30)
        self.assertTrue(got["ok"], f"{got['count']} of {count}\n" + "\n".join(driver.stderr_lines[-40:]))
        return got["messages"]

    def assertValidatedUserOpens(self, driver):
        """Cyd's row, made by a validation in an earlier process, is the one
        a validation finds now, with its user ID."""
        answer = self.command(driver, f"validate {CYD}", ok=True)
        self.assertEqual([u["user"] for u in answer["users"]], [CYD], answer)

    def test_history_survives_quit_and_kill(self):
        cyd = self.signed_in("cyd", CYD, "register")
        self.quit(cyd)
        ana = self.signed_in("ana", ANA, "register")
        ben = self.signed_in("ben", BEN, "register")
        # Ben's store gets a user row from a validation (Cyd) and one from
        # the push channel's sender hash (Ana, when her first text comes).
        self.assertValidatedUserOpens(ben)
        first = [f"hello ben {i}" for i in range(5)]
        vgroup = self.send_texts(ana, BEN, first)
        self.assertEqual([m["body"] for m in self.wait_received(ben, 5)], first)
        self.quit(ben)

        # 200 more wait in Ben's mailbox while no process of his runs.
        backlog = [f"while you were away {i:03d}" for i in range(200)]
        self.send_texts(ana, BEN, backlog)
        ben = self.signed_in("ben", BEN)
        self.assertEqual([m["body"] for m in self.wait_received(ben, 200)], backlog)
        self.assertHistory(ben, vgroup, first + backlog)
        self.assertValidatedUserOpens(ben)
        self.quit(ben)
        self.assertStoreSound(ben, vgroup, 205)
        self.assertUsersOpened(ben)

        # Again: the same history, nothing new, nothing left on the server.
        ben = self.signed_in("ben", BEN)
        self.assertHistory(ben, vgroup, first + backlog)
        self.command(ben, "wait-messages 1 2", ok=False, timedOut=True)
        self.assertEqual(self.mailbox(ben.app), [])
        self.quit(ben)
        self.assertStoreSound(ben, vgroup, 205)
        self.assertUsersOpened(ben)

        # Killed part-way through a backlog of 300: a restart stores every
        # one of them once, in the conversation.
        late = [f"a long backlog {i:03d}" for i in range(300)]
        self.send_texts(ana, BEN, late)
        ben = self.signed_in("ben", BEN)
        time.sleep(0.8)  # the backlog is being opened: some of it, not all
        ben.process.kill()
        ben.process.wait(30)
        ben = self.signed_in("ben", BEN)
        self.wait_listed(ben, vgroup, 505)
        self.assertHistory(ben, vgroup, first + backlog + late)
        self.quit(ben)
        self.assertStoreSound(ben, vgroup, 505)
        self.assertUsersOpened(ben)
        self.quit(ana)


if __name__ == "__main__":
    run_tests(globals())
