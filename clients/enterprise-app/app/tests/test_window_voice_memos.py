"""Voice memos in the real window, between separate processes, with a
sound server of the test's own: its microphone hears a 440 Hz tone (the
monitor of a null sink that sox's tone plays into), its speaker is a null
sink whose monitor the test records.

Ana opens her conversation with cleo, clicks the microphone, records about
three seconds, stops, listens (the preview plays the tone into the
speaker), and sends; nothing the program writes meanwhile is the memo in
the clear (an inotify watch reads every file it writes). Cleo's headless
client receives a "voice memo.wav"
and downloads it: `sox --i` accepts its header, and its samples hold the
tone (the strongest frequency within 2% of 440 Hz). Ana's own memo row
then plays it again with a click: its progress bar fills and the speaker
hears the tone.

Memos that cannot be played say why in their rows: one whose bytes are no
WAV (cleo sends it as a memo), and one whose stored object is gone before
ana plays it; ana's copy of the first stays as it came. With a sound
server that has no microphone at all, the microphone button says so in a
box and no recording starts.

    test_window_voice_memos.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest
import wave
from pathlib import Path

import numpy

sys.path.insert(0, str(Path(__file__).resolve().parent))
from demo_steps import ANA, PeerSteps  # noqa: E402
from window_steps import ACCENT, run_tests  # noqa: E402
from plain_file_watch import PlainWavWatch  # noqa: E402

TONE = 440
RATE = 8000
DANGER = (0xd0, 0x02, 0x1b)      # the recording's dot and Stop
ACCENT_DARK = (0xba, 0x64, 0x00)  # play and Send


def near(colour, target, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour[:3], target))


def runs(values, gap):
    """Groups of sorted numbers no more than `gap` apart: [(first, last)]."""
    groups = []
    for v in sorted(values):
        if groups and v - groups[-1][1] <= gap:
            groups[-1][1] = v
        else:
            groups.append([v, v])
    return groups


def strongest_frequency(samples, rate):
    samples = numpy.asarray(samples, dtype=float)
    samples = samples - samples.mean()
    spectrum = numpy.abs(numpy.fft.rfft(samples * numpy.hanning(len(samples))))
    return numpy.argmax(spectrum) * rate / len(samples)


def rms(samples):
    samples = numpy.asarray(samples, dtype=float)
    return float(numpy.sqrt(numpy.mean(samples ** 2))) if len(samples) else 0.0


class SoundServer:
    """A PulseAudio daemon on a socket in its folder: the speaker (a null
    sink) and a room (another null sink, its monitor the microphone) that
    a 440 Hz tone plays into."""

    def __init__(self, folder, devices=True):
        """Without devices: no sink and no source at all."""
        self.folder = Path(folder)
        self.socket = self.folder / "native"
        self.tone = self.player = self.monitor = None
        args = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1"]
        if devices:
            args += ["-L", f"module-null-sink sink_name=zemvo_speaker rate={RATE} channels=1",
                     "-L", f"module-null-sink sink_name=zemvo_room rate={RATE} channels=1"]
        env = dict(os.environ, HOME=str(folder), XDG_RUNTIME_DIR=str(folder), DBUS_SESSION_BUS_ADDRESS="")
        self.process = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = dict(env, PULSE_SERVER=f"unix:{self.socket}")
        deadline = time.monotonic() + 20
        while subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError("the private sound server did not start")
            time.sleep(0.1)
        if not devices:
            return
        for command in (["set-default-sink", "zemvo_speaker"], ["set-default-source", "zemvo_room.monitor"]):
            subprocess.run(["pactl", *command], env=self.env, check=True, timeout=30)
        raw = ["--rate", str(RATE), "--channels=1", "--format=s16le", "--raw"]
        self.tone = subprocess.Popen(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed-integer",
                                      "-t", "raw", "-", "synth", "900", "sine", str(TONE), "vol", "0.5"],
                                     env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.player = subprocess.Popen(["pacat", "--playback", "--device=zemvo_room", *raw], env=self.env,
                                       stdin=self.tone.stdout, stderr=subprocess.DEVNULL)
        self.tone.stdout.close()

    def listen(self, path):
        """Records the speaker's monitor into `path` until heard()."""
        self.monitor_path = Path(path)
        with open(path, "wb") as sink:
            self.monitor = subprocess.Popen(["parec", "-d", "zemvo_speaker.monitor", "--rate", str(RATE),
                                             "--channels=1", "--format=s16le", "--raw"],
                                            env=self.env, stdout=sink, stderr=subprocess.DEVNULL)

    def heard(self):
        self.monitor.terminate()
        self.monitor.wait(10)
        return numpy.frombuffer(self.monitor_path.read_bytes()[: len(self.monitor_path.read_bytes()) // 2 * 2],
                                dtype="<i2")

    def stop(self):
        for process in (self.monitor, self.player, self.tone, self.process):
            if process and process.poll() is None:
                process.terminate()
                process.wait(10)


class WindowVoiceMemosTest(PeerSteps, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sound_folder = tempfile.TemporaryDirectory(prefix="zemvo-memo-sound-")
        cls.sound = SoundServer(cls.sound_folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.sound.stop()
        cls.sound_folder.cleanup()

    def program_environment(self, display):
        env = super().program_environment(display)
        env["PULSE_SERVER"] = getattr(self, "sound_server", self.sound).env["PULSE_SERVER"]
        return env

    def composer_box(self, display, window, rail):
        _, _, width, height = display.geometry(window)
        return (rail + self.px(8), height - self.px(64), width - self.px(4), height - self.px(2))

    def clusters(self, image, box, test, gap):
        """Groups of columns in `box` holding pixels for which test() holds,
        left to right, each with its centre: [(x, y)]."""
        left, top, right, bottom = box
        crop = image.crop(box)
        points = [(left + i % crop.width, top + i // crop.width) for i, c in enumerate(crop.getdata()) if test(c)]
        found = []
        for first, last in runs({x for x, _ in points}, gap):
            ys = [y for x, y in points if first <= x <= last]
            found.append(((first + last) // 2, (min(ys) + max(ys)) // 2))
        return found

    def wait_for_clusters(self, display, window, box, test, path, count, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            found = self.clusters(image, box, test, self.px(12))
            if len(found) >= count:
                return found
            self.assertLess(time.monotonic(), deadline, f"not {count} marks in {box} ({path.name}): {found}")
            time.sleep(0.3)

    def progress_fill(self, image, box):
        """How many pixels of the progress bars' dark fill are in `box`."""
        return sum(1 for c in image.crop(box).getdata() if c[0] < 0x60 and c[1] < 0x60 and c[2] < 0x60
                   and abs(c[0] - c[2]) < 12)

    def assert_heard_tone(self, seconds, what):
        """Once the speaker's monitor holds `seconds` of sound (longer than
        the memo), its loudest second is the tone."""
        deadline = time.monotonic() + 60
        while len(self.sound.monitor_path.read_bytes()) < RATE * 2 * seconds:
            self.assertLess(time.monotonic(), deadline, f"the speaker's monitor stopped for {what}")
            time.sleep(0.2)
        heard = self.sound.heard()
        windows = [heard[i:i + RATE] for i in range(0, len(heard) - RATE, RATE // 4)]
        loudest = max(windows, key=rms)
        self.assertGreater(rms(loudest), 1000, f"{what} played silence")
        frequency = strongest_frequency(loudest, RATE)
        self.assertLess(abs(frequency - TONE), TONE * 0.02, f"{what} played {frequency} Hz")

    def test_a_memo_is_recorded_heard_sent_and_played(self):
        with self.signed_in_as_ana("window-memo-", "memo-splash.png") as (display, window, cleo, shots):
            answer = cleo.command(f"send {ANA} Tell me the tone?", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            rail = self.wait_for_unread(display, window, shots / "memo-unread.png")
            self.open_first_row(display, window, rail, shots / "memo-opened.png")
            composer = self.composer_box(display, window, rail)
            _, _, width, _ = display.geometry(window)

            # The microphone: the mark left of Send at the composer's right.
            image = display.screenshot(window, shots / "memo-composer.png")
            right_part = (width - self.px(200), composer[1], composer[2], composer[3])
            marks = self.clusters(image, right_part, lambda c: c[0] < 200 or c[1] < 200 or c[2] < 200,
                                  self.px(6))
            self.assertGreaterEqual(len(marks), 2, f"no microphone left of Send: {marks}")
            # From the recording to cleo's copy, nothing the program writes
            # is the memo in the clear, however briefly it would stay.
            demo = Path(self.program_home) / "demo"
            watch = PlainWavWatch([demo / name for name in ("client", "cache", "runtime", "share", "config")])
            watch.start()
            display.click(window, *marks[-2])

            # Recording: the red dot and Stop show; about three seconds.
            red = self.wait_for_clusters(display, window, composer, lambda c: near(c, DANGER), shots /
                                         "voice-memo-recorder.png", 2)
            started = time.monotonic()
            # The user speaks until the bar's clock reads 0:03; the sound
            # server may take a moment to start delivering.
            time.sleep(4.5)
            display.screenshot(window, shots / "voice-memo-recording.png")
            display.click(window, *red[-1])
            self.assertGreater(time.monotonic() - started, 4)

            # The preview: play (left) and Send (right) in the accent.
            marks = self.wait_for_clusters(display, window, composer, lambda c: near(c, ACCENT_DARK, 30),
                                           shots / "voice-memo-preview.png", 2)
            self.sound.listen(Path(self.program_home) / "preview-heard.raw")
            display.click(window, *marks[0])
            before = self.progress_fill(display.screenshot(window, shots / "voice-memo-listening.png"), composer)
            deadline = time.monotonic() + 60
            while True:
                image = display.screenshot(window, shots / "voice-memo-listening.png")
                if self.progress_fill(image, composer) > before + self.px(20):
                    break
                self.assertLess(time.monotonic(), deadline, "the preview's progress does not advance")
                time.sleep(0.2)
            self.assert_heard_tone(seconds=6, what="the preview")

            marks = self.wait_for_clusters(display, window, composer, lambda c: near(c, ACCENT_DARK, 30),
                                           shots / "voice-memo-preview-again.png", 2)
            display.click(window, *marks[-1])

            # Cleo gets the memo and downloads it.
            deadline = time.monotonic() + 120
            while True:
                files = [m for m in cleo.command("list-messages all", timeout=30)["messages"]
                         if m.get("sender") == ANA and m.get("files")]
                if files:
                    break
                self.assertLess(time.monotonic(), deadline, "the voice memo did not reach cleo")
                time.sleep(0.3)
            watch.stop()
            self.assertGreater(watch.written, 0, "the watch saw nothing written")
            self.assertEqual(watch.found, [], "the memo was written to disk in the clear")
            self.assertEqual(files[0]["files"][0]["name"], "voice memo.wav")
            target = Path(self.program_home) / "cleo-memo.wav"
            answer = cleo.command(f"download-file {files[0]['msgId']} {target}", timeout=120)
            self.assertTrue(answer.get("ok"), answer)
            info = subprocess.run(["sox", "--i", str(target)], capture_output=True, text=True, timeout=30)
            self.assertEqual(info.returncode, 0, info.stderr)
            self.assertRegex(info.stdout, r"Sample Rate\s*:\s*8000")
            self.assertRegex(info.stdout, r"Channels\s*:\s*1")
            with wave.open(str(target)) as memo:
                self.assertEqual(memo.getsampwidth(), 2)
                frames = numpy.frombuffer(memo.readframes(memo.getnframes()), dtype="<i2")
            self.assertGreater(len(frames), RATE * 3 * 0.9, "shorter than three seconds")
            self.assertLess(len(frames), RATE * 10)
            middle = frames[len(frames) // 4: len(frames) * 3 // 4]
            self.assertGreater(rms(middle), 1000)
            frequency = strongest_frequency(middle, RATE)
            self.assertLess(abs(frequency - TONE), TONE * 0.02, f"the memo's tone is {frequency} Hz")
            # The composer is itself again: the recorder went idle; the
            # memo's plain bytes, kept only for the upload, are gone.
            display.screenshot(window, shots / "voice-memo-sent.png")
            left = [p for p in (Path(self.program_home) / "demo").rglob("*.wav")]
            self.assertEqual(left, [], "the memo's plain WAV stayed on disk")

            # Ana's memo row plays it: its bar fills, the speaker hears it.
            pane = self.message_pane(display, window, rail)
            marks = self.wait_for_clusters(display, window, pane, lambda c: near(c, ACCENT_DARK, 30),
                                           shots / "voice-memo-row.png", 1)
            row_play = marks[-1]
            band = (pane[0], row_play[1] - self.px(20), pane[2], row_play[1] + self.px(20))
            before = self.progress_fill(display.screenshot(window, shots / "voice-memo-row.png"), band)
            self.sound.listen(Path(self.program_home) / "row-heard.raw")
            display.click(window, *row_play)
            deadline = time.monotonic() + 60
            while True:
                image = display.screenshot(window, shots / "voice-memo-row-playing.png")
                if self.progress_fill(image, band) > before + self.px(20):
                    break
                self.assertLess(time.monotonic(), deadline, "the memo row's progress does not advance")
                time.sleep(0.2)
            self.assert_heard_tone(seconds=6, what="the memo row")
    def test_memos_that_cannot_be_played_say_why_in_their_rows(self):
        with self.signed_in_as_ana("window-memo-bad-", "memo-bad-splash.png") as (display, window, cleo, shots):
            home = Path(self.program_home)
            # A "memo" that is no WAV at all, and a real one whose stored
            # object is gone before ana plays it.
            garbled = home / "garbled.wav"
            # No WAV header, but a byte rate where a header has it, so the
            # sender gives it a length (a memo without one is a file) and
            # only the player finds it is no sound.
            header = bytearray((b"not a sound file at all, " * 2)[:44])
            header[28:32] = (16000).to_bytes(4, "little")
            garbled.write_bytes(bytes(header) + b"not a sound file at all, " * 1280)
            good = home / "gone.wav"
            samples = (numpy.sin(numpy.arange(RATE) * 2 * numpy.pi * TONE / RATE) * 12000).astype("<i2")
            with wave.open(str(good), "wb") as memo:
                memo.setnchannels(1)
                memo.setsampwidth(2)
                memo.setframerate(RATE)
                memo.writeframes(samples.tobytes())
            guids = []
            for path in (garbled, good):
                answer = cleo.command(f"send-file {ANA} {path} audio/x-wav", timeout=300)
                self.assertTrue(answer.get("ok"), answer)
                guids.append(answer["file"]["guid"])
            kept, gone = guids
            stored = Path(self.program_home) / "demo" / "object-store" / "zemvo-files" / f"{gone}._S3rver_object"
            self.assertTrue(stored.exists(), stored)
            stored.unlink()

            rail = self.wait_for_unread(display, window, shots / "memo-bad-unread.png")
            # Opened; a small window may show only part of the rows, so the
            # conversation is not waited on to be read.
            display.click(window, self.px(150), self.px(60 + 28 + 28))
            pane = self.message_pane(display, window, rail)
            # Where the inbound rows' play buttons are: right of the focus
            # frame's left edge, left of the progress bars.
            left = (pane[0] + self.px(8), pane[1], pane[0] + self.px(70), pane[3])
            centre = ((pane[0] + pane[2]) // 2, (pane[1] + pane[3]) // 2)

            def settled(path):
                """Once the list has stopped moving: a click on a moving
                list only stops it."""
                before = display.screenshot(window, path).tobytes()
                deadline = time.monotonic() + 30
                while True:
                    time.sleep(0.3)
                    now = display.screenshot(window, path).tobytes()
                    if now == before:
                        return
                    before = now
                    self.assertLess(time.monotonic(), deadline, "the list keeps moving")

            def play_marks(image):
                """The rows' play marks, top to bottom: small accent marks
                (the selected row's focus frame is accent too, but long)."""
                points = self.points(image, left, lambda c: near(c, ACCENT_DARK, 30))
                marks = []
                for first, last in runs({y for _, y in points}, self.px(10)):
                    xs = [x for x, y in points if first <= y <= last]
                    if max(xs) - min(xs) < self.px(24):
                        marks.append(((min(xs) + max(xs)) // 2, first, last))
                return marks

            def play_and_see_error(topmost, path, why):
                settled(path)
                deadline = time.monotonic() + 60
                while True:
                    marks = play_marks(display.screenshot(window, path))
                    if marks:
                        break
                    self.assertLess(time.monotonic(), deadline, "no memo row")
                    time.sleep(0.3)
                x, first, last = marks[0] if topmost else marks[-1]
                display.click(window, x, (first + last) // 2)
                deadline = time.monotonic() + 60
                while True:
                    if not topmost:
                        # The row grows by its error line: the newest end
                        # is brought into view, as a person would.
                        display.scroll(window, *centre, up=False, clicks=5)
                        settled(path)
                    image = display.screenshot(window, path)
                    marks = play_marks(image)
                    last = (marks[0] if topmost else marks[-1])[2] if marks else pane[1]
                    below = (pane[0], last, pane[2], min(pane[3], last + self.px(90)))
                    if last < pane[3] and self.points(image, below, lambda c: near(c, DANGER, 30)):
                        break
                    self.assertLess(time.monotonic(), deadline, f"no error in the row: {why}")
                    time.sleep(0.3)

            # The garbled memo, the upper row.
            display.scroll(window, *centre, up=True, clicks=10)
            play_and_see_error(True, shots / "voice-memo-row-errors.png", "no sound in it")
            # The one whose object is gone, the newest.
            display.scroll(window, *centre, up=False, clicks=10)
            play_and_see_error(False, shots / "voice-memo-row-errors.png", "its file is gone")
            # Nothing lost: ana's encrypted copy of the garbled memo stays.
            folders = [p for p in (home / "demo").rglob("attachments") if p.is_dir()]
            self.assertTrue(any((folder / kept).is_file() for folder in folders), folders)

    def test_recording_without_a_microphone_says_so(self):
        with tempfile.TemporaryDirectory(prefix="zemvo-memo-silent-") as folder:
            self.sound_server = SoundServer(folder, devices=False)
            self.addCleanup(self.sound_server.stop)
            with self.signed_in_as_ana("window-memo-nomic-", "memo-nomic-splash.png") as (display, window, cleo,
                                                                                           shots):
                self.assertTrue(cleo.command(f"send {ANA} Say something?", timeout=120).get("ok"))
                rail = self.wait_for_unread(display, window, shots / "memo-nomic-unread.png")
                self.open_first_row(display, window, rail, shots / "memo-nomic-opened.png")
                _, _, width, height = display.geometry(window)
                composer = (width - self.px(200), height - self.px(62), width - self.px(4), height - self.px(2))
                image = display.screenshot(window, shots / "memo-nomic-composer.png")
                marks = self.clusters(image, composer, lambda c: c[0] < 200 or c[1] < 200 or c[2] < 200,
                                      self.px(6))
                self.assertGreaterEqual(len(marks), 2, f"no microphone left of Send: {marks}")
                display.click(window, *marks[-2])
                # The box that says so, with its OK; the bar never shows.
                self.wait_for_colour(display, window, (0, 0, width, height), ACCENT,
                                     shots / "voice-memo-no-microphone.png", 30)
                image = display.screenshot(window, shots / "voice-memo-no-microphone.png")
                self.assertFalse(self.points(image, composer, lambda c: near(c, DANGER, 30)),
                                 "the recording bar shows without a microphone")
                self.client.wait_for_line("unable to access audio information", 30)
                display.click(window, *self.primary_button(image))

    def points(self, image, box, test):
        left, top, right, bottom = box
        crop = image.crop(box)
        return [(left + i % crop.width, top + i // crop.width) for i, c in enumerate(crop.getdata()) if test(c)]


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
