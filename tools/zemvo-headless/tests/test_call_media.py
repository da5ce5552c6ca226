"""Media between two headless clients in one call, in separate processes,
through the test server and the test hub, on a private PulseAudio server
with null sinks (no real devices):

- each side's generated camera picture (Ana red at 720 pixels square,
  Ben blue at 360) arrives at the other decoded to that colour, within a
  tolerance, and both sides' call windows show the other's and their own
  pictures and the other's connection level;
- a tone played into each side's sound input (440 Hz into Ana's, 880 Hz
  into Ben's) is found, as the peak of sox's spectrum carrying most of the
  power, in a recording of the other side's sound output;
- a host's mute, asked by one side, stops the other side's sound until
  it is lifted;
- a muted camera stops one side's pictures, and holding the call its
  pictures and sound, until it is undone; the other side sees the hold;
- a network change reported by the hub brings both sides back to it, and
  the call and its pictures go on;
- a screen shared by one side (a private X server with a white root
  window) replaces its camera picture at the other side, with the
  screen's size and colour, and the hub names the sharer there, until the
  share ends;
- the hub relays only sealed media: no picture it passes on is readable
  as a VP8 key frame, each packet carries the sealed-frame header, and
  the other side still decodes the pictures;
- a microphone and a speaker changed during the call: the other side
  hears the tone played into the new input, and the tone of the other
  side is heard on the new output;
- after the hang-up neither process holds a media object any more.

    test_call_media.py --headless BIN --server BIN --store-query BIN --hub BIN
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from zemvo_headless import HubTestCase, run_tests, stop_process  # noqa: E402

ANA, BEN = "ana@example.org", "ben@example.org"
PASSWORD = "a media pass phrase"
PATHS = None
WAIT_S = 30
RED = (81, 90, 240)    # BT.601 limited range
BLUE = (41, 240, 110)
WHITE = (235, 128, 128)
SCREEN = (640, 480)
ANA_CAMERA = (720, 720)  # Ana's driver sends HD video
BEN_CAMERA = (360, 360)
BEST_BARS = 3  # what the test hub reports for every member
TOLERANCE = 12
# How close a heard tone lies to the one played, in Hz (sox's spectrum has
# 11.7 Hz bins), and how much of the sound it must carry.
BAND = 25
TONE_SHARE = 0.5
# The calling library's packet ids of pictures and sound, and how many the
# hub writes down: a few seconds of both sides' media, enough pictures for
# several VP8 key frames (one in at most twelve) of each side.
VIDEO_PACKET, AUDIO_PACKET = 1, 2
RECORDED_PACKETS = 600
SEALED_VERSION = 1
SEALED_OVERHEAD = 13 + 16  # header and tag


class SoundServer:
    """A PulseAudio daemon of the test's own, on a socket in its folder,
    with one null sink per device; a sink's monitor is the input that
    hears what is played into it."""

    def __init__(self, folder, sinks):
        self.folder = folder
        self.socket = folder / "native"
        args = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "--log-target=stderr", "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1"]
        for sink in sinks:
            args += ["-L", f"module-null-sink sink_name={sink} rate=48000 channels=1"]
        env = dict(os.environ, HOME=str(folder), XDG_RUNTIME_DIR=str(folder), DBUS_SESSION_BUS_ADDRESS="")
        self.process = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = dict(os.environ, PULSE_SERVER=f"unix:{self.socket}", HOME=str(folder),
                        XDG_RUNTIME_DIR=str(folder))
        deadline = time.monotonic() + 10
        while subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError("the private sound server did not start")
            time.sleep(0.1)

    def play(self, sink, wav):
        return subprocess.Popen(["paplay", "-d", sink, str(wav)], env=self.env)

    def record(self, sources, seconds):
        """What each source hears during the same stretch of time, as 48 kHz
        mono WAV files: {source: file}."""
        recorders = [subprocess.Popen(["parec", "-d", source, "--rate=48000", "--channels=1", "--format=s16le",
                                       "--file-format=wav", str(wav)], env=self.env)
                     for source, wav in sources.items()]
        time.sleep(seconds)
        for recorder in recorders:
            recorder.terminate()
        for recorder in recorders:
            recorder.wait(10)

    def stop(self):
        stop_process(self.process)


def spectrum_peak(wav):
    """The loudest frequency of a recording and the share of its power that
    lies within BAND Hz of it, from sox's power spectrum (one spectrum per
    window of the recording, summed here), and the RMS amplitude. A peak
    over the whole spectrum holds up where a count of zero crossings is
    thrown off by a stretch of silence or by coding noise."""
    report = subprocess.run(["sox", str(wav), "-n", "stat", "-freq"], capture_output=True, text=True).stderr
    power = {}
    for line in report.splitlines():
        fields = line.split()
        if len(fields) == 2:
            try:
                frequency, value = float(fields[0]), float(fields[1])
            except ValueError:
                continue
            power[frequency] = power.get(frequency, 0.0) + value
    # A recorder ended before it got going (a busy machine) leaves a file
    # sox cannot read: nothing heard in it, so the caller records again.
    found = re.search(r"RMS\s+amplitude:\s+([\d.]+)", report)
    rms = float(found.group(1)) if found else 0.0
    if not power:
        return 0.0, 0.0, rms
    peak = max(power, key=power.get)
    total = sum(power.values())
    near = sum(value for frequency, value in power.items() if abs(frequency - peak) <= BAND)
    return peak, near / total if total else 0.0, rms


def relayed_media(path):
    """The packets the hub wrote down: [(packet id, bytes)]."""
    data = path.read_bytes()
    packets, offset = [], 0
    while offset < len(data):
        packet_id, size = struct.unpack_from(">HI", data, offset)
        offset += 6
        packets.append((packet_id, data[offset:offset + size]))
        offset += size
    return packets


def readable_vp8_key_frame(packet):
    """Whether the packet reads as a plain VP8 key frame: a frame tag with
    its key-frame bit clear, then the start code 9d 01 2a."""
    return len(packet) >= 6 and not packet[0] & 1 and packet[3:6] == b"\x9d\x01\x2a"


class ScreenServer:
    """An X server of the test's own with a white root window."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-wr", "-nolisten",
             "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as answer:
            number = answer.readline().strip()
        if not number:
            raise AssertionError("the private X server did not start")
        self.display = f":{number}"

    def stop(self):
        stop_process(self.process)


