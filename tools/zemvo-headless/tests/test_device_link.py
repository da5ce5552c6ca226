"""The device link between separate headless processes, against the test
server over TLS:

- Ana (signed in, one-to-one conversations with Ben and Cyd, messages both
  ways) approves the code a new installation of hers shows. The new
  installation receives her root keys and a device backup with the same
  contacts, conversations and messages her store holds, adds itself as her
  device, signs in from its own key cache and ends with the same
  conversations and messages in its store (compared with sqlcipher); the
  bytes the server relayed hold none of the texts; both reports are logged
  with the same counts.
- A wrong code is refused before anything is sent; the same code approved
  again reaches nobody; a backup changed in flight is refused by the new
  device, which neither adds itself nor stores anything.

    test_device_link.py --headless BIN --server BIN --store-query BIN
"""

import base64
import json
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import DriverError, DriverTestCase, run_tests  # noqa: E402

ANA, BEN, CYD = "ana@example.org", "ben@example.org", "cyd@example.org"
PASSWORD = "a long pass phrase"
TEXTS = ("the quarterly numbers are in", "lunch on thursday?", "see you at nine")
CONVOS = ("SELECT c.vGroupID, c.convoType, c.destructTime, c.bor, c.convoFlags, "
          "(SELECT count(*) FROM Zemvo_ConvoUser u WHERE u.convo = c._id) "
          "FROM Zemvo_Convo c ORDER BY c.vGroupID;")
MESSAGES = ("SELECT m.msgID, c.vGroupID, m.type, m.class, m.state, m.timestamp, m.usec "
            "FROM Zemvo_Message m JOIN Zemvo_Convo c ON c._id = m.convo ORDER BY m.msgID;")



def stored_state(row):
    """A MESSAGES row with a sent outbox's state as a restore stores it."""
    columns = row.split("|")
    if columns[3:5] == ["2", "4"]:
        columns[4] = "1"
    return "|".join(columns)


class DeviceLink(DriverTestCase):
    PREFIX = "zemvo-link-"
    maxDiff = None

    def signed_in(self, name, user, log_level=None):
        driver = self.start(name, log_level)
        self.command(driver, f"register {user} {PASSWORD}", ok=True)
        self.command(driver, f"login {user} {PASSWORD}", ok=True, signedIn=True)
        return driver

    def linked(self, driver, timeout=60):
        """The next deviceLinked event of the driver."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in driver.events:
                if line.get("event") == "deviceLinked":
                    driver.events.remove(line)
                    return line
            try:
                driver.events.append(driver._next_line(1))
            except DriverError as error:
                if "no answer" not in str(error):
                    raise
        self.fail("no deviceLinked event")

    def waiting(self, count=1, timeout=30):
        """Waits until the server has `count` new devices waiting."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            status = json.loads(self.server.control("/_control/deviceLink", {"op": "status"}))
            if len(status["waiting"]) >= count:
                return
            time.sleep(0.05)
        self.fail("the new device never waited on the server")

    def query(self, driver, sql, password=PASSWORD):
        """sql on the driver's store; keyed from its key cache when the
        password is empty."""
        return self.query_store(driver, password, sql)

    def test_new_device_gets_keys_and_history(self):
        ben = self.signed_in("ben", BEN)
        self.signed_in("cyd", CYD).quit()
        ana = self.signed_in("ana", ANA, log_level="debug")
        self.command(ana, f"send {BEN} {TEXTS[0]}", ok=True)
        self.command(ana, f"send {CYD} {TEXTS[1]}", ok=True)
        self.command(ben, f"send {ANA} {TEXTS[2]}", ok=True)
        self.command(ana, "wait-messages 1 30", ok=True)
        stored = int(self.query(ana, "SELECT count(*) FROM Zemvo_Message WHERE (class = 1 AND state = 1) "
                                     "OR (class = 2 AND state = 4);"))
        self.assertEqual(stored, 3)

        new = self.start("ana2", log_level="debug")
        code = self.command(new, f"link-new-device {ANA}", ok=True)["code"]
        self.waiting()
        wrong = code[:20] + ("0" if code[20] != "0" else "1") + code[21:]
        self.command(ana, f"approve-device {wrong}", ok=False, error="Invalid QR code.")

        approved = self.command(ana, f"approve-device {code}", ok=True, apiStatus=0)
        self.assertEqual(approved["conversations"], 2)
        self.assertEqual(approved["messages"], stored)
        event = self.linked(new)
        self.assertTrue(event["ok"], event)
        self.assertTrue(event["rootKeys"] and event["backup"] and event["added"], event)
        self.assertEqual(event["conversations"], 2)
        self.assertEqual(event["messages"], stored)
        self.assertGreaterEqual(event["contacts"], 2)
        # The new device signs in as a device of hers, from its own key
        # cache, and its store is filled from the backup.
        self.command(new, f"login-cached {ANA}", ok=True, signedIn=True, backupRestored=True)
        self.assertEqual(self.query(new, CONVOS, ""), self.query(ana, CONVOS))
        # Restored messages are stored (state 1), as a sent one is once
        # the server confirmed it (4).
        sent_as_stored = [stored_state(row) for row in self.query(ana, MESSAGES).splitlines()]
        self.assertEqual(self.query(new, MESSAGES, "").splitlines(), sent_as_stored)
        self.assertEqual(len(sent_as_stored), stored)
        restored = "\n".join(new.stderr_lines)
        self.assertIn("DEVICE RESTORE : restore completed", restored)
        self.assertIn(f"Total Messages         : {stored}", restored)
        report = [line for line in ana.stderr_lines if "DEVICE BACKUP : backup completed" in line]
        self.assertTrue(report, "no backup report in the log")
        log = "\n".join(ana.stderr_lines)
        self.assertIn(f"Total Messages         : {stored}", log)
        self.assertIn("1:1   Conversations    : 2", log)

        relayed = json.loads(self.server.control("/_control/deviceLink", {"op": "status"}))["relayed"]
        envelope = base64.b64decode(relayed[-1]["message"]) + base64.b64decode(relayed[-1]["device"])
        for text in (*TEXTS, BEN, CYD):
            self.assertNotIn(text.encode(), envelope)

        # The same code again: that device no longer waits.
        self.command(ana, f"approve-device {code}", ok=False, apiStatus=16)

        # A backup changed on the way is refused: the device does not add
        # itself and stores nothing.
        third = self.start("ana3")
        code = self.command(third, f"link-new-device {ANA}", ok=True)["code"]
        self.waiting()
        self.server.control("/_control/deviceLink", {"op": "tamper"})
        self.command(ana, f"approve-device {code}", ok=True)
        event = self.linked(third)
        self.assertFalse(event["ok"], event)
        self.assertFalse(event["backup"], event)
        self.assertNotIn("added", event)
        self.assertEqual(event["error"], "Could not decrypt device backup.")
        self.assertFalse((Path(third.data_location) / "zemvo_db.sqlite").exists())
        self.command(third, f"login-cached {ANA}", ok=False, signedIn=False)


if __name__ == "__main__":
    run_tests(globals())
