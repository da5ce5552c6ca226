"""The device check of calls in the real window, against `make run`'s demo
network with cleo's headless client in her own process, and a PulseAudio
server of the test's own (two null sinks asked for under one name, a pipe
source the test plays into, a null sink's monitor as the default
microphone):

- the conversation header's call button opens the device check, which
  lists the sound server's devices; the microphone chosen with the
  drop-down (the pipe source) moves the level bar while a tone plays into
  it and lets it fall in silence;
- the speaker row's test link plays the test sound, heard on the chosen
  speaker's monitor;
- Start begins the call: cleo rings and answers, and the call's microphone
  is the chosen one (the sound server shows the program recording from the
  pipe source, and from nothing else);
- the caller hears the ring-back tone while cleo's client rings;
- the call window's Settings button opens the call's settings with the
  device rows; closing it leaves the call running; End call ends it;
- cleo calls: the banner's ringtone is heard, and Decline silences it;
- cleo starts a meeting in a room: ana's banner's Join Meeting opens the
  device check, and its Join puts ana in the meeting;
- ana starts a meeting in a room: the device check's Call Mode chooser
  offers Presenter Mode, and the meeting starts as a broadcast;
- in a meeting of three (ben joins too), a microphone and a speaker chosen
  in the call's settings reach the running call: the program records from
  the new microphone (cleo still gets ana's sound) and plays cleo's voice
  on the new speaker; with the tone turned on in the settings' Calling
  page, ben leaving is heard on the default speaker.

    test_window_call_devices.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import ACCENT, run_tests  # noqa: E402
import test_window_calls as calls  # noqa: E402
from test_window_calls import device_check_point  # noqa: E402

CALL_WAIT = 60
WHITE = (255, 255, 255)
# The device check's card, in the layout's units.
CARD_WIDTH, CARD_HEIGHT, HEADER = 720, 482, 72
MICROPHONE_ROW, SPEAKER_ROW = 112, 236
DOUBLE_CLICK_S = 0.6


class SoundServer:
    """A PulseAudio daemon on a socket in the test's folder."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.socket = self.folder / "native"
        self.fifo = self.folder / "mic.fifo"
        args = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1",
                "-L", "module-null-sink sink_name=room rate=48000 channels=2",
                "-L", "module-null-sink sink_name=room rate=48000 channels=2",
                "-L", f"module-pipe-source source_name=pipe_mic file={self.fifo} format=s16le rate=8000 channels=1"]
        env = dict(os.environ, HOME=str(folder), XDG_RUNTIME_DIR=str(folder), DBUS_SESSION_BUS_ADDRESS="")
        self.process = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = dict(env, PULSE_SERVER=f"unix:{self.socket}")
        deadline = time.monotonic() + 20
        while subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError("the private sound server did not start")
            time.sleep(0.1)
        self.pactl("set-default-source", "room.monitor")
        self.pactl("set-default-sink", "room")
        self._writer = None

    def pactl(self, *args):
        return subprocess.run(["pactl", *args], env=self.env, capture_output=True, text=True, check=True).stdout

    def source_index(self, name):
        for line in self.pactl("list", "short", "sources").splitlines():
            fields = line.split("\t")
            if fields[1] == name:
                return fields[0]
        raise AssertionError(f"no source {name}")

    def recording_sources(self):
        """The sources something records from, by index."""
        return [line.split("\t")[1] for line in self.pactl("list", "short", "source-outputs").splitlines() if line]

    def play(self, amplitude, seconds):
        """A 440 Hz tone into the pipe source, written on a thread (the pipe
        takes it at the sound server's pace)."""
        frames = int(8000 * seconds)
        data = b"".join(struct.pack("<h", int(amplitude * 32767 * math.sin(2 * math.pi * 440 * i / 8000)))
                        for i in range(frames))

        def write():
            with open(self.fifo, "wb") as pipe:
                pipe.write(data)

        if self._writer:
            self._writer.join(30)
        self._writer = threading.Thread(target=write, daemon=True)
        self._writer.start()

    def record(self, source):
        return subprocess.Popen(["parec", "-d", source, "--format=s16le", "--rate=48000", "--channels=2", "--raw"],
                                env=self.env, stdout=subprocess.PIPE)

    def stop(self):
        if self._writer:
            self._writer.join(30)
        self.process.terminate()
        self.process.wait(10)


