"""The conversation backup between separate headless processes, against the
test server over TLS, each installation with its own SQLCipher store:

- Ana has one-to-one conversations with Ben and Cyd. Her backup reaches the
  server, which keeps bytes it cannot read: neither the user IDs of her
  contacts nor her conversation ids appear in them.
- Her installation is then wiped (a reset); a new installation of her
  account signs in and restores: it ends with the same conversations, the
  same members and settings (compared with sqlcipher on both stores).
- A restore on an installation that holds the conversations already keeps
  them as they are (no second row).
- A server that hands out one kind of backup as the other, or an older
  backup after a newer one was restored, is refused with a clear error and
  nothing restored; the newest restored is kept in the store, so it holds
  after a restart too.

    test_backup.py --headless BIN --server BIN --store-query BIN
"""

import base64
import hashlib
import json
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import DriverTestCase, run_tests  # noqa: E402

ANA, BEN, CYD = "ana@example.org", "ben@example.org", "cyd@example.org"
DEE, EVE = "dee@example.org", "eve@example.org"
PASSWORD = "a long pass phrase"
CONVOS = ("SELECT c.vGroupID, c.convoType, c.destructTime, c.bor, c.convoFlags, "
          "(SELECT count(*) FROM Zemvo_ConvoUser u WHERE u.convo = c._id) "
          "FROM Zemvo_Convo c ORDER BY c.vGroupID;")


def server_id_hash(user):
    """The server ID hash of a user ID: SHA-256 of the lower-cased name
    repeated 11759 times in one computation."""
    return hashlib.sha256(user.lower().encode() * 11759).hexdigest()


class Backup(DriverTestCase):
    PREFIX = "zemvo-backup-"

    def signed_in(self, name, user, how):
        driver = self.start(name)
        self.command(driver, f"{how} {user} {PASSWORD}", ok=True)
        self.command(driver, f"login {user} {PASSWORD}", ok=True, signedIn=True)
        return driver

    def query(self, driver, sql):
        return self.query_store(driver, PASSWORD, sql)

    def stored(self, kind, user):
        return json.loads(self.server.control(f"/_control/{kind}", {"user": server_id_hash(user)}))["blob"]

    def hand_out(self, kind, user, blob):
        self.server.control(f"/_control/{kind}", {"user": server_id_hash(user), "blob": blob})

    def refused(self, driver, step, why):
        answer = self.command(driver, "restore", ok=False, step=step)
        self.assertIn(why, answer["error"], answer)
        return answer

    def backup(self, driver):
        """A backup; one asked for while a sync holds the conversation
        backup is asked for again once the sync's next answer came."""
        for _ in range(50):
            answer = driver.command("backup")
            if answer.get("ok") or answer.get("error") != "Backup Held During Sync.":
                break
        self.assertAnswer(answer, None, driver, ok=True)
        return answer

    def test_a_swapped_or_older_backup_is_refused(self):
        driver = self.signed_in("dee", DEE, "register")
        driver.quit()
        eve = self.signed_in("eve", EVE, "register")
        self.command(eve, f"send {DEE} hello", ok=True)
        self.backup(eve)
        older = self.stored("convoBackup", EVE)
        self.backup(eve)
        newer, contacts = self.stored("convoBackup", EVE), self.stored("contactBackup", EVE)
        self.assertNotEqual(older, newer)
        self.command(eve, "restore", ok=True, conversations=1)

        cases = (
            ("an older conversation backup", "convoBackup", older, "conversations", "older than the one restored"),
            ("contacts as conversations", "convoBackup", contacts, "conversations", "of another kind"),
            ("conversations as contacts", "contactBackup", newer, "contacts", "of another kind"),
        )
        for name, kind, blob, step, why in cases:
            with self.subTest(name):
                self.hand_out(kind, EVE, blob)
                self.refused(eve, step, why)
                self.hand_out("convoBackup", EVE, newer)
                self.hand_out("contactBackup", EVE, contacts)
        before = self.query(eve, CONVOS)
        # The newest one again is no replay.
        self.command(eve, "restore", ok=True, conversations=1)
        self.assertEqual(eve.quit()[1], 0)

        # The newest restored is the store's: a restart still refuses.
        eve = self.start("eve")
        self.command(eve, f"login {EVE} {PASSWORD}", ok=True, signedIn=True)
        self.hand_out("convoBackup", EVE, older)
        self.refused(eve, "conversations", "older than the one restored")
        self.assertEqual(self.query(eve, CONVOS), before)
        self.assertEqual(eve.quit()[1], 0)

    def test_backup_survives_a_reset(self):
        for name, user in (("ben", BEN), ("cyd", CYD)):
            driver = self.signed_in(name, user, "register")
            driver.quit()
        ana = self.signed_in("ana", ANA, "register")
        ids = [self.command(ana, f"send {to} hello {to}", ok=True)["vGroupId"] for to in (BEN, CYD)]
        before = self.query(ana, CONVOS)
        self.assertEqual(len(before.splitlines()), 2, before)

        answer = self.command(ana, "backup", ok=True)
        self.assertEqual(answer["conversations"], 2)
        stored = json.loads(self.server.control("/_control/convoBackup", {"user": server_id_hash(ANA)}))
        self.assertTrue(stored["found"], stored)
        self.assertEqual(stored["version"], answer["version"])
        blob = base64.b64decode(stored["blob"])
        self.assertEqual(hashlib.sha256(blob).hexdigest(), answer["hash"])
        for plain in (BEN, CYD, *ids, "Windows"):
            self.assertNotIn(plain.encode(), blob, plain)
        for plain in (BEN, CYD):
            self.assertNotIn(server_id_hash(plain).encode(), blob, plain)

        # A restore where the conversations are stored keeps them whole.
        self.command(ana, "restore", ok=True, conversations=2)
        self.assertEqual(self.query(ana, CONVOS), before)
        self.assertEqual(ana.quit()[1], 0)

        # The reset: the installation is gone, the account is not.
        shutil.rmtree(self.root / "ana")
        again = self.signed_in("ana", ANA, "add-device")
        self.assertEqual(self.query(again, "SELECT count(*) FROM Zemvo_Convo;"), "0")
        self.command(again, "restore", ok=True, conversations=2)
        self.assertEqual(self.query(again, CONVOS), before)
        self.assertEqual(again.quit()[1], 0)


if __name__ == "__main__":
    run_tests(globals())
