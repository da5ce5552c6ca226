"""Calls a person places and answers in the real window, against `make
run`'s demo network (the test server and the test hub), with cleo's
headless client in its own process:

- cleo calls; ana's window shows the incoming-call banner; a click on
  Accept answers it (both sides connected on the hub, the call window
  shows, cleo's tile paints her camera's moving test picture); cleo's hang-up closes ana's call window and leaves one completed
  call message in the conversation;
- ana presses the conversation header's call button and Start in the
  device check; cleo's client rings and answers; ana's Mute button mutes and unmutes her tile on cleo's
  side; ana's End call button ends it on both sides;
- cleo calls and ana declines with a click: the banner goes and the
  caller, who is not told of a decline, ends its ring as not answered;
- cleo calls and nobody answers: after the ring time the call ends as a
  missed call on both sides;
- cleo calls, ana answers, and ana quits the program during the call: the
  program ends with 0 and cleo's call ends;
- ana's desktop calls ben's desktop (a second program on a display and in
  a data location of its own); ben answers with a click on his banner;
  each call window paints the other's camera; ana's hang-up closes both
  and leaves one completed call;
- ana calls cleo, who invites ben: ana's call window tells who invited
  whom, and ana, the host, counts ben among those her hang-up reaches;
- ana, in a call with cleo, adds ben from the call window's Participants:
  ben's client rings, and ana's hang-up ends his ring;
- cleo calls, ana answers and logs out from the side menu during the call:
  her call window closes and cleo's call ends;
- ana and cleo call each other at the same moment (ana's start still
  waits for the server): ana's start gives way, her call window stays and
  answers cleo's call, and no call window has drawn a binding loop.

Each call leaves exactly one call message in cleo's conversation.

    test_window_calls.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from Xlib import X  # noqa: E402

from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import ACCENT, run_tests  # noqa: E402

BANNER = (0x24, 0x24, 0x24)
TILE = (0x3a, 0x3a, 0x3a)
TOAST = (0xf2, 0xf2, 0xf2)
BEN = "ben@demo.example"
START, COMPLETED, MISSED = 0, 1, 2
CALL_WAIT = 60
MADE_AHEAD = "[VV QM] the next call window is made ahead"
TAKEN = "[VV QM] the call takes the window made ahead"
CLOSED = "[VV QM] Call window to close"
BINDING_LOOP = "Binding loop detected"
DOUBLE_CLICK_S = 0.6
# The device check's card with the Call Mode chooser above the devices.
MEETING_CARD_HEIGHT = 482 + 136 + 16


def device_check_point(steps, display, window, card_height=482):
    """A function from a point of the device check's card (the layout's
    units from its top left corner) to the window's pixels: the card sits
    in the window's middle, made smaller when the window cannot hold it.
    Before a meeting is started the card is taller (MEETING_CARD_HEIGHT)."""
    _, _, width, height = display.geometry(window)
    card_w, card_h = steps.px(720), steps.px(card_height)
    fit = min(1.0, (width - steps.px(32)) / card_w, (height - steps.px(32)) / card_h)
    left, top = (width - card_w * fit) / 2, (height - card_h * fit) / 2
    return lambda x, y: (int(left + steps.px(x) * fit), int(top + steps.px(y) * fit))


class SoundServer:
    """A PulseAudio daemon of the test's own, on a socket in its folder,
    with a null sink (the speaker) whose monitor is the microphone."""

    def __init__(self, folder):
        self.socket = Path(folder) / "native"
        args = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1",
                "-L", "module-null-sink sink_name=zemvo_speaker rate=48000 channels=1"]
        env = dict(os.environ, HOME=str(folder), XDG_RUNTIME_DIR=str(folder), DBUS_SESSION_BUS_ADDRESS="")
        self.process = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = dict(env, PULSE_SERVER=f"unix:{self.socket}")
        deadline = time.monotonic() + 10
        while subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError("the private sound server did not start")
            time.sleep(0.1)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class WindowCallsTest(PeerSteps, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sound_folder = tempfile.TemporaryDirectory(prefix="zemvo-calls-sound-")
        cls.sound = SoundServer(cls.sound_folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.sound.stop()
        cls.sound_folder.cleanup()

    def program_environment(self, display):
        """The program's sound devices are the private server's; a test
        that asks for it gets a generated camera (a moving ball)."""
        env = super().program_environment(display)
        env["PULSE_SERVER"] = self.sound.env["PULSE_SERVER"]
        if getattr(self, "test_camera", False):
            env["ZEMVO_TEST_CAMERA"] = "ball"
        return env

    def ok(self, driver, line, timeout=120):
        answer = driver.command(line, timeout=timeout)
        self.assertTrue(answer.get("ok"), (line, answer))
        return answer

    def wait_state(self, driver, state):
        self.ok(driver, f"wait-call-state {state} {CALL_WAIT}", CALL_WAIT + 30)

    def wait_for_banner(self, display, window, shown, path, pause=0.3):
        # The banner's right end: without a window manager the call window
        # lies over the main window's left part.
        _, _, width, _ = display.geometry(window)
        box = (width - self.px(14), self.px(4), width - self.px(4), self.px(14))
        deadline = time.monotonic() + CALL_WAIT
        while (BANNER in display.screenshot(window, path).crop(box).getdata()) != shown:
            self.assertLess(time.monotonic(), deadline, f"the banner {'did not show' if shown else 'stayed'}")
            time.sleep(pause)

    def banner_button(self, display, window, accept):
        """Accept is the banner's right button, Decline left of it."""
        _, _, width, _ = display.geometry(window)
        x = width - self.px(20) - self.px(60)
        if not accept:
            x -= self.px(120 + 12)
        display.click(window, x, self.px(36))

    def wait_for_moving_video(self, display, call_window, screenshots, prefix="call"):
        """Until the second tile (the other's) shows a picture of many
        colours that changes between two grabs."""
        _, _, width, height = display.geometry(call_window)
        box = (width // 2 + width // 10, height // 10, width - width // 10, height // 2)
        deadline = time.monotonic() + CALL_WAIT
        while True:
            first = display.screenshot(call_window, screenshots / f"{prefix}-video-1.png").crop(box)
            time.sleep(0.5)
            second = display.screenshot(call_window, screenshots / f"{prefix}-video-2.png").crop(box)
            if len(set(first.getdata())) > 20 and first.tobytes() != second.tobytes():
                return
            self.assertLess(time.monotonic(), deadline, "the other's tile shows no moving picture")

    def wait_for_tile(self, driver, user, holds, what):
        """Until the driver's call tile of `user` fulfils `holds`."""
        deadline = time.monotonic() + CALL_WAIT
        while True:
            tiles = [t for t in self.ok(driver, "call-tiles").get("tiles", []) if t["userId"] == user]
            if tiles and holds(tiles[0]):
                return
            self.assertLess(time.monotonic(), deadline, f"{what}: {tiles}")
            time.sleep(0.2)

    def wait_for_call_window(self, display, shown):
        deadline = time.monotonic() + CALL_WAIT
        while True:
            window = display.find_window("Call")
            if (window is not None) == shown:
                return window
            self.assertLess(time.monotonic(), deadline, "the call window " + ("did not show" if shown else "stayed"))
            time.sleep(0.2)

    def wait_for_logged(self, text, count):
        """Until ana's program has logged `text` `count` times."""
        deadline = time.monotonic() + CALL_WAIT
        while sum(text in line for line in list(self.client.lines)) < count:
            self.assertLess(time.monotonic(), deadline, f"{text!r} not logged {count} times")
            time.sleep(0.2)

    def assert_no_grid_binding_loop(self):
        """The call windows' tiles were laid out without a binding loop (the
        tiles growing in number as the window first shows drew one)."""
        self.assertFalse([line for line in list(self.client.lines) if "CallGrid.qml" in line and BINDING_LOOP in line])

    def new_call_message(self, cleo, conversation, known):
        """The one call message of cleo's conversation whose call is not in
        `known` (the calls before), once it is a summary (the start message
        is rewritten into it); every call leaves exactly one message."""
        deadline = time.monotonic() + CALL_WAIT
        while True:
            answer = self.ok(cleo, f"call-messages {conversation}")
            visible = [m for m in answer["messages"] if not m.get("hidden")]
            new = [m for m in visible if m.get("callId") not in known]
            if new and new[0].get("kind") != START:
                self.assertEqual(len(new), 1, visible)
                self.assertEqual(len(visible), len(known) + 1, visible)
                known.add(new[0]["callId"])
                return new[0]
            self.assertLess(time.monotonic(), deadline, answer)
            time.sleep(0.3)

    def ana_calls_cleo(self, display, window, cleo, screenshots):
        """The open conversation header's call button, and Start in the
        device check; cleo answers. Gives the call window."""
        self.click_call_and_start(display, window, screenshots)
        self.wait_state(cleo, "VV_FSM_RINGING")
        call_window = self.wait_for_call_window(display, True)
        self.ok(cleo, "answer")
        self.wait_state(cleo, "VV_FSM_CONNECTED_INCOMING")
        return call_window

    def click_call_and_start(self, display, window, screenshots, before_start=False):
        """The open conversation header's call button, and Start in the
        device check (not yet, with `before_start`)."""
        _, _, width, height = display.geometry(window)
        display.click(window, width - self.px(16 + 32 + 12 + 16), self.px(28))
        # The device check comes first; its Start button (bottom right of
        # the card in the middle of the window) starts the call.
        deadline = time.monotonic() + CALL_WAIT
        while max(display.screenshot(window, screenshots / "call-check.png").getpixel(
                (self.px(5), height - self.px(10)))[:3]) >= 200:
            self.assertLess(time.monotonic(), deadline, "the device check did not show")
            time.sleep(0.3)
        if not before_start:
            display.click(window, *device_check_point(self, display, window)(720 - 24 - 60, 482 - 16 - 41))

    def end_call_button(self, display, call_window):
        """End call, the right one of the three buttons at the bottom."""
        _, _, call_width, call_height = display.geometry(call_window)
        display.click(call_window, call_width // 2 + self.px(120), call_height - self.px(32))

    def test_calls_placed_and_answered_in_the_window(self):
        with self.signed_in_as_ana("window-calls-", "calls-splash.png") as (display, window, cleo, screenshots):
            conversation = self.ok(cleo, f"open {ANA}")["vGroupId"]
            calls = set()
            self.ok(cleo, f"send {ANA} Can I call you?")
            rail = self.wait_for_unread(display, window, screenshots / "calls-unread.png")
            self.open_first_row(display, window, rail, screenshots / "calls-opened.png")

            # Cleo calls; the banner shows; a click answers.
            self.ok(cleo, f"call {ANA}")
            self.wait_for_banner(display, window, True, screenshots / "call-banner.png")
            self.banner_button(display, window, accept=True)
            self.wait_state(cleo, "VV_FSM_CONNECTED_OUTGOING")
            call_window = self.wait_for_call_window(display, True)
            # The window was made ahead, once the main window had drawn:
            # the answer loaded none.
            self.wait_for_logged(MADE_AHEAD, 1)
            self.wait_for_logged(TAKEN, 1)
            # The tiles (their grey) are drawn.
            _, _, call_width, call_height = display.geometry(call_window)
            self.wait_for_colour(display, call_window, (0, 0, call_width, call_height), TILE,
                                 screenshots / "call-window.png", CALL_WAIT)
            # Cleo's tile (the second) paints her camera, a moving test
            # picture: not one colour, and different a moment later.
            self.wait_for_moving_video(display, call_window, screenshots)
            # Without a window manager the call window lies over the main
            # window: it is moved down out of the banner's way.
            _, _, _, height = display.geometry(window)
            call_window.configure(x=0, y=height - self.px(40))
            display.connection.flush()
            self.wait_for_banner(display, window, False, screenshots / "call-answered.png")
            self.ok(cleo, "hangup")
            self.wait_state(cleo, "VV_FSM_READY")
            self.wait_for_call_window(display, False)
            self.assertEqual(self.new_call_message(cleo, conversation, calls)["kind"], COMPLETED)
            # A fresh window is made for the next call.
            self.wait_for_logged(MADE_AHEAD, 2)

            # Ana calls from the header's call button; cleo answers; ana's
            # End call button hangs up.
            call_window = self.ana_calls_cleo(display, window, cleo, screenshots)
            self.wait_for_logged(TAKEN, 2)
            _, _, call_width, call_height = display.geometry(call_window)
            # Mute, the left one of the three buttons at the bottom: cleo
            # sees ana's tile muted; once ana's window shows it too (the
            # button reads Unmute, her tile says muted), a second click
            # unmutes.
            # The button bar, where the video does not move.
            bar = (0, call_height - self.px(64), call_width, call_height)
            for muted in (True, False):
                # Two clicks within Qt's double-click time (400 ms) are a
                # double click, which toggles a button once, as a person's
                # quick double click does: the clicks are apart.
                time.sleep(DOUBLE_CLICK_S)
                before = display.screenshot(call_window, screenshots / "call-mute-before.png").crop(bar)
                display.click(call_window, call_width // 2 - self.px(116), call_height - self.px(32))
                self.wait_for_tile(cleo, ANA, lambda tile: tile["audioMuted"] == muted, f"ana muted {muted}")
                deadline = time.monotonic() + CALL_WAIT
                while display.screenshot(call_window, screenshots / f"call-muted-{muted}.png").crop(bar).tobytes() \
                        == before.tobytes():
                    self.assertLess(time.monotonic(), deadline, "the Mute button did not change")
                    time.sleep(0.2)
            self.end_call_button(display, call_window)
            self.wait_state(cleo, "VV_FSM_READY")
            self.wait_for_call_window(display, False)
            self.assertEqual(self.new_call_message(cleo, conversation, calls)["kind"], COMPLETED)

            # Declined with a click: the banner goes at once and nothing
            # is sent to the caller, whose ring then times out as not
            # answered (a missed call), as when nobody answers at all.
            self.ok(cleo, f"call {ANA}")
            self.wait_for_banner(display, window, True, screenshots / "call-banner-2.png")
            self.banner_button(display, window, accept=False)
            self.wait_for_banner(display, window, False, screenshots / "call-declined.png")
            self.assertIsNone(display.find_window("Call"))
            self.ok(cleo, "wait-call-state VV_FSM_READY 90", 120)
            self.assertEqual(self.new_call_message(cleo, conversation, calls)["kind"], MISSED)

            # Not answered: the ring time runs out on both sides.
            self.ok(cleo, f"call {ANA}")
            self.wait_for_banner(display, window, True, screenshots / "call-banner-3.png")
            self.ok(cleo, "wait-call-state VV_FSM_READY 90", 120)
            self.wait_for_banner(display, window, False, screenshots / "call-missed.png")
            self.assertEqual(self.new_call_message(cleo, conversation, calls)["kind"], MISSED)

            # Answered, then the program quits (the window closes) during
            # the call: the block's end checks the exit code.
            self.ok(cleo, f"call {ANA}")
            self.wait_for_banner(display, window, True, screenshots / "call-banner-4.png")
            self.banner_button(display, window, accept=True)
            self.wait_state(cleo, "VV_FSM_CONNECTED_OUTGOING")
            self.wait_for_call_window(display, True)
            display.close(window)
            # The program ends (the block checks its exit code) and cleo's
            # call ends with it.
            self.wait_state(cleo, "VV_FSM_READY")
            self.assert_no_grid_binding_loop()

    def test_a_screen_is_shared_from_the_chooser(self):
        """Share screen opens the chooser with the screen's thumbnail; the
        picked screen is what cleo receives, at the screen's size, until
        the share stops."""
        with self.signed_in_as_ana("window-calls-share-", "share-splash.png") as (display, window, cleo,
                                                                                  screenshots):
            self.ok(cleo, f"open {ANA}")
            self.ok(cleo, f"send {ANA} Can you show me?")
            self.wait_for_unread(display, window, screenshots / "share-unread.png")
            self.ok(cleo, f"call {ANA}")
            self.wait_for_banner(display, window, True, screenshots / "share-banner.png")
            self.banner_button(display, window, accept=True)
            self.wait_state(cleo, "VV_FSM_CONNECTED_OUTGOING")
            call_window = self.wait_for_call_window(display, True)
            _, _, call_width, call_height = display.geometry(call_window)
            # Without a window manager nothing raises the call window over
            # the main window (as large at twice the scale): the test does.
            call_window.configure(stack_mode=X.Above)
            display.connection.flush()

            # Share screen, at the bar's left end: the chooser, in the
            # window's middle, shows the screen's thumbnail first. The
            # button takes clicks only once the call is up on the hub, so
            # it is clicked until the chooser's white header shows.
            width, height = min(self.px(840), call_width - self.px(32)), min(self.px(540), call_height - self.px(32))
            left, top = (call_width - width) // 2, (call_height - height) // 2
            header = (left + self.px(4), top + self.px(4))
            deadline = time.monotonic() + CALL_WAIT
            while True:
                display.click(call_window, self.px(16 + 60), call_height - self.px(32))
                shown = time.monotonic() + 2
                while time.monotonic() < shown and display.screenshot(
                        call_window, screenshots / "call-share-picker.png").getpixel(header)[:3] != (255, 255, 255):
                    time.sleep(0.2)
                if time.monotonic() < shown:
                    break
                self.assertLess(time.monotonic(), deadline, "Share screen does not open the chooser")
            # The first tile (370 wide, the row of tiles centred) and its picture.
            columns = max(1, (width - self.px(2) - self.px(20)) // self.px(390))
            tile = left + self.px(1) + max(self.px(20), (width - self.px(2) - columns * self.px(390) + self.px(20)) // 2)
            thumbnail = (tile + self.px(70), top + self.px(120), tile + self.px(300), top + self.px(190))
            deadline = time.monotonic() + CALL_WAIT
            while len(set(display.screenshot(call_window, screenshots / "call-share-picker.png").crop(
                    thumbnail).getdata())) < 10:
                self.assertLess(time.monotonic(), deadline, "the chooser shows no thumbnail of the screen")
                time.sleep(0.3)
            display.click(call_window, (thumbnail[0] + thumbnail[2]) // 2, (thumbnail[1] + thumbnail[3]) // 2)
            time.sleep(DOUBLE_CLICK_S)
            display.screenshot(call_window, screenshots / "call-share-picked.png")
            display.click(call_window, left + width - self.px(70), top + height - self.px(32))

            # Cleo is told ana shares, and gets the screen's pictures.
            screen = display.connection.screen()
            deadline = time.monotonic() + CALL_WAIT
            while True:
                state = self.ok(cleo, "media-stats")
                received = state.get("received", [])
                if state.get("screenSharer") == ANA and received and received[0]["frames"] > 0 and \
                        (received[0]["width"], received[0]["height"]) == (screen.width_in_pixels,
                                                                          screen.height_in_pixels):
                    break
                self.assertLess(time.monotonic(), deadline, f"cleo does not get ana's screen: {state}")
                time.sleep(0.3)
            display.screenshot(call_window, screenshots / "call-sharing.png")

            # A border marks the shared screen: a frame along its edges in
            # the accent colour, the windows inside it shown as before.
            border = self.wait_for_window_named(display, "Shared screen", True)
            self.assertEqual(display.geometry(border), (0, 0, screen.width_in_pixels, screen.height_in_pixels))
            shot = display.screenshot(border, screenshots / "call-share-border.png")
            edges = [(1, screen.height_in_pixels // 2), (screen.width_in_pixels // 2, 1),
                     (screen.width_in_pixels - 2, screen.height_in_pixels // 3),
                     (screen.width_in_pixels // 3, screen.height_in_pixels - 2)]
            self.assertEqual({shot.getpixel(point)[:3] for point in edges}, {ACCENT}, edges)
            inside = (self.px(8), self.px(8), screen.width_in_pixels - self.px(8), screen.height_in_pixels - self.px(8))
            self.assertGreater(len(set(shot.crop(inside).getdata())), 20)

            # The floating bar shows at the top of the shared screen, in
            # its middle; its share button (its right end) stops the share.
            bar = self.wait_for_floating_bar(display, True)
            x, y, bar_width, bar_height = display.geometry(bar)
            self.assertEqual(y, self.px(4))
            self.assertLessEqual(abs(x + bar_width // 2 - screen.width_in_pixels // 2), self.px(2))
            self.assertEqual((bar_width, bar_height), (self.px(104), self.px(44)))
            display.screenshot(bar, screenshots / "call-share-bar.png")
            display.click(bar, bar_width - self.px(22), bar_height // 2)
            deadline = time.monotonic() + CALL_WAIT
            while self.ok(cleo, "call-state").get("screenSharer"):
                self.assertLess(time.monotonic(), deadline, "ana's share did not end")
                time.sleep(0.3)
            self.wait_for_floating_bar(display, False)
            self.wait_for_window_named(display, "Shared screen", False)
            self.ok(cleo, "hangup")
            self.wait_state(cleo, "VV_FSM_READY")
            self.wait_for_call_window(display, False)

    def call_cleo_knowing_ben(self, display, window, cleo, screenshots, prefix):
        """Ana knows ben from his message; cleo's, the newest, opens the
        rail's first row, and ana calls her. Gives the call window once cleo
        is on the hub (ana's tile shows on her side)."""
        ben = self.demo.drivers["ben"]
        self.ok(ben, f"open {ANA}")
        self.ok(ben, f"send {ANA} Call me in if you need me.")
        self.wait_for_unread(display, window, screenshots / f"{prefix}-unread-ben.png")
        self.ok(cleo, f"open {ANA}")
        self.ok(cleo, f"send {ANA} Shall we ask Ben?")
        rail = self.wait_for_unread(display, window, screenshots / f"{prefix}-unread.png")
        self.open_first_row(display, window, rail, screenshots / f"{prefix}-opened.png")
        call_window = self.ana_calls_cleo(display, window, cleo, screenshots)
        call_window.configure(stack_mode=X.Above)
        display.connection.flush()
        self.wait_for_tile(cleo, ANA, lambda tile: True, "ana's tile at cleo's")
        return call_window

    def wait_for_invitation_notice(self, display, call_window, path):
        """The notice: an opaque strip above the call's buttons, in the
        window's middle, for a few seconds."""
        _, _, call_width, call_height = display.geometry(call_window)
        y = call_height - self.px(64 + 16 + 4)
        strip = (call_width // 2 - self.px(10), y, call_width // 2 + self.px(10), y + 1)
        deadline = time.monotonic() + CALL_WAIT
        while set(display.screenshot(call_window, path).crop(strip).getdata()) != {TOAST}:
            self.assertLess(time.monotonic(), deadline, "ana's call window shows no invitation notice")
            time.sleep(0.2)

    def test_a_member_invites_another_into_the_call(self):
        """Ana calls cleo, who invites ben: the hub tells ana, whose call
        window shows who was invited by whom, and ana, who hosts the call,
        records ben among those her hang-up reaches."""
        with self.signed_in_as_ana("window-calls-invite-", "invite-splash.png") as (display, window, cleo,
                                                                                    screenshots):
            call_window = self.call_cleo_knowing_ben(display, window, cleo, screenshots, "invite")
            # Once cleo is on the hub, she invites ben.
            self.assertTrue(self.ok(cleo, f"invite {BEN}")["hubTold"])
            self.wait_for_invitation_notice(display, call_window, screenshots / "call-invite-notice.png")

            # Ana hosts the call: she keeps ben among those her hang-up
            # reaches.
            self.client.wait_for_line("[VV SDK AVCM] the hub names 1 invited users", CALL_WAIT)
            self.end_call_button(display, call_window)
            self.wait_state(cleo, "VV_FSM_READY")
            self.wait_for_call_window(display, False)

    def test_the_host_invites_from_the_call_window(self):
        """Ana, in a call with cleo, opens Participants in the call window,
        picks ben under Add people and adds him: ben's client rings with
        the invitation, ana's window shows the notice, and ana's hang-up
        ends ben's ring too."""
        with self.signed_in_as_ana("window-calls-add-", "add-splash.png") as (display, window, cleo, screenshots):
            ben = self.demo.drivers["ben"]
            call_window = self.call_cleo_knowing_ben(display, window, cleo, screenshots, "add")
            _, _, call_width, call_height = display.geometry(call_window)

            # Participants, over the tiles' top right corner: the drawer
            # lists the call's people; its Add people button (the
            # footer's middle) opens the contacts, where ben, not in the
            # call, is the first row that takes a click.
            drawer_left = call_width - min(call_width, self.px(360))
            add_people = (drawer_left + min(call_width, self.px(360)) // 2, call_height - self.px(64 + 33))
            deadline = time.monotonic() + CALL_WAIT
            while display.screenshot(call_window, screenshots / "add-drawer.png").getpixel(
                    (drawer_left + self.px(8), self.px(8)))[:3] != (255, 255, 255):
                self.assertLess(time.monotonic(), deadline, "Participants does not open the drawer")
                display.click(call_window, call_width - self.px(16 + 56), self.px(16 + 16))
                time.sleep(0.5)
            display.click(call_window, *add_people)
            time.sleep(DOUBLE_CLICK_S)
            display.screenshot(call_window, screenshots / "add-people.png")
            display.click(call_window, drawer_left + self.px(120), self.px(72))
            time.sleep(DOUBLE_CLICK_S)
            display.screenshot(call_window, screenshots / "add-picked.png")
            # Add, the right one of the footer's two buttons.
            display.click(call_window, call_width - self.px(16 + 50), call_height - self.px(64 + 16 + 17))

            # Ben's client rings with the invitation; ana sees the notice.
            self.wait_state(ben, "VV_FSM_RINGING")
            self.wait_for_invitation_notice(display, call_window, screenshots / "add-notice.png")

            # Ana's hang-up reaches ben, whose ring ends.
            self.end_call_button(display, call_window)
            self.wait_state(cleo, "VV_FSM_READY")
            self.wait_state(ben, "VV_FSM_READY")
            self.wait_for_call_window(display, False)

    def test_a_call_between_two_desktops(self):
        """Ana's desktop calls ben's desktop with a click; ben's banner
        shows and a click answers; each call window paints the other's
        camera (a moving picture); ana's hang-up closes both call windows
        and leaves one completed call in the conversation."""
        if self.scale != 1:
            self.skipTest("two desktops are shown at 1x")
        self.test_camera = True
        with self.signed_in_as_ana("window-calls-desktops-", "desktops-splash.png") as (display, window, _,
                                                                                        screenshots):
            ben = self.demo.drivers["ben"]
            conversation = self.ok(ben, f"open {ANA}")["vGroupId"]
            with self.second_desktop("ben", screenshots) as (ben_display, ben_window, _):
                # Ben's message (from his other device) opens the
                # conversation in ana's window.
                self.ok(ben, f"send {ANA} Ready when you are.")
                rail = self.wait_for_unread(display, window, screenshots / "desktops-unread.png")
                self.open_first_row(display, window, rail, screenshots / "desktops-opened.png")
                self.click_call_and_start(display, window, screenshots)
                self.wait_for_banner(ben_display, ben_window, True, screenshots / "desktops-banner.png")
                self.banner_button(ben_display, ben_window, accept=True)
                windows = [(display, self.wait_for_call_window(display, True), "ana"),
                           (ben_display, self.wait_for_call_window(ben_display, True), "ben")]
                # Each side starts its camera (the bar's middle button) and
                # sees the other's moving picture in the second tile.
                for shown, call_window, name in windows:
                    call_window.configure(stack_mode=X.Above)
                    shown.connection.flush()
                    _, _, call_width, call_height = shown.geometry(call_window)
                    time.sleep(DOUBLE_CLICK_S)
                    shown.click(call_window, call_width // 2, call_height - self.px(32))
                for shown, call_window, name in windows:
                    self.wait_for_moving_video(shown, call_window, screenshots, f"desktops-{name}")
                known = set()
                self.end_call_button(display, windows[0][1])
                self.wait_for_call_window(display, False)
                self.wait_for_call_window(ben_display, False)
                self.assertEqual(self.new_call_message(ben, conversation, known)["kind"], COMPLETED)
                # Each window's newest message is the call: ana's own, and
                # the other's in ben's.
                for shown, main, name, kind in ((display, window, "ana", "own"),
                                                (ben_display, ben_window, "ben", "other")):
                    _, _, width, height = shown.geometry(main)
                    pane = (self.rail_width(shown, main) + self.px(8), self.px(110), width - self.px(8),
                            height - self.px(70))
                    self.wait_for_newest_bubble(shown, main, pane, kind, screenshots / f"desktops-{name}-ended.png",
                                                CALL_WAIT)

    def wait_for_floating_bar(self, display, shown):
        return self.wait_for_window_named(display, "Screen sharing", shown)

    def wait_for_window_named(self, display, title, shown):
        deadline = time.monotonic() + CALL_WAIT
        while True:
            window = display.find_window(title)
            if (window is not None) == shown:
                return window
            self.assertLess(time.monotonic(), deadline, f"{title} " + ("did not show" if shown else "stayed"))
            time.sleep(0.2)

    def test_calls_placed_at_once_keep_one_window(self):
        with self.signed_in_as_ana("window-calls-at-once-", "at-once-splash.png") as (display, window, cleo,
                                                                                      screenshots):
            conversation = self.ok(cleo, f"open {ANA}")["vGroupId"]
            self.ok(cleo, f"send {ANA} Shall we talk?")
            rail = self.wait_for_unread(display, window, screenshots / "at-once-unread.png")
            self.open_first_row(display, window, rail, screenshots / "at-once-opened.png")
            # Ana's start waits for the server's answer, so she has no call
            # id yet when cleo's call reaches her: hers gives way.
            server = self.demo.server
            server.control("/_control/script", {"path": "/initCall.php", "hold": True})
            self.click_call_and_start(display, window, screenshots)
            deadline = time.monotonic() + CALL_WAIT
            while not any(entry.get("target", "").endswith("/initCall.php")
                          for entry in json.loads(server.control("/_control/requests"))):
                self.assertLess(time.monotonic(), deadline, "ana's start never reached the server")
                time.sleep(0.2)
            call_window = self.wait_for_call_window(display, True)
            self.ok(cleo, f"call {ANA}")
            # Ana's program answers the call that won, in the window it has.
            self.wait_state(cleo, "VV_FSM_CONNECTED_OUTGOING")
            self.assertEqual(sum(CLOSED in line for line in list(self.client.lines)), 0)
            self.assertEqual(display.find_window("Call").id, call_window.id)
            _, _, call_width, call_height = display.geometry(call_window)
            self.wait_for_colour(display, call_window, (0, 0, call_width, call_height), TILE,
                                 screenshots / "at-once-call-window.png", CALL_WAIT)
            # The answer to the start that gave way changes nothing.
            self.assertEqual(json.loads(server.control("/_control/release", {"path": "/initCall.php"}))["released"], 1)
            self.end_call_button(display, call_window)
            self.wait_state(cleo, "VV_FSM_READY")
            self.wait_for_call_window(display, False)
            self.assertEqual(self.new_call_message(cleo, conversation, set())["kind"], COMPLETED)
            self.assert_no_grid_binding_loop()

    def test_logout_during_a_call_ends_it(self):
        with self.signed_in_as_ana("window-calls-logout-", "logout-splash.png") as (display, window, cleo,
                                                                                    screenshots):
            self.ok(cleo, f"call {ANA}")
            self.wait_for_banner(display, window, True, screenshots / "logout-banner.png")
            self.banner_button(display, window, accept=True)
            self.wait_state(cleo, "VV_FSM_CONNECTED_OUTGOING")
            call_window = self.wait_for_call_window(display, True)
            # The call window out of the way (no window manager), the main
            # window's side menu (Ctrl+/) and its "Log out".
            _, _, width, height = display.geometry(window)
            call_window.configure(x=0, y=height - self.px(40))
            display.connection.flush()
            drawer = (self.px(150), self.px(240), self.px(160), self.px(250))
            deadline = time.monotonic() + CALL_WAIT
            while (255, 255, 255) not in display.screenshot(window, screenshots / "logout-menu.png").crop(
                    drawer).getdata():
                self.assertLess(time.monotonic(), deadline, "the side menu did not open")
                display.click(window, width - self.px(100), height // 2)
                display.key("slash", ctrl=True)
                time.sleep(0.5)
            time.sleep(0.5)  # the drawer's opening animation ends
            display.click(window, self.px(50), self.px(281))  # "Log out", under Support
            self.wait_for_call_window(display, False)
            self.wait_state(cleo, "VV_FSM_READY")
            display.screenshot(window, screenshots / "logged-out.png")


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