BEN = "ben@demo.example"
# The settings' pages, 41 high from 8 under the header (56): Calling is
# the fifth.
SETTINGS_HEADER, SETTINGS_PAGE_ROW, CALLING_PAGE = 56, 41, 4
# The call's settings drawer (376 wide at the window's right): its rows'
# tops in the drawer, under its title (56).
DRAWER_WIDTH, DRAWER_TITLE = 376, 56
DRAWER_MICROPHONE_ROW, DRAWER_SPEAKER_ROW = 80, 172


def loudest(raw):
    count = len(raw) // 2
    return max((abs(v) for v in struct.unpack(f"<{count}h", raw[:count * 2])), default=0)


class WindowCallDevicesTest(PeerSteps, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sound_folder = tempfile.TemporaryDirectory(prefix="zemvo-devices-sound-")
        cls.sound = SoundServer(cls.sound_folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.sound.stop()
        cls.sound_folder.cleanup()

    def program_environment(self, display):
        env = super().program_environment(display)
        env["PULSE_SERVER"] = self.sound.env["PULSE_SERVER"]
        return env

    def ok(self, driver, line, timeout=120):
        answer = driver.command(line, timeout=timeout)
        self.assertTrue(answer.get("ok"), (line, answer, "\n".join(driver.stderr_lines[-60:])))
        return answer

    def wait_state(self, driver, state):
        self.ok(driver, f"wait-call-state {state} {CALL_WAIT}", CALL_WAIT + 30)

    def card(self, display, window):
        """Where a point of the device check's card (in the layout's units
        from its top left corner) lies in the window."""
        return device_check_point(self, display, window)

    def wait_for_card(self, display, window, shown, path):
        """The card over the dimmed window: the rail's corner is dark while
        it shows."""
        deadline = time.monotonic() + CALL_WAIT
        while True:
            _, _, _, height = display.geometry(window)
            image = display.screenshot(window, path)
            corner = image.getpixel((self.px(5), height - self.px(10)))[:3]
            if (max(corner) < 200) == shown:
                return image
            self.assertLess(time.monotonic(), deadline, "the device check " + ("did not show" if shown else "stayed"))
            time.sleep(0.3)

    def level_bar(self, display, window, row, path):
        """The level bar of the row whose top is at `row` (the body's units)."""
        at = self.card(display, window)
        top = HEADER + row + 76 - 16 - 12
        left, upper = at(16 + 12, top + 2)
        right, lower = at(16 + 12 + 16 * 13, top + 10)
        return display.screenshot(window, path).crop((left, upper, right, lower))

    def wait_for_level(self, display, window, lit, path):
        """Until the microphone's bar has some bubble lit (or none)."""
        deadline = time.monotonic() + CALL_WAIT
        while True:
            colours = set(c[:3] for c in self.level_bar(display, window, MICROPHONE_ROW, path).getdata())
            others = colours - {WHITE} - {c for c in colours if max(c) - min(c) < 8}
            if bool(others) == lit:
                return
            self.assertLess(time.monotonic(), deadline, "the microphone's level bar " +
                            ("did not move" if lit else "stayed lit") + f": {colours}")
            time.sleep(0.2)

    def choose(self, display, window, row, steps):
        """Opens the row's drop-down and moves `steps` entries down."""
        display.click(window, *self.card(display, window)(16 + 328 - 8 - 78, HEADER + row + 24))
        time.sleep(DOUBLE_CLICK_S)  # the drop-down's opening
        for _ in range(steps):
            display.key("Down")
        display.key("Return")

    def wait_for_sound(self, what, cause=None):
        """Until the default speaker's monitor carries a loud sound; `cause`
        runs once the recording runs (a short sound is not missed)."""
        recorder = self.sound.record("room.monitor")
        try:
            if cause:
                os.read(recorder.stdout.fileno(), 1)
                cause()
            deadline = time.monotonic() + CALL_WAIT
            heard = b""
            while loudest(heard) < 8000:
                self.assertLess(time.monotonic(), deadline, f"{what} was not heard")
                heard += os.read(recorder.stdout.fileno(), 65536)
        finally:
            recorder.kill()
            recorder.wait()

    def wait_for_no_playback(self, what):
        """Until nothing plays on the sound server."""
        deadline = time.monotonic() + CALL_WAIT
        while self.sound.pactl("list", "short", "sink-inputs").strip():
            self.assertLess(time.monotonic(), deadline, f"{what} kept playing")
            time.sleep(0.2)

    def test_devices_are_checked_and_used(self):
        with self.signed_in_as_ana("window-call-devices-", "devices-splash.png") as (display, window, cleo,
                                                                                       screenshots):
            self.ok(cleo, f"open {ANA}")
            self.ok(cleo, f"send {ANA} Call me?")
            rail = self.wait_for_unread(display, window, screenshots / "devices-unread.png")
            self.open_first_row(display, window, rail, screenshots / "devices-opened.png")

            # The header's call button opens the device check.
            _, _, width, _ = display.geometry(window)
            display.click(window, width - self.px(16 + 32 + 12 + 16), self.px(28))
            self.wait_for_card(display, window, True, screenshots / "call-devices.png")
            self.ok(cleo, "wait-call-state VV_FSM_READY 5")  # nothing rings yet

            # The pipe source, third of the microphones: a tone lights the
            # level bar, silence lets it fall.
            self.choose(display, window, MICROPHONE_ROW, 2)
            self.sound.play(0.0, 1.0)
            self.wait_for_level(display, window, False, screenshots / "devices-quiet.png")
            self.sound.play(0.8, 4.0)
            self.wait_for_level(display, window, True, screenshots / "devices-meter.png")
            display.screenshot(window, screenshots / "call-devices-meter.png")
            self.sound.play(0.0, 4.0)
            self.wait_for_level(display, window, False, screenshots / "devices-quiet-again.png")

            # The speaker test is heard on the chosen (the default) speaker.
            self.wait_for_no_playback("a sound before the test")
            display.click(window, *self.card(display, window)(16 + 96 + 14, HEADER + SPEAKER_ROW + 24))
            self.wait_for_sound("the test sound")

            # Start: the call rings at cleo; once answered, the program
            # records from the pipe source, which it was told to use.
            self.sound.play(0.0, 1.0)
            display.click(window, *self.card(display, window)(CARD_WIDTH - 24 - 60, CARD_HEIGHT - 16 - 41))
            # (The call window, placed over the main window without a window
            # manager, hides where the card was: the ring tells.)
            self.wait_state(cleo, "VV_FSM_RINGING")
            display.screenshot(window, screenshots / "devices-started.png")
            # Ana hears the ring-back tone while cleo's client rings.
            self.wait_for_sound("the ring-back tone")
            self.ok(cleo, "answer")
            self.wait_state(cleo, "VV_FSM_CONNECTED_INCOMING")
            pipe = self.sound.source_index("pipe_mic")
            deadline = time.monotonic() + CALL_WAIT
            while self.sound.recording_sources() != [pipe]:
                self.assertLess(time.monotonic(), deadline,
                                f"the call records from {self.sound.recording_sources()}, not {pipe}")
                time.sleep(0.2)

            call_window = display.find_window("Call")
            self.assertIsNotNone(call_window)
            _, _, call_width, call_height = display.geometry(call_window)
            # The call's settings: the drawer at the window's right lists the
            # devices; closing it leaves the call running.
            drawer = (call_width - self.px(300), self.px(20), call_width - self.px(280), self.px(40))
            bar = call_height - self.px(32)
            display.click(call_window, call_width - self.px(16 + 48), bar)
            self.wait_for_colour(display, call_window, drawer, WHITE, screenshots / "call-settings.png", CALL_WAIT)
            time.sleep(DOUBLE_CLICK_S)
            display.click(call_window, call_width - self.px(16 + 48), bar)
            deadline = time.monotonic() + CALL_WAIT
            while WHITE in display.screenshot(call_window, screenshots / "call-settings-closed.png").crop(
                    drawer).getdata():
                self.assertLess(time.monotonic(), deadline, "the call's settings stayed")
                time.sleep(0.2)
            self.ok(cleo, "wait-call-state VV_FSM_CONNECTED_INCOMING 5")
            # End call, the right one of the buttons at the bottom.
            display.click(call_window, call_width // 2 + self.px(120), call_height - self.px(32))
            self.wait_state(cleo, "VV_FSM_READY")
            self.wait_for_no_playback("the call's sound")

            # Cleo calls: the banner rings with the ringtone; a click on
            # Decline silences it.
            self.ok(cleo, f"call {ANA}")
            calls.WindowCallsTest.wait_for_banner(self, display, window, True, screenshots / "devices-banner.png")
            self.wait_for_sound("the ringtone")
            calls.WindowCallsTest.banner_button(self, display, window, accept=False)
            calls.WindowCallsTest.wait_for_banner(self, display, window, False, screenshots / "devices-declined.png")
            self.wait_for_no_playback("the ringtone")
            self.ok(cleo, "wait-call-state VV_FSM_READY 90", 120)

    def device_list(self, kind, since):
        """The sound devices the program listed last (after log line
        `since`), as it logs them: "available microphones" or "speakers"."""
        deadline = time.monotonic() + CALL_WAIT
        marker = f"[VV AV Selection] available {kind} ("
        while True:
            lines = [line for line in self.client.lines[since:] if marker in line]
            if lines:
                listed = lines[-1][lines[-1].index(marker) + len(marker) - 1:]
                return re.findall(r'"((?:[^"\\]|\\.)*)"', listed)
            self.assertLess(time.monotonic(), deadline, f"the program listed no {kind}")
            time.sleep(0.2)

    def choose_in_drawer(self, display, call_window, row, devices, name):
        """Opens the drawer row's drop-down and picks `name`: to the list's
        end, then up to it, whatever was marked before."""
        _, _, width, _ = display.geometry(call_window)
        display.click(call_window, width - self.px(DRAWER_WIDTH) + self.px(16 + 328 - 8 - 78),
                      self.px(DRAWER_TITLE + row + 24))
        time.sleep(DOUBLE_CLICK_S)  # the drop-down's opening
        for _ in devices:
            display.key("Down")
        for _ in range(len(devices) - 1 - devices.index(name)):
            display.key("Up")
        display.key("Return")

    def sink_index(self, name):
        for line in self.sound.pactl("list", "short", "sinks").splitlines():
            fields = line.split("\t")
            if fields[1] == name:
                return fields[0]
        raise AssertionError(f"no sink {name}")

    def playing_on(self):
        """The sinks something plays on, by index."""
        return [line.split("\t")[1] for line in self.sound.pactl("list", "short", "sink-inputs").splitlines() if line]

    def wait_until(self, holds, what):
        deadline = time.monotonic() + CALL_WAIT
        while not holds():
            self.assertLess(time.monotonic(), deadline, what)
            time.sleep(0.2)

    def audio_from(self, driver):
        """The sound packets the driver got, from anybody."""
        received = self.ok(driver, "media-stats").get("received", [])
        return sum(entry.get("audioPackets", 0) for entry in received)

    def turn_on_leave_tone(self, display, window, screenshots):
        """The settings' Calling page (Ctrl+,): its last switch, the tone
        when participants leave, clicked on; back with Escape."""
        rail = self.rail_width(display, window)
        _, _, width, height = display.geometry(window)
        display.key("comma", ctrl=True)
        page_y = self.px(SETTINGS_HEADER + 8 + CALLING_PAGE * SETTINGS_PAGE_ROW + SETTINGS_PAGE_ROW // 2)
        display.click(window, rail + self.px(60), page_y)
        # The switches stand alone at the pane's right end: their rows.
        band = (width - self.px(84), self.px(SETTINGS_HEADER + 4), width - self.px(4), height)
        deadline = time.monotonic() + CALL_WAIT
        before = None
        while True:
            image = display.screenshot(window, screenshots / "call-settings-page.png")
            crop = image.crop(band)
            rows = [y for y in range(crop.height)
                    if any(max(c[:3]) - min(c[:3]) > 8 or max(c[:3]) < 230
                           for c in crop.crop((0, y, crop.width, y + 1)).getdata())]
            switches = []
            for y in rows:
                if switches and y - switches[-1][1] <= 1:
                    switches[-1][1] = y
                else:
                    switches.append([y, y])
            # Tracks 22 high; the same two in two screenshots in a row (the
            # page has settled).
            switches = [s for s in switches if self.px(18) <= s[1] - s[0] + 1 <= self.px(30)]
            if len(switches) == 2 and switches == before:
                break
            before = switches
            self.assertLess(time.monotonic(), deadline, f"the Calling page shows no two switches: {switches}")
            time.sleep(0.3)
        top, bottom = switches[1]
        centre = band[1] + (top + bottom) // 2
        xs = [x for x in range(crop.width)
              if any(max(c[:3]) < 230 for c in crop.crop((x, top, x + 1, bottom + 1)).getdata())]
        display.click(window, band[0] + (min(xs) + max(xs)) // 2, centre)
        self.wait_for_colour(display, window, (band[0], centre - self.px(10), band[2], centre + self.px(10)),
                             ACCENT, screenshots / "call-settings-page-on.png", CALL_WAIT)
        display.key("Escape")

    def test_devices_change_in_the_call_and_leaving_is_heard(self):
        # Cleo's voice and the one ana changes to: tone sources of the
        # test's sound server, which the demo's drivers use too.
        voices = [self.sound.pactl("load-module", "module-sine-source", f"source_name={name}",
                                   f"frequency={frequency}").strip()
                  for name, frequency in (("cleo_voice", 440), ("ana_voice", 880))]
        before = os.environ.get("PULSE_SERVER")
        os.environ["PULSE_SERVER"] = self.sound.env["PULSE_SERVER"]
        try:
            with self.signed_in_as_ana("window-call-changes-", "changes-splash.png") as (display, window, cleo,
                                                                                          screenshots):
                ben = self.demo.drivers["ben"]
                self.turn_on_leave_tone(display, window, screenshots)
                room = self.ok(cleo, f"room-create Standup {ANA},{BEN}")["vGroupId"]
                self.ok(cleo, f"room-send {room} Meeting now")
                self.wait_for_unread(display, window, screenshots / "changes-unread.png")
                self.wait_for_conversation(ben, "Standup")

                # Three in cleo's meeting: ana through the banner and the
                # check, ben answering his ring.
                self.ok(cleo, f"call {room}")
                calls.WindowCallsTest.wait_for_banner(self, display, window, True,
                                                      screenshots / "changes-banner.png")
                calls.WindowCallsTest.banner_button(self, display, window, accept=True)
                self.wait_for_card(display, window, True, screenshots / "changes-check.png")
                display.click(window, *self.card(display, window)(CARD_WIDTH - 24 - 60, CARD_HEIGHT - 16 - 41))
                self.wait_state(ben, "VV_FSM_RINGING")
                self.ok(ben, "answer")
                self.wait_until(lambda: len(self.ok(cleo, "call-state").get("members", [])) == 2,
                                "ana and ben are not both in cleo's meeting")
                call_window = display.find_window("Call")
                self.assertIsNotNone(call_window)
                _, _, call_width, call_height = display.geometry(call_window)

                # Cleo speaks: ana's program plays her on the default speaker.
                self.ok(cleo, "microphone cleo_voice")
                room_sink, other_sink = self.sink_index("room"), self.sink_index("room.2")
                self.wait_until(lambda: set(self.playing_on()) == {room_sink},
                                f"cleo is not heard on ana's default speaker: {self.playing_on()}")

                # The call's settings: another microphone and the other
                # speaker, each at once in the running call.
                since = len(self.client.lines)
                display.click(call_window, call_width - self.px(16 + 48), call_height - self.px(32))
                drawer = (call_width - self.px(300), self.px(20), call_width - self.px(280), self.px(40))
                self.wait_for_colour(display, call_window, drawer, WHITE, screenshots / "changes-drawer.png",
                                     CALL_WAIT)
                microphones = self.device_list("microphones", since)
                speakers = self.device_list("speakers", since)
                cleo_voice, ana_voice = self.sound.source_index("cleo_voice"), self.sound.source_index("ana_voice")
                self.assertNotIn(ana_voice, self.sound.recording_sources())
                self.choose_in_drawer(display, call_window, DRAWER_MICROPHONE_ROW, microphones, "ana_voice")
                self.wait_until(lambda: sorted(self.sound.recording_sources()) == sorted([ana_voice, cleo_voice]),
                                f"the call does not record from ana_voice: {self.sound.recording_sources()}")
                # Ana's sound still reaches cleo, from the new microphone.
                heard = self.audio_from(cleo)
                self.wait_until(lambda: self.audio_from(cleo) > heard + 50,
                                f"cleo gets no more sound from ana: {heard}, {self.ok(cleo, 'media-stats')}")
                display.screenshot(call_window, screenshots / "changes-microphone.png")
                time.sleep(DOUBLE_CLICK_S)
                self.choose_in_drawer(display, call_window, DRAWER_SPEAKER_ROW, speakers, "room.2")
                self.wait_until(lambda: set(self.playing_on()) == {other_sink},
                                f"cleo is not heard on the chosen speaker: {self.playing_on()}")
                time.sleep(DOUBLE_CLICK_S)
                display.click(call_window, call_width - self.px(16 + 48), call_height - self.px(32))

                # Ben leaves: the tone is heard on the default speaker, where
                # nothing else plays now.
                self.wait_for_sound("the tone when ben left", lambda: self.ok(ben, "hangup"))
                display.screenshot(call_window, screenshots / "changes-ben-left.png")
                # End call, the right one of the buttons at the bottom.
                display.click(call_window, call_width // 2 + self.px(120), call_height - self.px(32))
                self.wait_until(lambda: display.find_window("Call") is None, "the call window stayed")
                self.ok(cleo, "hangup")
                self.ok(cleo, "wait-call-state VV_FSM_READY 30")
        finally:
            if before is None:
                os.environ.pop("PULSE_SERVER", None)
            else:
                os.environ["PULSE_SERVER"] = before
            for voice in voices:
                self.sound.pactl("unload-module", voice)

    def test_a_meeting_is_started_in_presenter_mode(self):
        """Before a meeting is started in a room the device check asks how
        it runs; Presenter Mode starts it as a broadcast, and cleo is
        rung."""
        with self.signed_in_as_ana("window-call-presenter-", "presenter-splash.png") as (display, window, cleo,
                                                                                           screenshots):
            room = self.ok(cleo, f"room-create Standup {ANA}")["vGroupId"]
            self.ok(cleo, f"room-send {room} Present when ready")
            rail = self.wait_for_unread(display, window, screenshots / "presenter-unread.png")
            self.open_first_row(display, window, rail, screenshots / "presenter-opened.png")
            # A room's header has its menu button right of the call button.
            _, _, width, _ = display.geometry(window)
            display.click(window, width - self.px(16 + 32 + 12 + 32 + 12 + 16), self.px(28))
            self.wait_for_card(display, window, True, screenshots / "presenter-check.png")
            # The chooser's two choices side by side above the devices:
            # Meeting (ticked) and Presenter Mode.
            at = device_check_point(self, display, window, calls.MEETING_CARD_HEIGHT)
            meeting, presenter = at(16 + 16 + 10, HEADER + 16 + 16 + 24 + 8 + 16), \
                at(16 + 16 + 320 + 16 + 10, HEADER + 16 + 16 + 24 + 8 + 16)
            image = display.screenshot(window, screenshots / "presenter-modes.png")
            self.assertEqual(image.getpixel(meeting)[:3], ACCENT)
            self.assertNotEqual(image.getpixel(presenter)[:3], ACCENT)
            display.click(window, *presenter)
            deadline = time.monotonic() + CALL_WAIT
            while display.screenshot(window, screenshots / "presenter-picked.png").getpixel(presenter)[:3] != ACCENT:
                self.assertLess(time.monotonic(), deadline, "Presenter Mode was not ticked")
                time.sleep(0.2)
            display.click(window, *at(CARD_WIDTH - 24 - 60, calls.MEETING_CARD_HEIGHT - 16 - 41))
            self.client.wait_for_line("[VV QM] starting a meeting, presenter mode: true", CALL_WAIT)
            self.wait_state(cleo, "VV_FSM_RINGING")
            call_window = calls.WindowCallsTest.wait_for_call_window(self, display, True)
            calls.WindowCallsTest.end_call_button(self, display, call_window)
            self.wait_state(cleo, "VV_FSM_READY")

    def test_meeting_is_joined_through_the_check(self):
        with self.signed_in_as_ana("window-call-meeting-", "meeting-splash.png") as (display, window, cleo,
                                                                                       screenshots):
            room = self.ok(cleo, f"room-create Standup {ANA}")["vGroupId"]
            self.ok(cleo, f"room-send {room} Meeting in a minute")
            self.wait_for_unread(display, window, screenshots / "meeting-unread.png")

            # Cleo starts a meeting in the room; ana's banner offers to join
            # it, and joining goes through the device check first.
            self.ok(cleo, f"call {room}")
            calls.WindowCallsTest.wait_for_banner(self, display, window, True, screenshots / "meeting-banner.png")
            calls.WindowCallsTest.banner_button(self, display, window, accept=True)
            self.wait_for_card(display, window, True, screenshots / "meeting-check.png")
            self.assertIsNone(display.find_window("Call"))
            display.click(window, *self.card(display, window)(CARD_WIDTH - 24 - 60, CARD_HEIGHT - 16 - 41))
            # Ana is in cleo's meeting on the hub.
            deadline = time.monotonic() + CALL_WAIT
            while not self.ok(cleo, "call-state").get("members"):
                self.assertLess(time.monotonic(), deadline, "ana did not join the meeting")
                time.sleep(0.3)
            self.assertIsNotNone(display.find_window("Call"))
            self.ok(cleo, "hangup")
            self.ok(cleo, "wait-call-state VV_FSM_READY 30")


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
