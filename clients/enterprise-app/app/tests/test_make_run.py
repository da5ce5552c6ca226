"""`make run`'s script as a newcomer runs it: on a display it starts the
test server with a demo network and the client against it, whose window
comes up; closing the window ends the demo and stops the server. It prints
every demo user's password and where the client's log is (a private file),
and `scripts/demo-peer` acts as ben and cleo from another terminal meanwhile.
Without a display it says how to run on a virtual one.

    test_make_run.py --script scripts/run-demo --build BUILD [--screenshots DIR] [--scale 2]

With --scale the program runs at that scale factor (QT_SCALE_FACTOR) and
every position the test clicks or looks at is scaled to match.
"""

import json
import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from window_steps import INITIALIZED, Program, WindowSteps, run_tests, screenshot_folder  # noqa: E402
from zemvo_xdisplay import XDisplay  # noqa: E402

TIMEOUT = 240
ARGS = None
USERS = ("ana", "ben", "cleo")


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return Path(f"/proc/{pid}/stat").read_text().split()[2] != "Z"


class MakeRunTest(WindowSteps, unittest.TestCase):
    def setUp(self):
        self.scale = ARGS.scale

    def run_demo(self, env, state=None):
        state_args = ("--state", str(state)) if state else ()
        return subprocess.Popen([sys.executable, ARGS.script, "--build", ARGS.build, *state_args], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def peer(self, state, user, command):
        """`scripts/demo-peer` as a newcomer types it: its exit code, its
        answer (JSON) and what it said on standard error."""
        peer = Path(ARGS.script).resolve().parent / "demo-peer"
        done = subprocess.run([sys.executable, str(peer), "--state", str(state), user, command],
                              capture_output=True, text=True, timeout=TIMEOUT)
        return done.returncode, json.loads(done.stdout) if done.stdout.strip() else None, done.stderr

    def follow(self, path):
        """The client's log file, read as it grows."""
        tail = subprocess.Popen(["tail", "--follow=name", "--retry", "-n", "+1", str(path)],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return Program(tail, tail.stdout)

    def check_peers(self, state, output):
        """ben and cleo, from the terminal: a message to ana, the messages
        cleo has, and the commands and users that are refused."""
        code, answer, err = self.peer(state, "ben", "send ana Hello from the terminal")
        self.assertEqual(code, 0, (answer, err))
        code, answer, err = self.peer(state, "cleo", "list-messages all")
        self.assertEqual(code, 0, (answer, err))
        self.assertIn("Ana, can we move tomorrow's review to 10:00?", json.dumps(answer, ensure_ascii=False))
        for user, command in (("dora", "list-conversations"), ("ana", "list-conversations"), ("ben", "quit")):
            with self.subTest(user=user, command=command):
                code, answer, err = self.peer(state, user, command)
                self.assertEqual(code, 1, (answer, err))
                self.assertFalse(answer["ok"])
                self.assertTrue(answer["error"], answer)
        self.assertIn(f'scripts/demo-peer --state {state} ben "send ana Hello from ben"', output)
        # The demo's hub carries calls: ben calls cleo, she answers, both are
        # connected on the hub, and ben's hang-up ends it on both sides.
        for user, command in (("ben", "call cleo"), ("cleo", "wait-call-state VV_FSM_RINGING 60"),
                              ("cleo", "answer"), ("ben", "wait-call-state VV_FSM_CONNECTED_OUTGOING 60"),
                              ("ben", "hangup"), ("cleo", "wait-call-state VV_FSM_READY 60")):
            with self.subTest(user=user, command=command):
                code, answer, err = self.peer(state, user, command)
                self.assertEqual(code, 0, (answer, err))

    def test_without_a_display_it_says_how(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        demo = self.run_demo(env)
        output = demo.communicate(timeout=60)[0].decode()
        self.assertEqual(demo.returncode, 1)
        self.assertIn("no display", output)
        self.assertIn("xvfb-run -a make run", output)

    def test_demo_window_comes_up_against_the_server(self):
        with XDisplay() as display, tempfile.TemporaryDirectory(prefix="make-run-home-") as home, \
                tempfile.TemporaryDirectory(prefix="make-run-state-") as states:
            env = display.environment()
            env["HOME"] = home
            if ARGS.scale != 1:
                env["QT_SCALE_FACTOR"] = str(ARGS.scale)
            for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
                env.pop(name, None)
            # The log and the peers' socket, where the script is told to
            # keep them (the 1x and 2x runs share the build tree).
            state = Path(states) / "run-demo"
            process = self.run_demo(env, state)
            demo = Program(process, process.stdout)
            client_log = None
            try:
                window = demo.wait_for_window(display, TIMEOUT)
                demo.wait_for_line("close the window to end the demo", 60)
                output = "\n".join(demo.lines)
                log_path = Path(re.search(r"the client's log is in (\S+)", output).group(1))
                self.assertEqual(log_path.parent, state)
                self.assertEqual(stat.S_IMODE(os.stat(log_path).st_mode), 0o600)
                self.assertEqual(stat.S_IMODE(os.stat(state).st_mode), 0o700)
                client_log = self.follow(log_path)
                client_log.wait_for_line(INITIALIZED, 60)
                for name in USERS:
                    self.assertRegex(output, rf"{name}@demo\.example has the password \S+")
                self.assertRegex(output, r"sign in as ana@demo\.example with the password \S+")
                # The client's log stays in its file, off the terminal.
                self.assertFalse(any(INITIALIZED in line for line in demo.lines))
                # The client read the network configuration the script wrote.
                client_log.wait_for_line("LOAD NETWORK CONFIG (init): succesfully retrieved usernameMode flag", 10)
                server_pid = int(re.search(r"test server on https://127\.0\.0\.1:\d+ \(pid (\d+)\)", output).group(1))
                self.assertTrue(alive(server_pid))

                screenshots = screenshot_folder(ARGS.screenshots, home)
                self.assert_drawn(display, window, screenshots / "splash.png")

                user, password = re.search(r"sign in as (\S+) with the password (\S+)", output).groups()
                self.sign_in(display, window, user, password, client_log, screenshots)
                demo.wait_for_line("run-demo: ben and cleo wrote to ana", 120)
                # The greetings arrive over the push channel: an unread badge
                # (the accent colour) shows in the rail.
                rail = self.wait_for_unread(display, window, screenshots / "signed-in.png")
                # The first conversation of the rail: under the rail's header
                # (60 px) and the "Unread" heading (28 px), rows 56 px high.
                display.click(window, self.px(150), self.px(60 + 28 + 28))
                self.wait_for_change(display, window, display.screenshot(window, screenshots / "rail.png"),
                                     screenshots / "make-run.png")
                # Its messages are on screen, so it is read: the row's
                # unread badge goes.
                read = self.wait_for_read(display, window, rail, screenshots / "read.png")
                # Ctrl+, opens the settings in the right pane.
                display.key("comma", ctrl=True)
                self.wait_for_change(display, window, read, screenshots / "settings.png")
                # After the window's steps, so ben's message changes no row
                # they look at.
                self.check_peers(state, output)
                # Every timer of the start got an interval Qt takes.
                self.assertEqual([line for line in client_log.lines if "Timers cannot have negative intervals" in line],
                                 [])
                display.close(window)
                self.assertEqual(demo.finish(60), 0, demo.tail())
                self.assertIn("run-demo: test server stopped", demo.lines)
                self.assertIn("run-demo: test hub stopped", demo.lines)
                self.assertIn(f"its log is in {log_path}", "\n".join(demo.lines))
                self.assertTrue(log_path.is_file())
                self.assertFalse((state / "peers.sock").exists())
                self.assertFalse(alive(server_pid))
                # Nothing of the demo (data, device secret, desktop entry)
                # lands in the user's own folders.
                left = [str(path.relative_to(home)) for path in Path(home).rglob("*")
                        if "zemvo" in str(path.relative_to(home)).lower() or path.name == "mimeapps.list"]
                self.assertEqual(left, [])
            finally:
                if client_log:
                    client_log.stop()
                demo.stop()


def main():
    run_tests(globals(), "--script", "--build", scale=True)


if __name__ == "__main__":
    main()
