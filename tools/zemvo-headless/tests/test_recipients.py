"""Encrypting for recipients and opening what arrives, each device a
separate headless process with its own data directory and SQLCipher store,
against the test server over TLS and its push channel:

- Ana (two devices) validates Ben (two devices) and sends him a text; each
  of Ben's devices and Ana's other device opens it with its own key pair
  and stores the same body; a device that was not a node (a device Ben
  adds afterwards, and Cyd) gets the packet from the server and cannot
  open it.
- Validation replies edited on the server (a tampered root signature, a
  missing ephemeral key, a changed signing key, a user nobody asked for, a
  device of another user): the device is refused or the reply pruned, and
  no such device becomes a node, neither of the validation nor of a send.
- A burst of texts queued as fast as the sender can: every one acknowledged, and each of
  Ben's devices stores every one exactly once.

    test_recipients.py --headless BIN --server BIN --store-query BIN
"""

import base64
import json
import os
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import Driver, TestServer, run_tests, store_query  # noqa: E402

ANA, BEN, CYD = "ana@example.org", "ben@example.org", "cyd@example.org"
PASSWORD = "a long pass phrase"
PATHS = None
WAIT_S = 30
LOG_LEVEL = os.environ.get("ZEMVO_TEST_DRIVER_LOG", "warning")


