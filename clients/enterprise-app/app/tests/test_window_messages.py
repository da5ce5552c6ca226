"""The composer end to end, between separate processes: the program started
as `make run` starts it (scripts/run-demo's start), signed in as ana. Cleo
writes; ana opens the conversation, types a message with an emoticon in
the real window with real key events and presses Return; cleo's headless
client receives the message with the emoticon turned into its emoji.
Cleo's answer then shows in the open conversation. While cleo's first
message is unread the window's taskbar icon carries the unread badge,
which goes once ana has read it. In a room cleo makes
with ana and ben, ana types "@", picks ben from the mention list with the
keys, adds an emoticon and sends; cleo receives the message with ben's
mention and the emoji, and her answer shows in the room. Ana makes a
room with cleo in the window's create panel (shortcut, keys, a click on
Create); cleo's client has the room, receives what ana writes in it, and
her answer shows in ana's window.

    test_window_messages.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]

With --scale the program runs at that scale factor and every position the
test clicks or looks at is scaled to match.
"""

import importlib.machinery
import sys
import tempfile
import time
import types
import unittest
from pathlib import Path

from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent))
from window_steps import ACCENT, Program, WindowSteps, command_line, screenshot_folder  # noqa: E402
from zemvo_xdisplay import XDisplay  # noqa: E402

ANA = "ana@demo.example"
OWN_BUBBLE = (255, 245, 230)    # the theme's tint
OTHER_BUBBLE = (244, 244, 244)  # the theme's sunken colour
ARGS = None


def load_run_demo(path):
    # scripts/run-demo has no .py suffix, so it is read by a loader of its own.
    loader = importlib.machinery.SourceFileLoader("run_demo", str(path))
    module = types.ModuleType("run_demo")
    module.__file__ = str(path)
    loader.exec_module(module)
    return module


