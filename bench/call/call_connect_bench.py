#!/usr/bin/env python3
"""Click to connected: a one-to-one call between two desktops against the
same call between two headless clients, in the same run against the same
demo network (test server and test hub), rounds interleaved, medians.

- desktops: ana's window (the call button, then Start in the device
  check: the click that places the call) calls ben's window, which answers
  with a click on its banner once the banner shows;
- headless: cleo's client calls ben's headless client, which answers once
  its state reads ringing.

The figure is the time the programs take, without the time the callee
takes to answer: from the call placed to the callee ringing, plus from
the answer to the caller connected. The desktops' moments are those their
own logs stamp (the Start click handled, ringing, the banner's click
handled, the other's join), so neither the input's nor the screenshots'
latency counts; the headless ones are those the driver sees (its command
sent, the state read back).

    call_connect_bench.py --build BUILD [--rounds N]
"""

import argparse
import datetime
import statistics
import sys
import time
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "clients" / "enterprise-app" / "app" / "tests"))
import test_window_calls  # noqa: E402
from demo_steps import ANA  # noqa: E402
from window_steps import WindowSteps  # noqa: E402

BEN = "ben@demo.example"
PLACED = "[VV AV Selection] apply device preferences"
RINGING = "[VV ICH] CALL RINGING CHANGED TO true"
ANSWERED = "[VV ICH] call accepted"
JOINED = "[VV SDK AVCM] User joined the call"
WAIT = 60


def logged_at(line):
    """The wall-clock time of a program's log line ("Fri Jan 1
    10:44:46.953 Info: ..."), as seconds since the epoch, today."""
    stamp = line.split()[3]
    clock = datetime.datetime.strptime(stamp, "%H:%M:%S.%f").time()
    return datetime.datetime.combine(datetime.date.today(), clock).timestamp()


class Bench(test_window_calls.WindowCallsTest):
    """The window tests' call steps, outside a test run."""

    def runTest(self):
        pass

    def logged(self, program, text, after):
        """The stamp of the program's first log line with `text` from
        `after` on."""
        deadline = time.monotonic() + WAIT
        while True:
            stamps = [logged_at(line) for line in list(program.lines) if text in line]
            stamps = [stamp for stamp in stamps if stamp >= after]
            if stamps:
                return stamps[0]
            if time.monotonic() > deadline:
                raise RuntimeError(f"no {text!r} logged")
            time.sleep(0.05)

    def desktop_round(self, display, window, ben_display, ben_window, ben_program, screenshots):
        self.click_call_and_start(display, window, screenshots, before_start=True)
        # The log's stamps are to the millisecond.
        start = time.time() - 0.001
        display.click(window, *test_window_calls.device_check_point(self, display, window)(
            720 - 24 - 60, 482 - 16 - 41))
        self.wait_for_banner(ben_display, ben_window, True, screenshots / "bench-banner.png", pause=0)
        self.banner_button(ben_display, ben_window, accept=True)
        placed = self.logged(self.client, PLACED, start)
        ringing = self.logged(ben_program, RINGING, start)
        answered = self.logged(ben_program, ANSWERED, start)
        joined = self.logged(self.client, JOINED, start)
        call_window = self.wait_for_call_window(display, True)
        self.wait_for_call_window(ben_display, True)
        self.end_call_button(display, call_window)
        self.wait_for_call_window(display, False)
        self.wait_for_call_window(ben_display, False)
        return (ringing - placed) + (joined - answered)

    def until_state(self, driver, state):
        deadline = time.monotonic() + WAIT
        while self.ok(driver, "call-state")["state"] != state:
            if time.monotonic() > deadline:
                raise RuntimeError(f"no {state} in {WAIT} s")

    def headless_round(self, cleo, ben):
        # The answer goes as soon as the ringing is read: no time passes
        # between the two parts here.
        placed = time.monotonic()
        self.ok(cleo, f"call {BEN}")
        self.until_state(ben, "VV_FSM_RINGING")
        self.ok(ben, "answer")
        self.until_state(cleo, "VV_FSM_CONNECTED_OUTGOING")
        figure = time.monotonic() - placed
        self.ok(cleo, "hangup")
        self.wait_state(cleo, "VV_FSM_READY")
        self.wait_state(ben, "VV_FSM_READY")
        return figure

    def run_rounds(self, rounds):
        self.test_camera = False
        desktops, headless = [], []
        with self.signed_in_as_ana("bench-call-", "bench-splash.png") as (display, window, cleo, screenshots):
            ben = self.demo.drivers["ben"]
            self.ok(cleo, f"open {BEN}")
            with self.second_desktop("ben", screenshots) as (ben_display, ben_window, ben_program):
                self.ok(ben, f"send {ANA} Ready when you are.")
                rail = self.wait_for_unread(display, window, screenshots / "bench-unread.png")
                self.open_first_row(display, window, rail, screenshots / "bench-opened.png")
                # A first call of each warms up both sides; not counted.
                self.desktop_round(display, window, ben_display, ben_window, ben_program, screenshots)
                self.headless_round(cleo, ben)
                for _ in range(rounds):
                    desktops.append(self.desktop_round(display, window, ben_display, ben_window, ben_program, screenshots))
                    headless.append(self.headless_round(cleo, ben))
        return desktops, headless


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    options = parser.parse_args()
    WindowSteps.ARGS = argparse.Namespace(script=str(ROOT / "scripts" / "run-demo"), build=options.build,
                                          screenshots=None, scale=1)
    bench = Bench()
    bench.setUp()
    Bench.setUpClass()
    try:
        desktops, headless = bench.run_rounds(options.rounds)
    finally:
        Bench.tearDownClass()
    figure, baseline = statistics.median(desktops), statistics.median(headless)
    print(f"call click-to-connected (less the answering): desktop to desktop {figure * 1000:.0f} ms, two headless clients "
          f"{baseline * 1000:.0f} ms, ratio {figure / baseline:.2f} (medians of {options.rounds} rounds, aim <= 1.3)")


if __name__ == "__main__":
    unittest.installHandler()
    main()
