"""A group's saved items between headless clients in separate processes,
through the test server and a real object store (s3rver): each side uses
the window's own saved-items model.

Ana saves a file and a link of the group; Ben's list (downloaded, as he has
no copy yet) shows both. A second save of the same file is refused with the
user's message. Ben renames the file; Ana, whose copy is now out of date,
removes the link: her change is made on the list she downloads first, so
Ben's rename survives it. The stored lists are ciphertext. A list whose
bytes were changed on the store is refused: the list shows an error and no
items.

    test_saved_items.py --headless BIN --server BIN --store-query BIN
"""

import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import ObjectStore, PeerTestCase, run_tests  # noqa: E402

ANA, BEN = "ana@saved.example", "ben@saved.example"
PATHS = None
LINK = "https://plans.example.org/q3-roadmap"
TRANSFER_TIMEOUT = 120


class SavedItems(PeerTestCase):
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

    def listed(self, driver, group, check, what):
        return self.answer_when(driver, f"saved-items {group}", check, what, timeout=TRANSFER_TIMEOUT)

    def conversation_when(self, driver, group, check, what):
        return self.until(lambda: check(driver.command(f"conversation {group}")), what, timeout=TRANSFER_TIMEOUT)

    def vault_seen(self, driver, group, guid):
        self.conversation_when(driver, group, lambda a: a.get("vaultGuid") == guid,
                               f"the group's new list {guid} did not arrive")

    def test_saved_items_between_members(self):
        ana, _ = self.signed_in(PATHS.headless, "ana", ANA)
        ben, _ = self.signed_in(PATHS.headless, "ben", BEN)
        group = self.ok(ana, f"group-create {BEN}")["vGroupId"]
        self.conversation_when(ben, group, lambda a: a.get("exists") and ANA in a.get("moderators", []),
                               "ben has not got the group")

        report = self.root / "report.txt"
        report.write_bytes(b"The quarterly report, plain words.\n" * 200)
        file_msg = self.ok(ana, f"send-file {group} {report}", timeout=TRANSFER_TIMEOUT)
        file_guid = file_msg["file"]["guid"]
        link_msg = self.ok(ana, f"room-send {group} The roadmap: {LINK} for May")

        # The group has no list yet: the first save makes one.
        first = self.ok(ana, f"save-file {group} {file_msg['msgId']}", timeout=TRANSFER_TIMEOUT)
        second = self.ok(ana, f"save-link {group} {link_msg['msgId']} {LINK}", timeout=TRANSFER_TIMEOUT)
        self.assertNotEqual(first["vaultGuid"], second["vaultGuid"])
        stored = self.store.object_path(second["vaultGuid"]).read_bytes()
        self.assertNotIn(b"report.txt", stored)
        self.assertNotIn(LINK.encode(), stored)

        self.vault_seen(ben, group, second["vaultGuid"])
        listing = self.listed(ben, group, lambda a: a["status"] == "complete",
                              "ben's list did not load")
        self.assertEqual([f["name"] for f in listing["files"]], ["report.txt"])
        self.assertEqual(listing["files"][0]["guid"], file_guid)
        self.assertEqual([l["url"] for l in listing["links"]], [LINK])
        self.assertTrue(listing["files"][0]["pinnedBy"])
        self.assertEqual((listing["fileCount"], listing["linkCount"]), (1, 1))

        # The same file again: refused, the list stays as it was.
        again = ana.command(f"save-file {group} {file_msg['msgId']}", timeout=TRANSFER_TIMEOUT)
        self.assertFalse(again.get("ok"), again)
        self.assertEqual(again["error"], "This file already has been saved.")
        self.assertEqual(again["vaultGuid"], second["vaultGuid"])

        # Ana's copy of the list is current now; Ben's rename makes it old.
        self.listed(ana, group, lambda a: a["status"] == "complete", "ana's list did not load")
        renamed = self.ok(ben, f"rename-saved {group} {file_guid} summary.txt", timeout=TRANSFER_TIMEOUT)
        self.vault_seen(ana, group, renamed["vaultGuid"])
        removed = self.ok(ana, f"unsave {group} {LINK}", timeout=TRANSFER_TIMEOUT)
        self.vault_seen(ben, group, removed["vaultGuid"])
        listing = self.listed(ben, group, lambda a: a["status"] == "complete" and not a["links"],
                              "the link is still listed")
        self.assertEqual([(f["name"], f["modified"]) for f in listing["files"]], [("summary.txt", True)])

        # A list changed on the store is refused on download.
        tampered = self.ok(ana, f"save-link {group} {link_msg['msgId']} {LINK}", timeout=TRANSFER_TIMEOUT)
        target = self.store.object_path(tampered["vaultGuid"])
        data = bytearray(target.read_bytes())
        data[len(data) // 2] ^= 0x01
        target.write_bytes(bytes(data))
        self.vault_seen(ben, group, tampered["vaultGuid"])
        listing = self.listed(ben, group, lambda a: a["status"] != "loading", "ben's list neither loaded nor failed")
        self.assertEqual(listing["status"], "error", (listing, "\n".join(ben.stderr_lines[-40:])))
        self.assertEqual((listing["files"], listing["links"]), ([], []))
        self.quit_all(ana, ben)


if __name__ == "__main__":
    run_tests(globals())

