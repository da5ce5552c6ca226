"""A room's members edited by its moderator in the real window, between
separate processes: the program started as `make run` starts it, signed in
as ana; cleo and ben are headless clients of their own. Ana makes a room
with cleo in the create panel, then in the room's settings (Ctrl+M) adds
ben by user name and makes cleo a moderator with her pill's star, and
saves: cleo's and ben's clients list ben as a member and cleo as a
moderator. A user name nobody has is refused (the server is asked) and
never shows as a pill or a member; a name only the server knows is added
once the server finds it, and refused with its own line while the server
answers that the user's app must be updated first; the create panel looks
a name up on the server too. Ana then removes ben and sets cleo back, and both changes reach
cleo. An edit left unsaved in one room leaves nothing behind in the next
room's settings: saving there adds no one.

    test_window_members.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import run_tests  # noqa: E402

BEN = "ben@demo.example"
CLEO = "cleo@demo.example"
FILL = (230, 230, 230)        # the theme's fill: a member's pill
MODERATOR = (255, 235, 204)   # the theme's strong tint: a moderator's pill


class WindowMembersTest(PeerSteps, unittest.TestCase):

    def wait_for_room(self, driver, vgroup, check, what, timeout=90):
        """The room as the driver's client has it, once `check` holds."""
        deadline = time.monotonic() + timeout
        while True:
            room = driver.command(f"conversation {vgroup}", timeout=30)
            if room.get("ok") and check(room):
                return room
            self.assertLess(time.monotonic(), deadline, f"{what}: {room}")
            time.sleep(0.5)

    def make_room(self, display, window, title, screenshots):
        before = display.screenshot(window, screenshots / f"{title}-before.png")
        display.key("r", shift=True, ctrl=True)
        self.wait_for_change(display, window, before, screenshots / f"{title}-panel.png")
        display.type_text(title)
        display.key("Return")
        display.key("Return")
        display.type_text(CLEO)
        time.sleep(0.5)
        before = display.screenshot(window, screenshots / f"{title}-person.png")
        display.key("Return")
        panel = self.wait_for_change(display, window, before, screenshots / f"{title}-filled.png")
        display.click(window, *self.primary_button(panel))

    def open_settings(self, display, window, path):
        before = display.screenshot(window, path)
        display.key("m", ctrl=True)
        return self.wait_for_change(display, window, before, path)

    def drawer_left(self, display, window):
        _, _, width, _ = display.geometry(window)
        return width - min(width, self.px(360))

    def pills(self, display, window, path):
        """The pills of the settings drawer, top to bottom (one per line:
        the names are long): [(kind, y, right edge)], kind "member" or
        "moderator"."""
        image = display.screenshot(window, path)
        x0 = self.drawer_left(display, window) + self.px(16 + 4)
        found, run = [], []
        for y in range(self.px(380), image.height - self.px(80)):
            colour = image.getpixel((x0, y))[:3]
            if colour in (FILL, MODERATOR):
                run.append((y, colour))
                continue
            if len(run) > self.px(10):
                mid, kind = run[len(run) // 2]
                row = [image.getpixel((x, mid))[:3] for x in range(x0, image.width)]
                right = x0 + max(i for i, c in enumerate(row) if c == kind)
                found.append(("moderator" if kind == MODERATOR else "member", mid, right))
            run = []
        return found, image

    def click_star(self, display, window, pill):
        _, y, right = pill
        display.click(window, right - self.px(12 + 22 + 4 + 11), y)

    def click_remove(self, display, window, pill):
        _, y, right = pill
        display.click(window, right - self.px(12 + 11), y)

    def type_person(self, display, window, name):
        display.click(window, self.drawer_left(display, window) + self.px(16 + 100), self.px(364))
        display.key("a", ctrl=True)
        display.type_text(name)
        display.key("Return")
        time.sleep(0.5)

    def save(self, display, window, path):
        image = display.screenshot(window, path)
        display.click(window, *self.primary_button(image, self.drawer_left(display, window)))

    def wait_for_pills(self, display, window, path, count, kinds=None, timeout=30):
        """Until the drawer shows `count` pills (of those kinds, in order)."""
        deadline = time.monotonic() + timeout
        while True:
            found, image = self.pills(display, window, path)
            shown = [kind for kind, _, _ in found]
            if len(found) == count and (kinds is None or shown == kinds):
                return found, image
            self.assertLess(time.monotonic(), deadline, f"pills {shown}, not {count} {kinds} ({path.name})")
            time.sleep(0.3)

    def refusal_line(self, display, window, path):
        """The drawer's pixels in the danger colour (the line under the
        person field), as a set of their positions; empty when none."""
        image = display.screenshot(window, path)
        left = self.drawer_left(display, window)
        return {(x, y) for y in range(image.height) for x in range(left, image.width)
                if (lambda c: c[0] > 150 and c[1] < 80 and c[2] < 80)(image.getpixel((x, y)))}

    def wait_for_refusal(self, display, window, path, unlike=None, timeout=60):
        """Until a refusal shows under the field (one other than `unlike`)."""
        deadline = time.monotonic() + timeout
        while True:
            line = self.refusal_line(display, window, path)
            if line and line != unlike:
                return line
            self.assertLess(time.monotonic(), deadline, f"no refusal shows ({path.name})")
            time.sleep(0.3)

    def test_name_known_only_to_the_server(self):
        """Ben has not written to ana: his name is looked up on the server.
        While the server answers that his app must be updated first (result
        51) he is refused with another line than a name nobody has, and
        never becomes a member; once it finds him, he joins the room."""
        with self.signed_in_as_ana("window-add-by-name-", "add-by-name-splash.png") as (
                display, window, cleo, screenshots):
            ben = self.demo.drivers["ben"]
            answer = cleo.command(f"send {ANA} Ana, a room for the crew?", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            self.wait_for_unread(display, window, screenshots / "add-by-name-unread.png")
            self.make_room(display, window, "Crew", screenshots)
            vgroup = self.wait_for_conversation(cleo, "Crew")["vGroupId"]
            time.sleep(2)
            self.open_settings(display, window, screenshots / "add-by-name-settings.png")
            self.wait_for_pills(display, window, screenshots / "add-by-name-settings.png", 2)

            self.type_person(display, window, "nobody@demo.example")
            nobody = self.wait_for_refusal(display, window, screenshots / "add-by-name-nobody.png")
            ben_hash = ben.command(f"validate {BEN}", timeout=60)["entries"][0]["serverIdHash"]
            self.demo.server.control("/_control/refuseValidation", {"users": [ben_hash], "code": 51})
            self.type_person(display, window, BEN)
            self.wait_for_refusal(display, window, screenshots / "add-by-name-not-migrated.png", unlike=nobody)
            self.wait_for_pills(display, window, screenshots / "add-by-name-not-migrated.png", 2)

            self.demo.server.control("/_control/refuseValidation", {"users": []})
            self.type_person(display, window, BEN)
            self.wait_for_pills(display, window, screenshots / "add-by-name-ben.png", 3)
            self.save(display, window, screenshots / "add-by-name-save.png")
            self.wait_for_room(cleo, vgroup, lambda r: BEN in r["members"], "cleo does not see ben added")

    def danger_pixels(self, image):
        """Pixels of the theme's danger red (#d0021b), which the accent's
        orange (no blue at all) never is."""
        return sum(1 for c in image.getdata() if c[0] > 150 and c[1] < 60 and 12 < c[2] < 80)

    def fill_pixels(self, image):
        return sum(1 for c in image.getdata() if c[:3] == FILL)

    def test_create_panel_finds_a_name_on_the_server(self):
        """Nobody has written to ana: in the create panel a name nobody has
        is refused after the server was asked, and ben's, known only to the
        server, is looked up there and joins the new room, which reaches
        ben's client."""
        with self.signed_in_as_ana("window-create-by-name-", "create-by-name-splash.png") as (
                display, window, cleo, screenshots):
            ben = self.demo.drivers["ben"]
            before = display.screenshot(window, screenshots / "create-by-name-before.png")
            display.key("r", shift=True, ctrl=True)
            self.wait_for_change(display, window, before, screenshots / "create-by-name-panel.png")
            display.type_text("Lookup")
            display.key("Return")
            display.key("Return")
            display.type_text("nobody@demo.example")
            display.key("Return")
            deadline = time.monotonic() + 60
            while not self.danger_pixels(display.screenshot(window, screenshots / "create-by-name-nobody.png")):
                self.assertLess(time.monotonic(), deadline, "the unknown name was not refused")
                time.sleep(0.3)

            display.key("a", ctrl=True)
            display.type_text(BEN)
            typed = display.screenshot(window, screenshots / "create-by-name-typed.png")
            self.assertFalse(self.danger_pixels(typed))
            display.key("Return")
            deadline = time.monotonic() + 60
            while True:
                image = display.screenshot(window, screenshots / "create-by-name-ben.png")
                self.assertFalse(self.danger_pixels(image), "ben was refused")
                if self.fill_pixels(image) > self.fill_pixels(typed):
                    break
                self.assertLess(time.monotonic(), deadline, "ben's pill did not show")
                time.sleep(0.3)
            time.sleep(0.5)
            panel = display.screenshot(window, screenshots / "create-by-name-filled.png")
            display.click(window, *self.primary_button(panel))
            # Ben's client has the room (its members are the others).
            room = self.wait_for_conversation(ben, "Lookup")
            self.wait_for_room(ben, room["vGroupId"], lambda r: ANA in r["members"],
                               "ben's client does not list ana in the room")

    def picked_rows(self, display, window, path):
        """The screen rows of the add-people panel in the tint of a person
        picked there."""
        image = display.screenshot(window, path)
        x = self.drawer_left(display, window) + self.px(8)
        return [y for y in range(image.height) if image.getpixel((x, y))[:3] == MODERATOR], image

    def open_add_people(self, display, window, path):
        """The settings' Choose from contacts, under the person field; the
        panel's screenshot once it shows (its heading replaces the
        settings)."""
        before = display.screenshot(window, path)
        display.click(window, self.drawer_left(display, window) + self.px(16 + 60), self.px(364 + 44))
        return self.wait_for_change(display, window, before, path)

    def test_people_picked_from_the_contacts(self):
        """The room settings' Choose from contacts: ben picked and the pick
        cancelled leaves the room as it was; picked again and added, he is
        a pill, and saved, cleo's client lists him as a member."""
        with self.signed_in_as_ana("window-add-people-", "add-people-splash.png") as (
                display, window, cleo, screenshots):
            ben = self.demo.drivers["ben"]
            for driver, line in ((cleo, "Ana, a room for the crew?"), (ben, "Hello Ana")):
                answer = driver.command(f"send {ANA} {line}", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
            self.wait_for_unread(display, window, screenshots / "add-people-unread.png")
            time.sleep(2)
            self.make_room(display, window, "Crew", screenshots)
            vgroup = self.wait_for_conversation(cleo, "Crew")["vGroupId"]
            time.sleep(2)
            self.open_settings(display, window, screenshots / "add-people-settings.png")
            self.wait_for_pills(display, window, screenshots / "add-people-settings.png", 2)
            left = self.drawer_left(display, window)
            # The contacts, sorted: ben, then cleo (a member already).
            ben_row = self.px(16 + 24 + 12 + 24)

            self.open_add_people(display, window, screenshots / "add-people-panel.png")
            display.click(window, left + self.px(60), ben_row)
            deadline = time.monotonic() + 30
            while not self.picked_rows(display, window, screenshots / "add-people-picked.png")[0]:
                self.assertLess(time.monotonic(), deadline, "ben's row does not show as picked")
                time.sleep(0.3)
            panel = display.screenshot(window, screenshots / "add-people.png")
            add = self.primary_button(panel, left)
            display.click(window, add[0] - self.px(40 + 8 + 45), add[1])  # Cancel
            self.wait_for_pills(display, window, screenshots / "add-people-cancelled.png", 2)

            self.open_add_people(display, window, screenshots / "add-people-again.png")
            self.assertEqual(self.picked_rows(display, window, screenshots / "add-people-again.png")[0], [],
                             "a cancelled pick shows again")
            display.click(window, left + self.px(60), ben_row)
            deadline = time.monotonic() + 30
            while not self.picked_rows(display, window, screenshots / "add-people-picked2.png")[0]:
                self.assertLess(time.monotonic(), deadline, "ben's row does not show as picked")
                time.sleep(0.3)
            display.click(window, *add)
            self.wait_for_pills(display, window, screenshots / "add-people-added.png", 3)
            self.save(display, window, screenshots / "add-people-save.png")
            self.wait_for_room(cleo, vgroup, lambda r: BEN in r["members"], "cleo does not see ben added")

    def test_moderator_edits_members_and_moderators(self):
        with self.signed_in_as_ana("window-members-", "members-splash.png") as (
                display, window, cleo, screenshots):
            ben = self.demo.drivers["ben"]
            for driver, line in ((cleo, "Ana, a room for the crew?"), (ben, "Hello Ana")):
                answer = driver.command(f"send {ANA} {line}", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
            self.wait_for_unread(display, window, screenshots / "members-unread.png")
            time.sleep(2)
            self.make_room(display, window, "Crew", screenshots)
            vgroup = self.wait_for_conversation(cleo, "Crew")["vGroupId"]
            time.sleep(2)

            # Ben added by name, a name nobody has refused, cleo promoted.
            self.open_settings(display, window, screenshots / "members-settings.png")
            self.wait_for_pills(display, window, screenshots / "members-settings.png", 2)
            self.type_person(display, window, BEN)
            pills, _ = self.wait_for_pills(display, window, screenshots / "members-ben.png", 3)
            self.type_person(display, window, "nobody@demo.example")
            # The server is asked about a name not known here; its answer
            # shows under the field.
            self.wait_for_refusal(display, window, screenshots / "members-refused.png")
            pills, image = self.wait_for_pills(display, window, screenshots / "members-refused.png", 3)
            self.assertEqual([kind for kind, _, _ in pills], ["moderator", "member", "member"])
            self.click_star(display, window, pills[2])
            self.wait_for_pills(display, window, screenshots / "members-promoted.png", 3,
                                ["moderator", "member", "moderator"])
            display.screenshot(window, screenshots / "room-members.png")
            self.save(display, window, screenshots / "members-save.png")
            seen = self.wait_for_room(cleo, vgroup,
                                      lambda r: BEN in r["members"] and CLEO in r.get("moderators", []),
                                      "cleo does not see ben added and herself a moderator")
            self.assertNotIn("nobody@demo.example", seen["members"])
            # A client lists the others as the room's members, not itself.
            self.wait_for_room(ben, vgroup, lambda r: CLEO in r.get("moderators", []) and CLEO in r["members"],
                               "ben's client does not have the room as edited")

            # Ben removed, cleo set back.
            time.sleep(2)
            self.open_settings(display, window, screenshots / "members-second.png")
            pills, _ = self.wait_for_pills(display, window, screenshots / "members-second.png", 3)
            self.click_remove(display, window, pills[1])
            pills, _ = self.wait_for_pills(display, window, screenshots / "members-removed.png", 2)
            self.click_star(display, window, pills[1])
            self.wait_for_pills(display, window, screenshots / "members-demoted.png", 2, ["moderator", "member"])
            self.save(display, window, screenshots / "members-save2.png")
            self.wait_for_room(cleo, vgroup,
                               lambda r: BEN not in r["members"] and CLEO not in r.get("moderators", []),
                               "cleo still sees ben, or herself a moderator")

            # An edit left unsaved here leaves nothing in the next room.
            time.sleep(2)
            self.open_settings(display, window, screenshots / "members-unsaved.png")
            self.wait_for_pills(display, window, screenshots / "members-unsaved.png", 2)
            self.type_person(display, window, BEN)
            self.wait_for_pills(display, window, screenshots / "members-unsaved-ben.png", 3)
            display.key("Escape")
            time.sleep(1)
            self.make_room(display, window, "Next", screenshots)
            following = self.wait_for_conversation(cleo, "Next")["vGroupId"]
            time.sleep(2)
            self.open_settings(display, window, screenshots / "members-next.png")
            self.wait_for_pills(display, window, screenshots / "members-next.png", 2)
            self.save(display, window, screenshots / "members-next-save.png")
            time.sleep(3)
            room = self.wait_for_room(cleo, following, lambda r: ANA in r["members"], "cleo lost the next room")
            self.assertNotIn(BEN, room["members"])
            self.assertNotIn(BEN, self.wait_for_room(cleo, vgroup, lambda r: True, "")["members"])


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
