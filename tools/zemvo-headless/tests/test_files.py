"""Files between headless clients in separate processes, through the test
server and a real object store (s3rver, every request's signature
checked): Ana sends Ben a 5 MiB file and a photo. What the store holds is
ciphertext (no 16-byte run of either plain file in it) whose SHA-512 is the
hash the message carries; Ben downloads both byte-equal. With a server
that keeps the files itself (its file proxy, file API version 2), a file
of several parts goes the same way through the proxy, which refuses a
caller without a signed-in session.

    test_files.py --headless BIN --server BIN --store-query BIN
"""

import base64
import hashlib
import io
import random
import ssl
import sys
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import BASIC_CREDENTIAL, DriverTestCase, ObjectStore, run_tests  # noqa: E402

ANA, BEN = "ana@example.org", "ben@example.org"
PASSWORD = "a long pass phrase"
PATHS = None
TRANSFER_TIMEOUT = 300


def report_bytes(size):
    """Readable, repetitive text: a cipher that leaked it would show."""
    lines, n, total = [], 0, 0
    while total < size:
        lines.append(f"line {n} of the quarterly report, nothing random here.\n".encode())
        total += len(lines[-1])
        n += 1
    return b"".join(lines)[:size]


def photo_bytes():
    from PIL import Image
    rng = random.Random(7)
    image = Image.new("RGB", (640, 480))
    image.putdata([(x % 256, y % 256, rng.randrange(256)) for y in range(480) for x in range(640)])
    out = io.BytesIO()
    image.save(out, "JPEG", quality=90)
    return out.getvalue()


def shares_a_run(plain, cipher):
    """Whether some 16-byte run of `plain` occurs in `cipher` (every common
    run of 31 bytes holds an aligned 16-byte window of the plain text)."""
    windows = {plain[i:i + 16] for i in range(0, len(plain) - 15, 16)}
    return any(cipher[i:i + 16] in windows for i in range(len(cipher) - 15))


def wait_file_messages(driver, count):
    deadline = time.monotonic() + 60
    found = []
    while len(found) < count and time.monotonic() < deadline:
        answer = driver.command("wait-messages 1 5", timeout=30)
        found += [m for m in answer.get("messages", []) if m.get("files")]
    return found


class Files(DriverTestCase):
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

    def test_file_and_photo_reach_the_peer_encrypted_and_whole(self):
        ana, ben = self.start("ana"), self.start("ben")
        for driver, user in ((ana, ANA), (ben, BEN)):
            self.command(driver, f"register {user} {PASSWORD}", ok=True)
            self.command(driver, f"login {user} {PASSWORD}", ok=True, signedIn=True)
        sources = {"report.txt": report_bytes(5 * 1024 * 1024), "photo.jpg": photo_bytes()}
        sent = {}
        for name, data in sources.items():
            path = self.root / name
            path.write_bytes(data)
            answer = self.command(ana, f"send-file {BEN} {path}", timeout=TRANSFER_TIMEOUT, ok=True)
            sent[name] = answer["file"]
            stored = self.store.object_path(answer["file"]["guid"]).read_bytes()
            self.assertEqual(hashlib.sha512(stored).hexdigest(), answer["file"]["hash"])
            self.assertGreater(len(stored), len(data))
            self.assertFalse(shares_a_run(data, stored), f"{name}: plain text on the store")

        received = wait_file_messages(ben, 2)
        self.assertEqual(sorted(m["files"][0]["name"] for m in received), sorted(sources))
        for message in received:
            file = message["files"][0]
            self.assertEqual(file["hash"], sent[file["name"]]["hash"])
            self.assertEqual(file["size"], len(sources[file["name"]]))
            target = self.root / f"ben-{file['name']}"
            answer = self.command(ben, f"download-file {message['msgId']} {target}", timeout=TRANSFER_TIMEOUT,
                                  ok=True)
            self.assertEqual(target.read_bytes(), sources[file["name"]])
            self.assertEqual(answer["sha512"], hashlib.sha512(sources[file["name"]]).hexdigest())
            self.assertEqual(target.stat().st_mode & 0o777, 0o600)
        for driver in (ana, ben):
            self.assertEqual(driver.quit()[1], 0)


class FilesThroughTheFileProxy(DriverTestCase):
    SERVER_ARGS = ("--file-proxy",)

    def proxy_status(self, path, headers):
        context = ssl.create_default_context(cafile=self.server.ca_file)
        request = urllib.request.Request(self.server.address + path, headers=headers)
        try:
            with urllib.request.urlopen(request, context=context, timeout=30) as reply:
                return reply.status
        except urllib.error.HTTPError as error:
            return error.code

    def test_a_file_of_several_parts_goes_through_the_proxy(self):
        ana, ben = self.start("ana"), self.start("ben")
        for driver, user in ((ana, ANA), (ben, BEN)):
            self.command(driver, f"register {user} {PASSWORD}", ok=True)
            self.command(driver, f"login {user} {PASSWORD}", ok=True, signedIn=True)
        data = report_bytes(19 * 1024 * 1024 + 4321)  # three parts of the multipart upload
        source = self.root / "minutes.txt"
        source.write_bytes(data)
        sent = self.command(ana, f"send-file {BEN} {source}", timeout=TRANSFER_TIMEOUT, ok=True)["file"]
        kept = (self.server.state_dir / "fileproxy" / sent["guid"]).read_bytes()
        self.assertEqual(hashlib.sha512(kept).hexdigest(), sent["hash"])
        self.assertFalse(shares_a_run(data, kept), "plain text on the proxy")

        [message] = wait_file_messages(ben, 1)
        target = self.root / "ben-minutes.txt"
        self.command(ben, f"download-file {message['msgId']} {target}", timeout=TRANSFER_TIMEOUT, ok=True)
        self.assertEqual(target.read_bytes(), data)

        # The deployment's credential alone, or a made-up session, opens nothing.
        basic = {"User-Agent": "Zemvo Desktop",
                 "Authorization": "Basic " + base64.b64encode(BASIC_CREDENTIAL.encode()).decode()}
        forged = dict(basic, **{"zemvo-user": "someone", "zemvo-appid": "app", "zemvo-auth-token": "guess"})
        for headers in (basic, forged):
            self.assertEqual(self.proxy_status(f"/fileproxy/download/{sent['guid']}", headers), 401)
        for driver in (ana, ben):
            self.assertEqual(driver.quit()[1], 0)


if __name__ == "__main__":
    run_tests(globals())
