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
her answer shows in ana's window. What ana writes to ben from her other
device (her headless client) shows in the window's rail read, without the
badge.

    test_window_messages.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]

With --scale the program runs at that scale factor and every position the
test clicks or looks at is scaled to match.
"""

import json
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import ACCENT, run_tests  # noqa: E402


class WindowMessagesTest(PeerSteps, unittest.TestCase):
    def test_typed_message_reaches_the_peer_and_the_answer_shows(self):
        with self.signed_in_as_ana("window-messages-", "splash.png") as (display, window, cleo, screenshots):
            answer = cleo.command(f"send {ANA} Ana, are we still on for 10:00?", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "unread.png")
            self.wait_for_badge(display, window, True, screenshots / "badge.png")
            # Cleo's conversation, the one unread row; its messages show
            # and the text field has the focus.
            self.open_first_row(display, window, rail, screenshots / "opened.png")
            self.wait_for_badge(display, window, False, screenshots / "no-badge.png")
            pane = self.message_pane(display, window, rail)

            display.type_text("Yes, see you at 10 :-) Ana")
            display.key("Return")
            sent = self.wait_for_message_from(cleo, ANA, "see you at 10")
            self.assertEqual(sent["body"], "Yes, see you at 10 \U0001F642 Ana")
            self.wait_for_newest_bubble(display, window, pane, "own", screenshots / "sent.png", 30)

            self.wait_for_answer(display, window, pane, cleo, f"send {ANA} Great, thanks",
                                 screenshots / "answer.png", "the answer")


class WindowOwnDeviceTest(PeerSteps, unittest.TestCase):
    def test_what_ana_sends_from_her_other_device_is_not_unread(self):
        """Ana's headless client (her other device) writes to ben: the
        copy reaches the window as ana's own message, in a conversation
        with ben that the rail shows read, and the taskbar badge stays off."""
        with self.signed_in_as_ana("window-own-device-", "splash.png") as (display, window, cleo, screenshots):
            answer = cleo.command(f"send {ANA} Ana, one for you", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "own-unread.png")
            read = self.open_first_row(display, window, rail, screenshots / "own-opened.png")
            self.wait_for_badge(display, window, False, screenshots / "own-no-badge.png")
            _, _, width, height = display.geometry(window)
            rows = (self.px(8), self.px(60), rail, height)

            answer = self.demo.drivers["ana"].command("send ben@demo.example Ben, sent from my other device",
                                                      timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            # Ben's conversation joins the rail, read: no unread badge in
            # any row (the open one's bar is at the rail's very edge).
            self.wait_for_region_change(display, window, read, rows, screenshots / "own-sent.png", 60)
            image = self.settled(display, window, (0, 0, rail, height), screenshots / "own-sent.png")
            self.assertFalse(ACCENT in image.convert("RGB").crop(rows).getdata(),
                             "ana's own message shows unread in the rail (own-sent.png)")
            self.wait_for_badge(display, window, False, screenshots / "own-sent-no-badge.png", timeout=1)


class WindowKeyboardOpenTest(PeerSteps, unittest.TestCase):
    def test_filter_return_opens_the_match_as_a_click_does(self):
        with self.signed_in_as_ana("window-keyboard-", "splash.png") as (display, window, cleo, screenshots):
            answer = cleo.command(f"send {ANA} Ana, a question for you", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "keyboard-unread.png")
            # Ctrl+J, part of the name, Return: cleo's conversation opens
            # and is read, and what is typed next goes to her.
            display.key("j", ctrl=True)
            display.type_text("cleo")
            display.key("Return")
            self.wait_for_read(display, window, rail, screenshots / "keyboard-opened.png")
            display.type_text("Opened from the keyboard")
            display.key("Return")
            sent = self.wait_for_message_from(cleo, ANA, "Opened from the keyboard")
            self.assertEqual(sent["body"], "Opened from the keyboard")


class WindowMessageMenuTest(PeerSteps, unittest.TestCase):
    def test_recall_from_the_menu_reaches_the_peer(self):
        with self.signed_in_as_ana("window-menu-", "splash.png") as (display, window, cleo, screenshots):
            answer = cleo.command(f"send {ANA} Ana, a question for you", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "menu-unread.png")
            self.open_first_row(display, window, rail, screenshots / "menu-opened.png")
            pane = self.message_pane(display, window, rail)
            display.type_text("take me back")
            display.key("Return")
            sent = self.wait_for_message_from(cleo, ANA, "take me back")
            self.wait_for_newest_bubble(display, window, pane, "own", screenshots / "menu-sent.png", 30)

            # The right button on the bubble opens its menu; for a sent
            # message of one's own it reads Star, Delete, Recall, Copy. The
            # window takes the events in the order they were given.
            x, y = self.newest_own_bubble_point(display.screenshot(window, screenshots / "menu-sent.png"), pane)
            # The window may see keys before the click: wait for the menu
            # around the bubble (the composer's cursor blinks elsewhere),
            # once the bubble has its final look (the sent mark).
            around = (max(pane[0], x - self.px(250)), max(pane[1], y - self.px(150)), pane[2], pane[3])
            before = self.settled(display, window, around, screenshots / "menu-sent.png")
            display.click(window, x, y, button=3)
            self.wait_for_region_change(display, window, before, around, screenshots / "menu.png")
            # The pointer may rest on an item: Up to the first (Star),
            # then Down to Recall.
            for _ in range(6):
                display.key("Up")
            for _ in range(2):
                display.key("Down")
            display.key("Return")
            # The confirmation covers the window, its Recall button focused.
            width, height = before.size
            dimmed = (width // 2 - self.px(20), self.px(150), width // 2 + self.px(20), self.px(170))
            self.wait_for_region_change(display, window, before, dimmed, screenshots / "menu-confirm.png")
            display.key("Return")
            deadline = time.monotonic() + 60
            while any(m.get("msgId") == sent["msgId"] for m in cleo.command("list-messages all")["messages"]):
                self.assertLess(time.monotonic(), deadline, "the recall did not reach cleo")
                time.sleep(0.3)


class WindowConnectionBarTest(PeerSteps, unittest.TestCase):
    RESTORED = (255, 235, 204)  # the theme's strong tint
    LOST = (59, 59, 59)  # the theme's primary text colour

    def test_lost_push_channel_shows_the_bar_until_it_is_back(self):
        with self.signed_in_as_ana("window-connection-", "splash.png") as (display, window, cleo, screenshots):
            rail = self.rail_width(display, window)
            _, _, width, height = display.geometry(window)
            centre = (rail + width) // 2
            bar = (centre - self.px(60), height - self.px(92), centre + self.px(60), height - self.px(76))
            control = lambda body: json.loads(self.demo.server.control("/_control/switchboard", body))
            self.until_drawn(display, window, screenshots / "connection-before.png")
            def drop_all():
                for app in control({"op": "state"})["connected"]:
                    control({"op": "close", "app": app, "code": 1001, "reason": "going away"})
            # The server takes connections but signs none in: the bar stays.
            control({"op": "logon", "answer": False, "times": -1})
            drop_all()
            self.wait_for_colour(display, window, bar, self.LOST, screenshots / "connection-lost.png", 90)
            # It signs them in again; the program connects by itself, the
            # bar tells it, then goes.
            control({"op": "logon", "answer": True, "times": 0})
            drop_all()
            self.wait_for_colour(display, window, bar, self.RESTORED, screenshots / "connection-back.png", 90)
            deadline = time.monotonic() + 30
            while self.RESTORED in display.screenshot(window, screenshots / "connection-gone.png").crop(bar).getdata():
                self.assertLess(time.monotonic(), deadline, "the bar stayed")
                time.sleep(0.3)

    def until_drawn(self, display, window, path):
        display.screenshot_when_drawn(window, path)


class WindowMentionTest(PeerSteps, unittest.TestCase):
    def test_mention_picked_in_a_room_reaches_the_peer(self):
        with self.signed_in_as_ana("window-mention-", "mention-splash.png") as (display, window, cleo, screenshots):
            room = cleo.command(f"room-create Launch {ANA},ben@demo.example", timeout=120)
            self.assertTrue(room.get("ok"), room)
            answer = cleo.command(f"room-send {room['vGroupId']} Who brings the slides?", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "mention-unread.png")
            # The room, the one unread row.
            self.open_first_row(display, window, rail, screenshots / "mention-opened.png")
            before = display.screenshot(window, screenshots / "mention-before.png")
            display.type_text("I ask @be")
            self.wait_for_change(display, window, before, screenshots / "mention-list.png")
            display.key("Return")
            display.type_text("now :-)")
            display.key("Return")
            sent = self.wait_for_message_from(cleo, ANA, "I ask")
            self.assertRegex(sent["body"], r"^I ask @\S*[Bb]en\S* now \U0001F642$")
            self.assertEqual(sent["vGroupId"], room["vGroupId"])
            pane = self.message_pane(display, window, rail)
            self.wait_for_newest_bubble(display, window, pane, "own", screenshots / "mention-sent.png", 30)
            self.wait_for_answer(display, window, pane, cleo, f"room-send {room['vGroupId']} Thanks, ben it is",
                                 screenshots / "mention-answer.png", "the room answer")


class WindowRoomTest(PeerSteps, unittest.TestCase):
    def test_room_made_in_the_window_shows_on_both_sides(self):
        with self.signed_in_as_ana("window-room-", "room-splash.png") as (display, window, cleo, screenshots):
            # Cleo's greeting makes her known here (an unread badge).
            answer = cleo.command(f"send {ANA} Ana, shall we plan the launch?", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, screenshots / "room-unread.png")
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
            pane = self.message_pane(display, window, rail)
            display.type_text("Welcome to the launch room")
            display.key("Return")
            sent = self.wait_for_message_from(cleo, ANA, "Welcome to the launch")
            self.assertEqual(sent["vGroupId"], room["vGroupId"])
            self.wait_for_newest_bubble(display, window, pane, "own", screenshots / "room-sent.png", 30)
            self.wait_for_answer(display, window, pane, cleo, f"room-send {room['vGroupId']} Thanks for the room",
                                 screenshots / "room-answer.png", "the answer in the new room")


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
