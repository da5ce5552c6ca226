"""A file dropped on the program's window reaches a peer in another
process. Ana's process is the headless driver with the front controller on
top (zemvo-composer-probe): she drops a report on her conversation with
Ben. The window hears the upload's progress, then shows the file's row,
sent, with its name, size, type and the type's colour. What the object
store (s3rver, signatures checked) holds is ciphertext under the hash Ben's
message carries, and Ben's headless driver downloads the file byte-equal.

    PYTHONPATH=tools/zemvo-headless/tests test_files_to_peer.py --headless BIN --probe BIN --server BIN
"""

import hashlib
import tempfile
import time

from zemvo_headless import ObjectStore, PeerTestCase, run_tests

PATHS = None
ANA, BEN = "ana@example.org", "ben@example.org"
WAIT_S = 120


class FilesToPeer(PeerTestCase):
    PREFIX = "zemvo-files-"

    @classmethod
    def setUpClass(cls):
        cls.store_work = tempfile.TemporaryDirectory(prefix="zemvo-object-store-")
        cls.store = ObjectStore.start(cls.store_work.name)
        cls.SERVER_ARGS = cls.store.server_args()
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.store.stop()
        cls.store_work.cleanup()

    def test_dropped_file_reaches_the_peer_whole(self):
        ben, _ = self.signed_in(PATHS.headless, "ben", BEN)
        ana, _ = self.signed_in(PATHS.probe, "ana", ANA)
        vgroup = self.ok(ana, f"open {BEN}")["vGroupId"]
        data = b"".join(f"row {n}: quarterly figures, not random at all\n".encode() for n in range(60000))
        path = self.root / "figures.pdf"
        path.write_bytes(data)

        answer = self.ok(ana, f"drop-file {vgroup} {path}", timeout=WAIT_S + 30)
        rows = [r for r in answer["rows"] if r["fileName"] == "figures.pdf"]
        self.assertEqual(len(rows), 1, answer["rows"])
        row = rows[0]
        self.assertTrue(row["sent"] and not row["inbox"], row)
        self.assertEqual(row["fileType"], "PDF document")
        self.assertEqual(row["fileTypeColor"].lower(), "#d93831")
        self.assertTrue(row["fileSize"], row)
        uploads = [t for t in answer["transfers"] if t["status"] == "uploading"]
        self.assertTrue(uploads, answer["transfers"])
        self.assertEqual(uploads[-1]["name"], "figures.pdf")
        guid = row["cloudFileName"]
        stored = self.store.object_path(guid).read_bytes()
        self.assertNotIn(data[1000:1016], stored)

        deadline = time.monotonic() + WAIT_S
        message = None
        while message is None:
            for m in ben.command(f"list-messages {vgroup}").get("messages", []):
                if m.get("files"):
                    message = m
            self.assertLess(time.monotonic(), deadline, "no file message reached Ben")
            time.sleep(0.3)
        self.assertEqual(message["files"][0]["hash"], hashlib.sha512(stored).hexdigest())
        target = self.root / "ben-figures.pdf"
        self.ok(ben, f"download-file {message['msgId']} {target}", timeout=WAIT_S)
        self.assertEqual(target.read_bytes(), data)
        self.quit_all(ana, ben)


if __name__ == "__main__":
    run_tests(globals(), more_programs=("--probe",), store_query=False)
