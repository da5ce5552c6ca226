"""The test server's registry across restarts, each time killed (SIGKILL,
no clean exit): a one-time key handed out, by a sender's validation over
TLS or by the control interface, never comes back after a restart; a torn
last record of the journal is left out (its key is still there to hand
out) and the journal goes on working after it.

    test_registry_journal.py --headless BIN --server BIN
"""

import json
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "zemvo-headless" / "tests"))
from zemvo_headless import DriverTestCase, TestServer, run_tests  # noqa: E402

ANA, BEN = "ana@example.org", "ben@example.org"
PASSWORD = "a long pass phrase"


class RegistryJournal(DriverTestCase):
    PREFIX = "zemvo-registry-journal-"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sender, recipient = cls.start_driver("ana"), cls.start_driver("ben")
        for driver, user in ((cls.sender, ANA), (recipient, BEN)):
            assert driver.command(f"register {user} {PASSWORD}").get("ok")
            assert driver.command(f"login {user} {PASSWORD}").get("ok")
        # A device uploads one-time keys every 20 texts it takes in.
        assert cls.sender.command(f"send-burst {BEN} 20 hello", 120).get("ok")
        assert recipient.command("wait-messages 20 60", 90).get("ok")

    def setUp(self):
        deadline = time.monotonic() + 60
        while len(self.ben_device()[2]) < 6:
            self.assertLess(time.monotonic(), deadline, "Ben's device never uploaded one-time keys")
            time.sleep(0.2)

    def registered(self):
        return json.loads((self.server.state_dir / "registered-accounts.json").read_text())

    def ben_device(self):
        """Ben's server ID hash, app id and one-time key ids as the full
        file holds them."""
        for user, account in self.registered().items():
            if account["name"] == BEN:
                (app, device), = account["apps"].items()
                return user, app, {k["id"] for k in device["keys"] if not k["fallback"]}, device
        raise AssertionError("Ben is not registered")

    def take(self, user, app, count):
        answer = json.loads(self.server.control("/_control/takeKeys", {"user": user, "app": app, "count": count}))
        return [int(k["eccid"]) for k in answer["keys"]]

    def kill_server(self):
        self.server.process.kill()
        self.server.process.wait()
        self.server.process.stdout.close()

    def start_server(self):
        self.server = type(self).server = TestServer.start(self.PATHS.server, self.root)

    def restart_killed(self):
        self.kill_server()
        self.start_server()

    def test_handed_out_keys_stay_gone_and_a_torn_record_is_left_out(self):
        user, app, before, _ = self.ben_device()
        # A validation hands out the oldest key, then the control interface
        # two more; each answer has left when the call returns.
        self.command(self.sender, f"validate {BEN}", ok=True)
        used = {min(before)} | set(self.take(user, app, 2))
        self.assertEqual(len(used), 3)
        self.restart_killed()
        _, _, after, _ = self.ben_device()
        self.assertEqual(after, before - used)
        self.assertEqual(len(before - after), 3)
        self.assertEqual(self.server.state_dir.joinpath("registered-accounts.journal").read_bytes(), b"")

        # A record cut short by the crash names the next key: it stays.
        _, _, left, device = self.ben_device()
        nxt = min(left)
        pub = next(k["pub"] for k in device["keys"] if k["id"] == nxt)
        whole = json.dumps({"used": {"user": user, "app": app, "id": nxt, "pub": pub}}, separators=(",", ":"))
        journal = self.server.state_dir / "registered-accounts.journal"
        for torn in (whole[:len(whole) // 2], whole):
            with self.subTest(torn=torn[-20:]):
                self.kill_server()
                journal.write_bytes(torn.encode())  # no newline: not whole
                self.start_server()
                _, _, now, _ = self.ben_device()
                self.assertEqual(now, left)
        # And the next keys taken after the torn record stay gone too.
        taken = self.take(user, app, 2)
        self.assertEqual(taken[0], nxt)
        self.restart_killed()
        _, _, last, _ = self.ben_device()
        self.assertEqual(last, left - set(taken))


if __name__ == "__main__":
    run_tests(globals(), store_query=False)