class PeerSteps(WindowSteps):
    def setUp(self):
        self.scale = ARGS.scale

    def program_environment(self, display):
        env = display.environment()
        if self.scale != 1:
            env["QT_SCALE_FACTOR"] = str(self.scale)
        return env

    def wait_for_message_from(self, driver, sender, fragment, timeout=60):
        """The first message from `sender` in the driver's store whose text
        holds `fragment`."""
        deadline = time.monotonic() + timeout
        while True:
            answer = driver.command("list-messages all", timeout=30)
            for message in answer.get("messages", []):
                if message.get("sender") == sender and fragment in message.get("body", ""):
                    return message
            self.assertLess(time.monotonic(), deadline, f"no message from {sender} with {fragment!r}")
            time.sleep(0.3)

    def wait_for_badge(self, display, window, shown, path, timeout=30):
        """Until the lower right quarter of the window's taskbar icon shows
        the unread badge's red, or (shown False) does not; the icon is kept
        as a PNG at `path`."""
        deadline = time.monotonic() + timeout
        while True:
            icon = display.icon(window)
            red = 0
            if icon:
                width, height, rows = icon
                red = sum(1 for row in rows[height // 2:] for r, g, b, a in row[width // 2:]
                          if a > 200 and r > 200 and g < 60 and b < 60)
            if (red > 0) == shown:
                if icon:
                    image = Image.new("RGBA", (width, height))
                    image.putdata([pixel for row in rows for pixel in row])
                    image.save(path)
                return
            self.assertLess(time.monotonic(), deadline, "the badge " + ("did not show" if shown else "stayed"))
            time.sleep(0.3)

    def newest_bubble(self, image, box):
        """The colour of the lowest message bubble in the box: own or other."""
        left, top, right, bottom = box
        for y in range(bottom - 1, top, -1):
            row = image.crop((left, y, right, y + 1)).getdata()
            if OWN_BUBBLE in row:
                return "own"
            if OTHER_BUBBLE in row:
                return "other"
        return None

    def wait_for_newest_bubble(self, display, window, box, kind, path, timeout):
        deadline = time.monotonic() + timeout
        while self.newest_bubble(display.screenshot(window, path), box) != kind:
            self.assertLess(time.monotonic(), deadline, f"the newest message is not {kind} ({path.name})")
            time.sleep(0.1)


class WindowMessagesTest(PeerSteps, unittest.TestCase):
    def test_typed_message_reaches_the_peer_and_the_answer_shows(self):
        run_demo = load_run_demo(ARGS.script)
        with XDisplay() as display, tempfile.TemporaryDirectory(prefix="window-messages-") as work:
            env = self.program_environment(display)
            env["HOME"] = work
            demo = run_demo.start(Path(ARGS.build).resolve(), Path(work) / "demo", env)
            client = Program(demo.client)
            screenshots = screenshot_folder(ARGS.screenshots, work)
            cleo = demo.drivers["cleo"]
            try:
                window = client.wait_for_window(display, 240)
                display.screenshot_when_drawn(window, screenshots / "splash.png")
                self.sign_in(display, window, ANA, demo.passwords["ana"], client, screenshots)
                answer = cleo.command(f"send {ANA} Ana, are we still on for 10:00?", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
                rail = self.rail_width(display, window)
                self.wait_for_colour(display, window, (0, self.px(60), rail, self.px(300)), ACCENT,
                                     screenshots / "unread.png")
                self.wait_for_badge(display, window, True, screenshots / "badge.png")
                # Cleo's conversation, the one unread row; its messages show
                # and the text field has the focus.
                display.click(window, self.px(150), self.px(60 + 28 + 28))
                self.wait_for_read(display, window, rail, screenshots / "opened.png")
                self.wait_for_badge(display, window, False, screenshots / "no-badge.png")
                _, _, width, height = display.geometry(window)
                pane = (rail + self.px(8), self.px(64), width - self.px(8), height - self.px(64))

                display.type_text("Yes, see you at 10 :-) Ana")
                display.key("Return")
                sent = self.wait_for_message_from(cleo, ANA, "see you at 10")
                self.assertEqual(sent["body"], "Yes, see you at 10 \U0001F642 Ana")
                self.wait_for_newest_bubble(display, window, pane, "own", screenshots / "sent.png", 30)

                answer = cleo.command(f"send {ANA} Great, thanks", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
                answered = time.monotonic()
                self.wait_for_newest_bubble(display, window, pane, "other", screenshots / "answer.png", 10)
                print(f"the answer showed {time.monotonic() - answered:.2f} s after the peer's send completed")
                display.close(window)
                self.assertEqual(client.finish(60), 0, client.tail())
            except BaseException:
                print(client.tail(60), file=sys.stderr)
                raise
            finally:
                client.stop()
                demo.stop()


class WindowMentionTest(PeerSteps, unittest.TestCase):
    def test_mention_picked_in_a_room_reaches_the_peer(self):
        run_demo = load_run_demo(ARGS.script)
        with XDisplay() as display, tempfile.TemporaryDirectory(prefix="window-mention-") as work:
            env = self.program_environment(display)
            env["HOME"] = work
            demo = run_demo.start(Path(ARGS.build).resolve(), Path(work) / "demo", env)
            client = Program(demo.client)
            screenshots = screenshot_folder(ARGS.screenshots, work)
            cleo = demo.drivers["cleo"]
            try:
                window = client.wait_for_window(display, 240)
                display.screenshot_when_drawn(window, screenshots / "mention-splash.png")
                self.sign_in(display, window, ANA, demo.passwords["ana"], client, screenshots)
                room = cleo.command(f"room-create Launch {ANA},ben@demo.example", timeout=120)
                self.assertTrue(room.get("ok"), room)
                answer = cleo.command(f"room-send {room['vGroupId']} Who brings the slides?", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
                rail = self.rail_width(display, window)
                self.wait_for_colour(display, window, (0, self.px(60), rail, self.px(300)), ACCENT,
                                     screenshots / "mention-unread.png")
                # The room, the one unread row.
                display.click(window, self.px(150), self.px(60 + 28 + 28))
                self.wait_for_read(display, window, rail, screenshots / "mention-opened.png")
                before = display.screenshot(window, screenshots / "mention-before.png")
                display.type_text("I ask @be")
                self.wait_for_change(display, window, before, screenshots / "mention-list.png")
                display.key("Return")
                display.type_text("now :-)")
                display.key("Return")
                sent = self.wait_for_message_from(cleo, ANA, "I ask")
                self.assertRegex(sent["body"], r"^I ask @\S*[Bb]en\S* now \U0001F642$")
                self.assertEqual(sent["vGroupId"], room["vGroupId"])
                _, _, width, height = display.geometry(window)
                pane = (rail + self.px(8), self.px(64), width - self.px(8), height - self.px(64))
                self.wait_for_newest_bubble(display, window, pane, "own", screenshots / "mention-sent.png", 30)
                answer = cleo.command(f"room-send {room['vGroupId']} Thanks, ben it is", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
                answered = time.monotonic()
                self.wait_for_newest_bubble(display, window, pane, "other", screenshots / "mention-answer.png", 10)
                print(f"the room answer showed {time.monotonic() - answered:.2f} s after the peer's send completed")
                display.close(window)
                self.assertEqual(client.finish(60), 0, client.tail())
            except BaseException:
                print(client.tail(60), file=sys.stderr)
                raise
            finally:
                client.stop()
                demo.stop()


class WindowRoomTest(PeerSteps, unittest.TestCase):
    def primary_button(self, image):
        """The centre of the lowest button in the accent colour (the
        create panel's Create, under the cover that dims the rest)."""
        rows = [y for y in range(image.height) if ACCENT in image.crop((0, y, image.width, y + 1)).getdata()]
        self.assertTrue(rows, "no button in the accent colour")
        bottom = max(rows)
        top = min(y for y in rows if y > bottom - self.px(40))
        row = image.crop((0, (top + bottom) // 2, image.width, (top + bottom) // 2 + 1)).getdata()
        xs = [x for x, colour in enumerate(row) if colour == ACCENT]
        return (min(xs) + max(xs)) // 2, (top + bottom) // 2

    def wait_for_conversation(self, driver, title, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            answer = driver.command("list-conversations", timeout=30)
            for convo in answer.get("conversations", []):
                if convo.get("title") == title and not convo.get("tombstoned"):
                    return convo
            self.assertLess(time.monotonic(), deadline, f"no conversation {title!r} on the peer's side")
            time.sleep(0.3)

    def test_room_made_in_the_window_shows_on_both_sides(self):
        run_demo = load_run_demo(ARGS.script)
        with XDisplay() as display, tempfile.TemporaryDirectory(prefix="window-room-") as work:
            env = self.program_environment(display)
            env["HOME"] = work
            demo = run_demo.start(Path(ARGS.build).resolve(), Path(work) / "demo", env)
            client = Program(demo.client)
            screenshots = screenshot_folder(ARGS.screenshots, work)
            cleo = demo.drivers["cleo"]
            try:
                window = client.wait_for_window(display, 240)
                display.screenshot_when_drawn(window, screenshots / "room-splash.png")
                self.sign_in(display, window, ANA, demo.passwords["ana"], client, screenshots)
                # Cleo's greeting makes her known here (an unread badge).
                answer = cleo.command(f"send {ANA} Ana, shall we plan the launch?", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
                rail = self.rail_width(display, window)
                self.wait_for_colour(display, window, (0, self.px(60), rail, self.px(300)), ACCENT,
                                     screenshots / "room-unread.png")
                # The shortcut opens the panel with its title field focused;
                # Return moves on to the description, then to the people.
                before = display.screenshot(window, screenshots / "room-landing.png")
                display.key("r", shift=True, ctrl=True)
                self.wait_for_change(display, window, before, screenshots / "room-panel.png")
                display.type_text("Launch plan")
                display.key("Return")
                display.key("Return")
                display.type_text("cleo@demo.example")
                time.sleep(0.5)
                before = display.screenshot(window, screenshots / "room-person.png")
                display.key("Return")
                panel = self.wait_for_change(display, window, before, screenshots / "room-filled.png")
                display.click(window, *self.primary_button(panel))

                room = self.wait_for_conversation(cleo, "Launch plan")
                self.assertEqual(room["type"], "room")
                display.screenshot(window, screenshots / "room-created.png")
                # The window opened the new room: a message typed there
                # reaches cleo in it, and her answer shows.
                _, _, width, height = display.geometry(window)
                pane = (rail + self.px(8), self.px(64), width - self.px(8), height - self.px(64))
                display.type_text("Welcome to the launch room")
                display.key("Return")
                sent = self.wait_for_message_from(cleo, ANA, "Welcome to the launch")
                self.assertEqual(sent["vGroupId"], room["vGroupId"])
                self.wait_for_newest_bubble(display, window, pane, "own", screenshots / "room-sent.png", 30)
                answer = cleo.command(f"room-send {room['vGroupId']} Thanks for the room", timeout=120)
                self.assertTrue(answer.get("ok"), answer)
                self.wait_for_newest_bubble(display, window, pane, "other", screenshots / "room-answer.png", 10)
                display.close(window)
                self.assertEqual(client.finish(60), 0, client.tail())
            except BaseException:
                print(client.tail(60), file=sys.stderr)
                raise
            finally:
                client.stop()
                demo.stop()


def main():
    global ARGS
    ARGS = command_line("--script", "--build", scale=True)
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
