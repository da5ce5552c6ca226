#!/usr/bin/env python3
"""Start and idle figures of the desktop program, on a private X server,
against a minimal QML window of the same engine in the same run:

- cold start, signed in from the key cache with the demo network's data,
  from the process start to the first frame painted after the session
  reached its started state (the main screen), against the minimal
  window's start to its first frame; rounds interleaved, medians;
- idle: the CPU time of the signed-in program with a conversation open
  and its composer focused (the text cursor in the field), untouched over
  60 s, as a share of one core, beside the minimal window's over the same
  60 s.

    window_start_bench.py --build BUILD [--rounds N] [--idle SECONDS]

The demo user signs in once through the window first, as a person does,
so that the later starts find the key cache.
"""

import argparse
import importlib.machinery
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "clients" / "enterprise-app" / "app" / "tests"))
from window_steps import ACCENT, TITLE, Program, WindowSteps  # noqa: E402
from zemvo_xdisplay import XDisplay  # noqa: E402

STARTED = "APPLICATION STATE TRANSITION: STARTED"
MINIMAL_TITLE = "Minimal"
TICKS = os.sysconf("SC_CLK_TCK")


def load_run_demo():
    # scripts/run-demo has no .py suffix, so it is read by a loader of its own.
    path = ROOT / "scripts" / "run-demo"
    loader = importlib.machinery.SourceFileLoader("run_demo", str(path))
    module = types.ModuleType("run_demo")
    module.__file__ = str(path)
    loader.exec_module(module)
    return module


class Steps(WindowSteps, unittest.TestCase):
    """The window tests' sign-in steps, outside a test run."""

    def runTest(self):
        pass