def flipped(text):
    data = bytearray(base64.b64decode(text))
    data[len(data) // 2] ^= 0x01
    return base64.b64encode(bytes(data)).decode()


class Recipients(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="zemvo-recipients-")
        cls.root = Path(cls.work.name)
        cls.server = TestServer.start(PATHS.server, cls.root)
        cls.drivers, cls.apps, cls.users = {}, {}, {}
        for name, user, how in (("ana1", ANA, "register"), ("ana2", ANA, "add-device"), ("ben1", BEN, "register"),
                                ("ben2", BEN, "add-device"), ("cyd1", CYD, "register")):
            cls.device(name, user, how)
        # Each device has its conversation with the other user open, as a
        # user does who expects to hear from a contact.
        for name, peer in (("ana1", BEN), ("ben1", ANA), ("ben2", ANA), ("ana2", BEN), ("cyd1", ANA)):
            answer = cls.drivers[name].command(f"open {peer}")
            assert answer.get("ok"), answer

    @classmethod
    def tearDownClass(cls):
        for driver in cls.drivers.values():
            driver.kill()
        cls.server.stop()
        cls.work.cleanup()

    @classmethod
    def device(cls, name, user, how):
        """A device in its own process and data directory, registered
        (a new user, or another device of one) and signed in."""
        driver = Driver.start(PATHS.headless, cls.root / name, cls.server, log_level=LOG_LEVEL)
        cls.drivers[name] = driver
        answer = driver.command(f"{how} {user} {PASSWORD}")
        assert answer.get("ok"), answer
        answer = driver.command(f"login {user} {PASSWORD}")
        assert answer.get("ok") and answer.get("signedIn"), answer
        cls.apps[name] = answer["appId"]
        cls.users[name] = user
        return driver

    def command(self, name, line, **expected):
        answer = self.drivers[name].command(line)
        self.assertEqual(answer.get("type"), "answer", answer)
        for key, value in expected.items():
            self.assertEqual(answer.get(key), value, f"{key} in {answer}")
        return answer

    def validate(self, name, user):
        """The validation's answer and the node app ids per user."""
        answer = self.command(name, f"validate {user}", ok=True)
        nodes = {}
        for entry in answer["entries"]:
            nodes.setdefault(entry["user"], set()).update(entry["nodes"])
        return answer, nodes

    def real_entry(self, server_id_hash):
        """The server's own answer for one user, without using up keys."""
        reply = json.loads(self.server.control("/_control/userInfo", {
            "targets": [{"uname": server_id_hash, "type": 0, "skey": 1}]}))
        self.assertEqual(len(reply), 1, reply)
        return reply[0]

    def script_reply(self, reply):
        self.server.control("/_control/script", {"path": "/getUserInfo.php", "sealed": reply})

    def query(self, name, sql):
        output, code = store_query(PATHS.store_query, self.drivers[name].data_location, PASSWORD, sql)
        self.assertEqual(code, 0, output)
        return output

    def stored_message(self, name, msg_id, timeout=WAIT_S):
        """(class, type, body) of the message row the device's store holds,
        once the commit worker wrote it; None when none came in time."""
        deadline = time.monotonic() + timeout
        while True:
            row = self.query(name, f"SELECT class, type, bodyText FROM Zemvo_Message "
                                   f"WHERE msgID = '{msg_id}' AND class = 1;")
            if row:
                cls, kind, body = row.split("|", 2)
                return int(cls), int(kind), body
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.2)

    def wait_connected(self, *names, timeout=60):
        """Until each device's push channel is connected to the server (a
        dropped channel comes back after its back-off)."""
        wanted = {self.apps[name] for name in names}
        deadline = time.monotonic() + timeout
        while True:
            state = json.loads(self.server.control("/_control/switchboard", {"op": "state"}))
            missing = wanted - set(state.get("connected", []))
            if not missing or time.monotonic() >= deadline:
                logs = {name: self.drivers[name].stderr_lines[-40:] for name in names if self.apps[name] in missing}
                self.assertEqual(missing, set(), f"push channels not connected: {json.dumps(logs, indent=1)}")
                return
            time.sleep(0.2)

    def server_view(self, name):
        """What the server holds for a device and who is connected (for a
        failing check's message)."""
        state = json.loads(self.server.control("/_control/switchboard", {"op": "state"}))
        for frame in state["received"]:
            frame.pop("body", None)
        mailbox = json.loads(self.server.control("/_control/mailbox", {"app": self.apps[name]}))
        for message in mailbox.get("messages", []):
            message.pop("packet", None)
        return json.dumps({"mailbox": mailbox, "connected": state.get("connected"), "devices": state.get("devices"),
                           "received": state["received"][-4:]})

    def uploads(self):
        state = json.loads(self.server.control("/_control/switchboard", {"op": "state"}))
        return [frame for frame in state["received"] if "recipients" in frame]

    # ---- the validation reply table ----

    def test_a_edited_replies_make_no_refused_device_a_node(self):
        answer, nodes = self.validate("ana1", BEN)
        self.assertEqual(nodes, {BEN: {self.apps["ben1"], self.apps["ben2"]}})
        ben = answer["entries"][0]
        self.assertEqual(set(ben["validated"]), nodes[BEN])
        self.assertTrue(answer["users"][0]["hasSigningKey"])
        self.assertEqual({(d["appId"], d["state"], d["verified"]) for d in answer["users"][0]["devices"]},
                         {(self.apps["ben1"], 1, 1), (self.apps["ben2"], 1, 1)})
        cyd_answer, cyd_nodes = self.validate("ana1", CYD)
        self.assertEqual(cyd_nodes, {CYD: {self.apps["cyd1"]}})
        ben_hash, cyd_hash = ben["serverIdHash"], cyd_answer["entries"][0]["serverIdHash"]

        ben1, ben2, cyd1 = self.apps["ben1"], self.apps["ben2"], self.apps["cyd1"]
        cyd_entry = self.real_entry(cyd_hash)

        def tampered_usig(entry, device, reply):
            device["usig"] = flipped(device["usig"])

        def missing_ecc(entry, device, reply):
            del device["ecc"]

        def changed_skey(entry, device, reply):
            entry["skey"] = cyd_entry["skey"]

        def unrequested_user(entry, device, reply):
            reply.append(cyd_entry)

        def device_of_another_user(entry, device, reply):
            device.clear()
            device.update(cyd_entry["devices"][0])

        # (edit of Ben's real entry, Ben's nodes, Ben's verified devices)
        cases = [
            ("tampered usig", tampered_usig, {ben2}, {ben2}),
            ("missing ecc", missing_ecc, {ben2}, {ben1, ben2}),
            ("changed skey", changed_skey, set(), set()),
            ("unrequested user name", unrequested_user, set(), set()),
            ("device of another user", device_of_another_user, {ben2}, {ben2}),
        ]
        for label, edit, want_nodes, want_validated in cases:
            with self.subTest(label):
                entry = self.real_entry(ben_hash)
                devices = sorted(entry["devices"], key=lambda d: d["appid"] != ben1)
                self.assertEqual(devices[0]["appid"], ben1)
                reply = []
                edit(entry, devices[0], reply)
                entry["devices"] = devices
                reply.insert(0, entry)
                self.script_reply(reply)
                answer, nodes = self.validate("ana1", BEN)
                self.assertEqual(answer["apiStatus"], 0, answer)
                self.assertEqual(nodes.get(BEN, set()), want_nodes, answer)
                # Nothing in the reply became a node of anyone else.
                self.assertEqual({u for u, n in nodes.items() if n and u != BEN}, set(), answer)
                validated = {d for e in answer["entries"] if e["user"] == BEN for d in e["validated"]}
                self.assertEqual(validated, want_validated, answer)
                stored = answer["users"][0]
                self.assertTrue(stored["hasSigningKey"])
                self.assertEqual({d["appId"] for d in stored["devices"]}, {ben1, ben2}, answer)

        # The other user's device was never bound to Ben: Cyd's own
        # validation still makes it hers.
        _, nodes = self.validate("ana1", CYD)
        self.assertEqual(nodes, {CYD: {cyd1}})

        # A send trusts the same edited answer: the device refused there
        # is not encrypted for, and the server is not asked to deliver to it.
        entry = self.real_entry(ben_hash)
        for device in entry["devices"]:
            if device["appid"] == ben1:
                device["usig"] = flipped(device["usig"])
        self.script_reply([entry])
        sent = self.command("ana1", f"send {BEN} only for the devices that verify", ok=True)
        self.assertEqual(set(sent["recipientDevices"]), {ben2}, sent)
        frames = self.uploads()
        self.assertTrue(frames, "no upload reached the channel")
        self.assertNotIn(ben1, frames[-1]["recipients"])
        self.assertIn(ben2, frames[-1]["recipients"])

    # ---- one message, opened on each node and nowhere else ----

    def test_b_a_message_opens_on_each_node_and_nowhere_else(self):
        _, nodes = self.validate("ana1", BEN)
        self.assertEqual(nodes, {BEN: {self.apps["ben1"], self.apps["ben2"]}})
        self.wait_connected("ana1", "ben1", "ben2", "ana2", "cyd1")
        text = "the quarterly numbers are in"
        sent = self.command("ana1", f"send {BEN} {text}", ok=True, status=1, apiStatus=0)
        self.assertEqual(set(sent["recipientDevices"]), {self.apps["ben1"], self.apps["ben2"]}, sent)
        self.assertIn(self.apps["ana2"], sent["ownDevices"])
        self.assertNotIn(self.apps["cyd1"], sent["recipientDevices"] + sent["ownDevices"])
        msg_id = sent["msgId"]
        self.assertTrue(msg_id, sent)

        # Each node unlocks it with its own key pair, checks its targets and
        # stores the same body as a received message.
        for name in ("ben1", "ben2", "ana2"):
            with self.subTest(device=name):
                self.assertEqual(self.stored_message(name, msg_id), (1, 1000, text),
                                 "\n".join(self.drivers[name].stderr_lines[-60:]) + "\n"
                                 + self.server_view(name))
                # Ben's devices show it in the conversation, from Ana.
                if name != "ana2":
                    listed = self.command(name, f"list-messages {sent['vGroupId']}", ok=True)
                    shown = [(m["sender"], m["body"]) for m in listed["messages"] if m["msgId"] == msg_id]
                    self.assertEqual(shown, [(ANA, text)], listed)
                # The key pair it used is marked used in the store.
                self.assertGreaterEqual(int(self.query(name, "SELECT highE FROM Zemvo_Account;")), 1)

        # The server delivers to nobody else. Given the very packet, a
        # device Ben added afterwards and Cyd cannot open it.
        upload = [f for f in self.uploads() if f.get("vgroupId") == sent["vGroupId"] and "body" in f][-1]
        self.assertEqual(set(upload["recipients"]), {self.apps["ben1"], self.apps["ben2"]})
        self.device("ben3", BEN, "add-device")
        self.command("ben3", f"open {ANA}", ok=True)
        self.wait_connected("ben3", "cyd1")
        # (device, what its store keeps of it, the decoder's refusal in its log)
        cases = [
            # No key of this device in the packet: a decryption-error
            # placeholder, never the text.
            ("ben3", (1, -1000, "Unable to read message."), "UNLOCK FAIL: Invalid key id found: 0"),
            # Not Ana's conversation with Cyd either: refused and dropped.
            ("cyd1", None, "MESSAGE ERROR: Unlock Payload - group users contain invalid users for convo."),
        ]
        for name, kept, refusal in cases:
            with self.subTest(device=name):
                self.server.control("/_control/switchboard", {
                    "op": "store", "app": self.apps[name], "messageId": msg_id, "messageType": 1000,
                    "fromUser": upload["senderUser"], "fromApp": upload["senderApp"],
                    "vgroupId": upload["vgroupId"], "body": upload["body"], "timestamp": int(time.time())})
                log = self.drivers[name].stderr_lines
                deadline = time.monotonic() + WAIT_S
                while not any(refusal in line for line in log) and time.monotonic() < deadline:
                    time.sleep(0.2)
                self.assertTrue(any(refusal in line for line in log), "\n".join(log[-60:]))
                stored = self.stored_message(name, msg_id, timeout=1)
                if kept is None:
                    self.assertTrue(stored is None or stored[2] != text, stored)
                else:
                    self.assertEqual(stored, kept)
                self.assertNotIn(text, self.query(name, "SELECT bodyText FROM Zemvo_Message;"))

    def test_c_a_burst_arrives_whole_and_once(self):
        self.wait_connected("ana1", "ben1", "ben2")
        count = 40
        burst = self.command("ana1", f"send-burst {BEN} {count} burst of the day", ok=True, queued=count,
                             acknowledged=count, failed=0)
        self.assertGreater(burst["seconds"], 0, burst)
        expected = [f"burst of the day {i}" for i in range(1, count + 1)]
        # A send is reported acknowledged only once its row is stored sent:
        # read from outside right after the answer, every one already is.
        sent = self.query("ana1", "SELECT bodyText FROM Zemvo_Message WHERE state = 4 "
                                  "AND bodyText LIKE 'burst of the day %';").splitlines()
        self.assertEqual(sorted(sent), sorted(expected))
        for name in ("ben1", "ben2"):
            with self.subTest(device=name):
                deadline = time.monotonic() + WAIT_S
                while True:
                    rows = self.query(name, "SELECT bodyText FROM Zemvo_Message WHERE class = 1 "
                                            "AND bodyText LIKE 'burst of the day %';").splitlines()
                    if len(rows) >= count or time.monotonic() >= deadline:
                        break
                    time.sleep(0.2)
                self.assertEqual(sorted(rows), sorted(expected))


if __name__ == "__main__":
    run_tests(globals())