class CallMedia(HubTestCase):
    PREFIX = "zemvo-call-media-"
    DRIVER_ARGS = ("--manual-call-clock",)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        sound = cls.root / "sound"
        sound.mkdir(mode=0o700)
        cls.sound = SoundServer(sound, ("ana_in", "ana_out", "ana_other_out", "ben_in", "ben_other_in", "ben_out"))
        os.environ["PULSE_SERVER"] = cls.sound.env["PULSE_SERVER"]
        cls.screen = ScreenServer()
        os.environ["DISPLAY"] = cls.screen.display
        cls.ana = cls.device("ana", ANA, "test:red", "ana", ("--hd-video",))
        cls.ben = cls.device("ben", BEN, "test:blue", "ben")
        for driver, peer in ((cls.ana, BEN), (cls.ben, ANA)):
            answer = driver.command(f"open {peer}")
            assert answer.get("ok"), answer

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.sound.stop()
        cls.screen.stop()
        os.environ.pop("PULSE_SERVER", None)
        os.environ.pop("DISPLAY", None)

    @classmethod
    def device(cls, name, user, camera, sound, more=()):
        driver = cls.start_driver(name, ("--camera", camera, "--microphone", f"{sound}_in.monitor",
                                         "--speaker", f"{sound}_out", *more))
        for line in (f"register {user} {PASSWORD}", f"login {user} {PASSWORD}"):
            answer = driver.command(line)
            assert answer.get("ok"), answer
        return driver

    def tearDown(self):
        # A test that failed in a call leaves none behind for the next.
        for driver in (self.ana, self.ben):
            if self.command(driver, "call-state")["state"] != "VV_FSM_READY":
                driver.command("hangup")
                self.command(driver, f"wait-call-state VV_FSM_READY {WAIT_S}", WAIT_S + 10)

    def tone(self, frequency):
        wav = self.root / f"tone-{frequency}.wav"
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", "-b", "16", str(wav), "synth", str(WAIT_S + 10), "sine",
                        str(frequency), "vol", "0.5"], check=True)
        return wav

    def assertState(self, driver, state):
        return self.command(driver, f"wait-call-state {state} {WAIT_S}", WAIT_S + 10, ok=True)

    def received_from_other(self, driver, holds):
        """media-stats of the driver once what it received holds."""
        deadline = time.monotonic() + WAIT_S
        while True:
            stats = self.command(driver, "media-stats", ok=True)
            if stats["received"] and holds(stats["received"][0]):
                return stats
            if time.monotonic() >= deadline:
                self.fail(f"not received: {stats}")
            time.sleep(0.2)

    def assertColour(self, received, expected):
        for key, value in zip("yuv", expected):
            self.assertAlmostEqual(received[key], value, delta=TOLERANCE, msg=f"{key} of {received}")

    def connect_call(self):
        self.command(self.ana, f"call {BEN}", ok=True)
        self.assertState(self.ben, "VV_FSM_RINGING")
        self.command(self.ben, "answer", ok=True)
        self.assertState(self.ana, "VV_FSM_CONNECTED_OUTGOING")

    def hang_up(self):
        self.command(self.ana, "hangup", ok=True)
        for driver in (self.ana, self.ben):
            self.assertState(driver, "VV_FSM_READY")
            stats = self.command(driver, "media-stats", ok=True)
            self.assertEqual(stats["mediaObjects"], 0, stats)

    def received_count(self, driver, key):
        received = self.command(driver, "media-stats", ok=True)["received"]
        return received[0][key] if received else 0

    def sound_packets(self, driver):
        return self.received_count(driver, "audioPackets")

    def keeps_coming(self, driver, key, more=5):
        """Whether the driver receives `more` sound packets or pictures than
        it has now, within the wait."""
        enough = self.received_count(driver, key) + more
        deadline = time.monotonic() + WAIT_S
        while self.received_count(driver, key) < enough:
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.1)
        return True

    def stops_coming(self, driver, key, quiet=1.0):
        """Whether what the driver receives (sound packets or pictures)
        stops within the wait: nothing more for `quiet` seconds, once what
        was on its way has arrived, however late that is on a busy machine."""
        deadline = time.monotonic() + WAIT_S
        count, since = self.received_count(driver, key), time.monotonic()
        while time.monotonic() - since < quiet:
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.1)
            now = self.received_count(driver, key)
            if now != count:
                count, since = now, time.monotonic()
        return True

    def sound_keeps_coming(self, driver):
        return self.keeps_coming(driver, "audioPackets")

    def pictures_keep_coming(self, driver):
        return self.keeps_coming(driver, "frames")

    def sound_stops(self, driver):
        return self.stops_coming(driver, "audioPackets")

    def pictures_stop(self, driver):
        return self.stops_coming(driver, "frames")

    def test_a_hosts_mute_silences_the_member_until_lifted(self):
        self.connect_call()
        self.received_from_other(self.ana, lambda r: r["audioPackets"] >= 10)
        self.command(self.ana, f"force-mute {BEN} on", ok=True)
        deadline = time.monotonic() + WAIT_S
        while not self.command(self.ben, "media-stats", ok=True)["mutedByHost"]:
            self.assertLess(time.monotonic(), deadline, "the mute did not reach the other side")
            time.sleep(0.1)
        self.assertTrue(self.sound_stops(self.ana), "a muted member still sends sound")
        self.assertTrue(self.sound_keeps_coming(self.ben), "the host's own sound stopped too")

        self.command(self.ana, f"force-mute {BEN} off", ok=True)
        before = self.sound_packets(self.ana)
        self.received_from_other(self.ana, lambda r: r["audioPackets"] > before + 10)
        self.assertFalse(self.command(self.ben, "media-stats", ok=True)["mutedByHost"])
        self.hang_up()

    def wait_for_sharer(self, driver, user):
        deadline = time.monotonic() + WAIT_S
        while self.command(driver, "call-state")["screenSharer"] != user:
            self.assertLess(time.monotonic(), deadline, f"the sharer did not become {user!r}")
            time.sleep(0.1)

    def test_a_shared_screen_replaces_the_camera_until_it_ends(self):
        self.connect_call()
        self.received_from_other(self.ben, lambda r: r["frames"] >= 5)
        self.command(self.ana, "share-screen 0", ok=True)
        shared = self.received_from_other(self.ben, lambda r: (r["width"], r["height"]) == SCREEN)
        self.assertColour(shared["received"][0], WHITE)
        self.wait_for_sharer(self.ben, ANA)
        self.wait_for_sharer(self.ana, ANA)

        self.command(self.ana, "share-screen off", ok=True)
        back = self.received_from_other(self.ben, lambda r: (r["width"], r["height"]) == ANA_CAMERA)
        # The first pictures of the new size are coarse; the colour settles.
        back = self.received_from_other(self.ben, lambda r: r["frames"] >= back["received"][0]["frames"] + 10)
        self.assertColour(back["received"][0], RED)
        self.wait_for_sharer(self.ben, "")
        self.hang_up()

    def wait_until(self, what, holds):
        deadline = time.monotonic() + WAIT_S
        while not holds():
            self.assertLess(time.monotonic(), deadline, what)
            time.sleep(0.1)

    def member(self, driver, user):
        members = self.command(driver, "call-state")["members"]
        return next((m for m in members if m["userId"] == user), None)

    def tile(self, driver, user):
        tiles = self.command(driver, "call-tiles", ok=True)["tiles"]
        return next((t for t in tiles if t["userId"] == user and not t["hero"]), None)

    def test_a_muted_camera_or_a_held_call_stops_what_the_other_side_gets(self):
        self.connect_call()
        self.received_from_other(self.ben, lambda r: r["frames"] >= 5 and r["audioPackets"] >= 10)

        self.command(self.ana, "camera off", ok=True)
        self.assertTrue(self.command(self.ana, "call-state")["cameraMuted"])
        self.assertTrue(self.pictures_stop(self.ben), "a muted camera still sends pictures")
        self.assertTrue(self.sound_keeps_coming(self.ben), "muting the camera stopped the sound")
        self.wait_until("the own tile shows no avatar after the mute",
                        lambda: self.tile(self.ana, ANA)["avatarView"])
        self.command(self.ana, "camera on", ok=True)
        self.assertTrue(self.pictures_keep_coming(self.ben), "the camera did not come back")

        self.command(self.ana, "hold on", ok=True)
        self.wait_until("the hold did not reach the other side",
                        lambda: (self.member(self.ben, ANA) or {}).get("onHold"))
        self.wait_until("the other side's tile does not show the hold",
                        lambda: (self.tile(self.ben, ANA) or {}).get("onHold"))
        self.assertTrue(self.pictures_stop(self.ben), "a held call still sends pictures")
        self.assertTrue(self.sound_stops(self.ben), "a held call still sends sound")
        self.assertTrue(self.pictures_keep_coming(self.ana), "holding stopped the other side's pictures too")

        self.command(self.ana, "hold off", ok=True)
        self.wait_until("the resume did not reach the other side",
                        lambda: not self.member(self.ben, ANA)["onHold"])
        self.assertTrue(self.pictures_keep_coming(self.ben), "pictures did not come back after the hold")
        self.assertTrue(self.sound_keeps_coming(self.ben), "sound did not come back after the hold")
        self.hang_up()

    def test_the_call_windows_show_both_sides(self):
        self.connect_call()
        for driver, own, other in ((self.ana, ANA, BEN), (self.ben, BEN, ANA)):
            self.wait_until(f"{own}'s window lacks pictures",
                            lambda: all((self.tile(driver, user) or {}).get("frames", 0) > 0 for user in (own, other)))
            self.wait_until(f"{own}'s window lacks {other}'s connection level",
                            lambda: self.tile(driver, other)["connectionStatus"] == BEST_BARS)
            self.assertEqual(self.member(driver, other)["connectionLevel"], BEST_BARS)
        self.hang_up()

    def test_a_network_change_brings_both_sides_back(self):
        self.connect_call()
        self.received_from_other(self.ben, lambda r: r["frames"] >= 5)
        self.hub.command("close 104")
        for driver in (self.ana, self.ben):
            self.wait_until("not back on the hub", lambda: (lambda s: s["onHub"] and not s["reconnecting"])(
                self.command(driver, "call-state")))
        for driver, name in ((self.ana, "ana"), (self.ben, "ben")):
            self.assertTrue(self.pictures_keep_coming(driver), f"pictures did not come back to {name}")
            self.assertIn(self.command(driver, "call-state")["state"],
                          ("VV_FSM_CONNECTED_OUTGOING", "VV_FSM_CONNECTED_INCOMING"))
        self.hang_up()

    def test_the_hub_relays_only_sealed_media(self):
        self.connect_call()
        self.received_from_other(self.ben, lambda r: r["frames"] >= 5 and r["audioPackets"] >= 10)
        self.received_from_other(self.ana, lambda r: r["frames"] >= 5 and r["audioPackets"] >= 10)
        recording = self.root / "relayed-media"
        self.hub.command(f"record-media {recording} {RECORDED_PACKETS}")
        self.wait_until("the hub did not write down what it relays", recording.exists)
        packets = relayed_media(recording)
        self.assertEqual(len(packets), RECORDED_PACKETS)
        pictures = [packet for packet_id, packet in packets if packet_id == VIDEO_PACKET]
        sound = [packet for packet_id, packet in packets if packet_id == AUDIO_PACKET]
        self.assertGreaterEqual(len(pictures), 2 * 2 * 12, "too few pictures to hold key frames")
        self.assertTrue(sound, "no sound relayed")
        self.assertEqual([p[:8].hex() for p in pictures if readable_vp8_key_frame(p)], [],
                         "the hub sees plain VP8 key frames")
        self.assertEqual([p[:16].hex() for p in pictures + sound
                          if len(p) <= SEALED_OVERHEAD or p[0] != SEALED_VERSION], [],
                         "packets without the sealed-frame header")

        # The other side still gets the plain pictures, and dropped none.
        for driver, colour in ((self.ben, RED), (self.ana, BLUE)):
            before = self.received_count(driver, "frames")
            stats = self.received_from_other(driver, lambda r: r["frames"] >= before + 10)
            self.assertColour(stats["received"][0], colour)
            dropped = stats["mediaDropped"]
            self.assertEqual((dropped["unopened"], dropped["replayed"], dropped["unsealed"]), (0, 0, 0), dropped)
        self.hang_up()

    def wait_for_tones(self, expected):
        """Until each source of `expected` carries its tone ({source: Hz}),
        recorded again and again over the same stretches."""
        heard = {}
        deadline = time.monotonic() + WAIT_S
        attempt = 0
        while len(heard) < len(expected):
            attempt += 1
            files = {source: self.root / f"{source}-{attempt}.wav" for source in expected if source not in heard}
            self.sound.record(files, 2)
            for source, wav in files.items():
                peak, share, rms = spectrum_peak(wav)
                if rms > 0.05 and abs(peak - expected[source]) <= BAND and share >= TONE_SHARE:
                    heard[source] = (peak, share, rms)
                last = (source, peak, share, rms)
            self.assertLess(time.monotonic(), deadline, f"tone not heard: {last} (wanted {expected}, heard {heard})")

    def test_sound_devices_changed_in_the_call(self):
        self.connect_call()
        self.received_from_other(self.ana, lambda r: r["audioPackets"] >= 10)
        # Ben's tone goes into an input he does not use yet; ana hears it
        # once he changes to it, on the output she changes to.
        player = self.sound.play("ben_other_in", self.tone(660))
        try:
            self.command(self.ben, "microphone ben_other_in.monitor", ok=True)
            self.wait_for_tones({"ana_out.monitor": 660})
            self.command(self.ana, "speaker ana_other_out", ok=True)
            self.wait_for_tones({"ana_other_out.monitor": 660})
            # Muted before a change, the microphone stays muted after it.
            self.command(self.ben, "mute on", ok=True)
            self.assertTrue(self.sound_stops(self.ana), "a muted member still sends sound")
            self.command(self.ben, "microphone ben_in.monitor", ok=True)
            self.assertTrue(self.sound_stops(self.ana), "a changed microphone sends though muted")
            self.command(self.ben, "mute off", ok=True)
            self.assertTrue(self.sound_keeps_coming(self.ana), "the changed microphone sends nothing")
        finally:
            player.terminate()
            player.wait(10)
            self.command(self.ana, "speaker ana_out", ok=True)
            self.command(self.ben, "microphone ben_in.monitor", ok=True)
        self.hang_up()

    def test_pictures_and_sound_cross_between_the_two_clients(self):
        self.connect_call()

        at_ben = self.received_from_other(self.ben, lambda r: r["frames"] >= 10 and r["audioPackets"] >= 10)
        at_ana = self.received_from_other(self.ana, lambda r: r["frames"] >= 10 and r["audioPackets"] >= 10)
        for stats, size in ((at_ben, ANA_CAMERA), (at_ana, BEN_CAMERA)):
            self.assertTrue(stats["publishingVideo"] and stats["publishingAudio"], stats)
            self.assertEqual((stats["received"][0]["width"], stats["received"][0]["height"]), size)
        self.assertColour(at_ben["received"][0], RED)
        self.assertColour(at_ana["received"][0], BLUE)

        # Each side hears the other's tone. Both are recorded over the same
        # stretch, again while the tones last, until each recording shows
        # its tone: a loaded machine may start the players, the decoders
        # or the recorders late, but a tone that never crosses still fails.
        players = [self.sound.play("ana_in", self.tone(440)), self.sound.play("ben_in", self.tone(880))]
        try:
            self.wait_for_tones({"ben_out.monitor": 440, "ana_out.monitor": 880})
        finally:
            for player in players:
                player.terminate()
                player.wait(10)

        self.hang_up()


if __name__ == "__main__":
    missing = [tool for tool in ("pulseaudio", "pactl", "paplay", "parec", "sox") if not shutil.which(tool)]
    if missing:
        sys.exit(f"missing test tools: {', '.join(missing)} (scripts/install-deps)")
    run_tests(globals(), ("--hub",))
