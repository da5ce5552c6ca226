"""The composer end to end, between separate processes: the program started
as `make run` starts it (scripts/run-demo's start), signed in as ana. Cleo
writes; ana opens the conversation, types a message with an emoticon in
the real window with real key events and presses Return; cleo's headless
client receives the message with the emoticon turned into its emoji.
Cleo's answer then shows in the open conversation. In a room cleo makes
with ana and ben, ana types "@", picks ben from the mention list with the
keys and sends; cleo receives the message with ben's mention.

    test_window_messages.py --script scripts/run-demo --build BUILD [--screenshots DIR]
"""

import importlib.machinery
import sys
import tempfile
import time
import types
import unittest
from pathlib import Path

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


class WindowMessagesTest(PeerSteps, unittest.TestCase):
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

    def test_typed_message_reaches_the_peer_and_the_answer_shows(self):
        run_demo = load_run_demo(ARGS.script)
        with XDisplay() as display, tempfile.TemporaryDirectory(prefix="window-messages-") as work:
            env = display.environment()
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
                # Cleo's conversation, the one unread row; its messages show
                # and the text field has the focus.
                display.click(window, self.px(150), self.px(60 + 28 + 28))
                self.wait_for_read(display, window, rail, screenshots / "opened.png")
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
            env = display.environment()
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
                display.type_text("now")
                display.key("Return")
                sent = self.wait_for_message_from(cleo, ANA, "I ask")
                self.assertRegex(sent["body"], r"^I ask @\S*[Bb]en\S* now$")
                self.assertEqual(sent["vGroupId"], room["vGroupId"])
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
    ARGS = command_line("--script", "--build")
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