class Timed:
    """A started process whose output lines are stamped as they arrive."""

    def __init__(self, command, env, stream):
        self.start = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, text=True, errors="replace",
                                        stdout=subprocess.PIPE if stream == "stdout" else subprocess.DEVNULL,
                                        stderr=subprocess.PIPE if stream == "stderr" else subprocess.DEVNULL)
        self.lines = []
        self.changed = threading.Condition()
        pipe = self.process.stdout if stream == "stdout" else self.process.stderr
        threading.Thread(target=self._read, args=(pipe,), daemon=True).start()

    def _read(self, pipe):
        for line in pipe:
            with self.changed:
                self.lines.append((time.monotonic() - self.start, line.rstrip("\n")))
                self.changed.notify_all()

    def wait_for(self, predicate, timeout):
        """Seconds from the start to the first line that the predicate
        (seconds, line) accepts."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for stamp, line in self.lines:
                    if predicate(stamp, line):
                        return stamp
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    raise RuntimeError(f"no such line in {timeout} s; last lines: {self.lines[-5:]}")
                self.changed.wait(min(left, 0.5))

    def cpu_seconds(self):
        fields = Path(f"/proc/{self.process.pid}/stat").read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def turn_on_automatic_login(data):
    """What the settings' automatic-login switch stores, written while the
    program is closed: the later starts sign in from the key cache."""
    [store] = [path for path in data.rglob("settings") if path.is_file()]
    lines = store.read_text().splitlines()
    if "[General]" not in lines:
        lines[:0] = ["[General]", ""]
    lines.insert(lines.index("[General]") + 1, "autologin=true")
    store.write_text("\n".join(lines) + "\n")


def first_frame(display, run, title, shows, shot, timeout=120):
    """Seconds from the process start to the first screenshot of its window
    that `shows` accepts. Both figures are polled the same way, as fast as
    the X server answers, so the polling cost is the same on both sides."""
    deadline = run.start + timeout
    window = None
    while time.monotonic() < deadline:
        if run.process.poll() is not None:
            raise RuntimeError(f"{title} ended with {run.process.returncode} before its window showed")
        window = window or display.find_window(title)
        if window:
            try:
                if shows(display.screenshot(window, shot)):
                    return time.monotonic() - run.start
            except Exception:
                pass  # the window can be mapped before it can be read
    raise RuntimeError(f"{title} showed nothing in {timeout} s")


class Starts(WindowSteps, unittest.TestCase):
    """The rail (the window tests' geometry) shows the unread badge of the
    greetings: the main screen of the signed-in user."""

    def runTest(self):
        pass

    def main_screen(self, image):
        rail = min(320, max(215, int(image.width * 0.4)))
        return ACCENT in image.crop((0, 60, rail, 300)).getdata()


def product_start(display, program, data, env, shot):
    run = Timed([str(program), "-datalocation", str(data)], env, "stderr")
    seconds = first_frame(display, run, TITLE, Starts().main_screen, shot)
    run.wait_for(lambda s, line: STARTED in line, 60)
    return run, seconds


def minimal_start(display, program, env, shot):
    run = Timed([str(program)], env, "stdout")
    return run, first_frame(display, run, MINIMAL_TITLE, lambda image: len(set(image.getdata())) > 20, shot)


def idle_share(runs, seconds):
    before = [run.cpu_seconds() for run in runs]
    time.sleep(seconds)
    return [(run.cpu_seconds() - b) / seconds for run, b in zip(runs, before)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--idle", type=float, default=60)
    options = parser.parse_args()
    build = Path(options.build).resolve()
    minimal = build / "bench" / "window" / "bench_window_minimal"
    run_demo = load_run_demo()
    with XDisplay() as display, tempfile.TemporaryDirectory(prefix="window-start-bench-") as work:
        env = display.environment()
        env["HOME"] = work
        demo = run_demo.start(build, Path(work) / "demo", env)
        client_env = run_demo.client_environment(Path(work) / "demo", demo.server.credential.split(":", 1)[1], env)
        program = build / "clients" / "enterprise-app" / "zemvo-desktop"
        try:
            first = Program(demo.client)
            window = first.wait_for_window(display, 240)
            shots = Path(work) / "shots"
            shots.mkdir()
            steps = Steps()
            steps.sign_in(display, window, run_demo.user_id("ana"), demo.passwords["ana"], first, shots)
            # Unread greetings: the rail's badge marks the main screen.
            demo.greet()
            steps.wait_for_colour(display, window, (0, 60, 320, 300), ACCENT, shots / "greeted.png")
            demo.client.terminate()
            first.finish(60)  # an expected end: its display no longer follows it
            turn_on_automatic_login(demo.data)

            shot = shots / "start.png"
            product_start(display, program, demo.data, client_env, shot)[0].stop()
            minimal_start(display, minimal, env, shot)[0].stop()
            starts, baselines = [], []
            for _ in range(options.rounds):
                run, seconds = product_start(display, program, demo.data, client_env, shot)
                starts.append(seconds)
                run.stop()
                run, seconds = minimal_start(display, minimal, env, shot)
                baselines.append(seconds)
                run.stop()
            figure, baseline = statistics.median(starts), statistics.median(baselines)
            print(f"window: cold start to the main screen's first frame: {figure * 1000:.0f} ms; baseline minimal "
                  f"QML window: {baseline * 1000:.0f} ms; ratio {figure / baseline:.2f} (aim <= 1.5)", flush=True)

            product, _ = product_start(display, program, demo.data, client_env, shot)
            # A conversation opened by a click focuses its composer.
            window = display.find_window(TITLE)
            rail = steps.wait_for_unread(display, window, shots / "idle-unread.png")
            steps.open_first_row(display, window, rail, shots / "idle-opened.png")
            plain, _ = minimal_start(display, minimal, env, shot)
            time.sleep(5)
            busy, calm = idle_share([product, plain], options.idle)
            product.stop()
            plain.stop()
            # CPU time counts in clock ticks: an idle baseline can stay at 0.
            ratio = f"{busy / calm:.1f}" if calm > 0 else "n/a (baseline under one clock tick)"
            print(f"window: idle, conversation open, composer focused, {options.idle:.0f} s: {busy * 100:.2f}% of one core; baseline minimal "
                  f"QML window: {calm * 100:.2f}%; ratio {ratio} (aim < 0.5% of one core)", flush=True)
        finally:
            if demo.client.poll() is None:
                demo.client.terminate()
            demo.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
