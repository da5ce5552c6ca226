"""What the window tests against `make run`'s demo network do: start the
program as scripts/run-demo starts it, under a private X server, sign in
as ana, and follow cleo's headless client and ana's window.

    class SomeTest(PeerSteps, unittest.TestCase):
        def test_it(self):
            with self.signed_in_as_ana("some-", "splash.png") as (display, window, cleo, screenshots):
                ...
"""

import contextlib
import importlib.machinery
import os
import subprocess
import sys
import tempfile
import time
import types
from pathlib import Path

from PIL import Image

from window_steps import ACCENT, WHITE, Program, WindowSteps, screenshot_folder
from zemvo_xdisplay import XDisplay

ANA = "ana@demo.example"
OWN_BUBBLE = (255, 245, 230)    # the theme's tint
OTHER_BUBBLE = (244, 244, 244)  # the theme's sunken colour


def load_run_demo(path):
    # scripts/run-demo has no .py suffix, so it is read by a loader of its own.
    loader = importlib.machinery.SourceFileLoader("run_demo", str(path))
    module = types.ModuleType("run_demo")
    module.__file__ = str(path)
    loader.exec_module(module)
    return module


class WindowSession:
    """One test's demo network, X display and the programs it started
    there: `client` is the newest, `window` its window."""

    def __init__(self, run_demo, display, demo, client, screenshots, work):
        self.run_demo = run_demo
        self.display = display
        self.demo = demo
        self.screenshots = screenshots
        self.work = work
        self.programs = [client]
        self.window = None

    @property
    def client(self):
        return self.programs[-1]

    def follow(self, program):
        """A later start of the program, the one the session closes at its
        end; its window becomes the session's."""
        self.programs.append(program)
        self.window = program.wait_for_window(self.display, 240)
        return program


class PeerSteps(WindowSteps):
    """Steps of a test whose options are --script, --build and --scale."""

    def setUp(self):
        self.scale = self.ARGS.scale

    def program_environment(self, display):
        env = display.environment()
        if self.scale != 1:
            env["QT_SCALE_FACTOR"] = str(self.scale)
        return env

    @contextlib.contextmanager
    def fresh_window(self, prefix, splash, profiles=None, directory=None, web_view=False):
        """The demo network and its program in a fresh home folder, nobody
        signed in yet, the window's first screenshot saved as `splash`:
        gives a `WindowSession`. `profiles` names demo users on the server,
        `directory` adds people to the server's directory (see run-demo's
        start); `web_view` lets the sign-on page's web view run as root.
        After the block the window of the session's newest program closes
        and that program must end with 0; when anything fails the last
        lines of every program the session started are printed."""
        run_demo = load_run_demo(self.ARGS.script)
        with XDisplay() as display, tempfile.TemporaryDirectory(prefix=prefix) as work:
            env = self.program_environment(display)
            env["HOME"] = work
            if web_view and os.geteuid() == 0:
                # The web view's own sandbox cannot run as root.
                env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
            self.program_home = work
            demo = run_demo.start(Path(self.ARGS.build).resolve(), Path(work) / "demo", env, profiles, directory)
            # The running demo, for tests that start more of its users' devices.
            self.demo = demo
            session = WindowSession(run_demo, display, demo, Program(demo.client),
                                    screenshot_folder(self.ARGS.screenshots, work), Path(work))
            self.client = session.client  # its log, for tests that read it
            try:
                session.window = session.client.wait_for_window(display, 240)
                display.screenshot_when_drawn(session.window, session.screenshots / splash)
                yield session
                display.close(session.window)
                self.assertEqual(session.client.finish(60), 0, session.client.tail())
            except BaseException:
                for program in session.programs:
                    print(program.tail(80), file=sys.stderr)
                raise
            finally:
                for program in session.programs:
                    program.stop()
                demo.stop()

    @contextlib.contextmanager
    def signed_in_as_ana(self, prefix, splash, profiles=None, directory=None):
        """As `fresh_window`, with ana signed in: gives the display, the
        window, cleo's driver and the screenshots' folder."""
        with self.fresh_window(prefix, splash, profiles, directory) as session:
            self.sign_in(session.display, session.window, ANA, session.demo.passwords["ana"], session.client,
                         session.screenshots)
            yield session.display, session.window, session.demo.drivers["cleo"], session.screenshots

    @contextlib.contextmanager
    def restartable_demo(self, prefix):
        """The demo network and its program under a private X server: gives
        the display, the demo, the program, a function that starts the
        program again on the same data location, the home folder and the
        screenshots' folder."""
        run_demo = load_run_demo(self.ARGS.script)
        with XDisplay() as display, tempfile.TemporaryDirectory(prefix=prefix) as work:
            env = self.program_environment(display)
            env["HOME"] = work
            self.program_home = work
            demo = run_demo.start(Path(self.ARGS.build).resolve(), Path(work) / "demo", env)
            self.demo = demo
            program = Path(self.ARGS.build).resolve() / "clients" / "enterprise-app" / "zemvo-desktop"
            credential = demo.server.credential.split(":", 1)[1]
            clients = [Program(demo.client)]

            def start_again():
                process = subprocess.Popen([str(program), "-datalocation", str(demo.data)],
                                           env=run_demo.client_environment(Path(work) / "demo", credential, env),
                                           stderr=subprocess.PIPE)
                clients.append(Program(process))
                return clients[-1]
            try:
                yield display, demo, clients[0], start_again, Path(work), screenshot_folder(self.ARGS.screenshots, work)
            except BaseException:
                print(clients[-1].tail(60), file=sys.stderr)
                raise
            finally:
                for client in clients:
                    client.stop()
                demo.stop()

    @contextlib.contextmanager
    def second_desktop(self, name, screenshots):
        """Another zemvo-desktop of the running demo (of signed_in_as_ana),
        signed in as `name`, on an X server and in a data location of its
        own: gives its display, its window and the program. After the block
        its window closes and it must end with 0."""
        run_demo = load_run_demo(self.ARGS.script)
        with XDisplay() as display, tempfile.TemporaryDirectory(prefix=f"window-{name}-desktop-") as work:
            env = self.program_environment(display)
            env["HOME"] = work
            data = run_demo.private_folder(Path(work), "client")
            run_demo.write_bootstrap(data / "Zemvo" / "ZemvoEnterprise", self.demo.server)
            credential = self.demo.server.credential.split(":", 1)[1]
            program = Path(self.ARGS.build).resolve() / "clients" / "enterprise-app" / "zemvo-desktop"
            client = Program(subprocess.Popen([str(program), "-datalocation", str(data)],
                                              env=run_demo.client_environment(Path(work), credential, env),
                                              stderr=subprocess.PIPE))
            try:
                window = client.wait_for_window(display, 240)
                display.screenshot_when_drawn(window, screenshots / f"{name}-splash.png")
                self.sign_in(display, window, f"{name}@demo.example", self.demo.passwords[name], client, screenshots)
                yield display, window, client
                display.close(window)
                self.assertEqual(client.finish(60), 0, client.tail())
            except BaseException:
                print(client.tail(60), file=sys.stderr)
                raise
            finally:
                client.stop()

    def open_login_card(self, display, window, path):
        """From the splash to the sign-in card, as a person does: the
        pointer gives the window the keyboard and Return presses SIGN IN,
        until the white card shows in the middle."""
        _, _, width, height = display.geometry(window)
        centre = (width // 2 - 10, height // 2 - 10, width // 2 + 10, height // 2 + 10)
        deadline = time.monotonic() + 30
        while WHITE not in display.screenshot(window, path).crop(centre).getdata():
            self.assertLess(time.monotonic(), deadline, "the sign-in screen did not show")
            display.click(window, self.px(20), self.px(20))
            display.key("Return")
            time.sleep(0.5)

    def start_with_provider(self, demo):
        """The program once more on the demo's data, able to show the demo
        identity provider's pages (its authority trusted)."""
        program = Path(self.ARGS.build).resolve() / "clients" / "enterprise-app" / "zemvo-desktop"
        process = subprocess.Popen([*demo.sso["launcher"], str(program), "-datalocation", str(demo.data)],
                                   env=demo.sso["env"], stderr=subprocess.PIPE)
        return Program(process)

    def exchange_messages(self, display, window, peer, user, text, reply, screenshots, prefix):
        """The headless `peer` writes `text` to `user`, whose window shows it
        unread; the window opens it and answers `reply`, which reaches the
        peer. Screenshots `prefix`-signed-in.png and `prefix`-opened.png."""
        answer = peer.command(f"send {user} {text}", timeout=120)
        self.assertTrue(answer.get("ok"), answer)
        rail = self.wait_for_unread(display, window, screenshots / f"{prefix}-signed-in.png")
        self.open_first_row(display, window, rail, screenshots / f"{prefix}-opened.png")
        display.type_text(reply)
        display.key("Return")
        self.wait_for_message_from(peer, user, reply)

    def primary_button(self, image, left=0):
        """The centre of the lowest button in the accent colour right of
        `left` (Create, Save), also under a cover that dims the rest."""
        rows = [y for y in range(image.height)
                if ACCENT in image.crop((left, y, image.width, y + 1)).getdata()]
        self.assertTrue(rows, "no button in the accent colour")
        bottom = max(rows)
        top = min(y for y in rows if y > bottom - self.px(40))
        row = image.crop((left, (top + bottom) // 2, image.width, (top + bottom) // 2 + 1)).getdata()
        xs = [left + x for x, colour in enumerate(row) if colour == ACCENT]
        return (min(xs) + max(xs)) // 2, (top + bottom) // 2

    def wait_for_conversation(self, driver, title, timeout=60):
        def found():
            answer = driver.command("list-conversations", timeout=30)
            return next((convo for convo in answer.get("conversations", [])
                         if convo.get("title") == title and not convo.get("tombstoned")), None)
        return self.until(found, f"no conversation {title!r} on the peer's side", timeout)

    def wait_for_message_from(self, driver, sender, fragment, timeout=60):
        """The first message from `sender` in the driver's store whose text
        holds `fragment`."""
        def found():
            answer = driver.command("list-messages all", timeout=30)
            return next((message for message in answer.get("messages", [])
                         if message.get("sender") == sender and fragment in message.get("body", "")), None)
        return self.until(found, f"no message from {sender} with {fragment!r}", timeout)

    def wait_for_badge(self, display, window, shown, path, timeout=30):
        """Until the lower right quarter of the window's taskbar icon shows
        the unread badge's red, or (shown False) does not; the icon is kept
        as a PNG at `path`."""
        deadline = time.monotonic() + timeout
        while True:
            Program.check_followed()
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

    def newest_own_bubble_point(self, image, box):
        """A point inside the lowest own bubble of the box."""
        left, top, right, bottom = box
        for y in range(bottom - 1, top, -1):
            row = list(image.crop((left, y, right, y + 1)).getdata())
            if OWN_BUBBLE in row:
                return left + row.index(OWN_BUBBLE) + self.px(12), y - self.px(8)
        self.fail("no own bubble in the pane")

    def wait_for_region_change(self, display, window, before, box, path, timeout=30):
        """Until the box of the window differs from the one in `before`."""
        deadline = time.monotonic() + timeout
        while display.screenshot(window, path).crop(box).tobytes() == before.crop(box).tobytes():
            self.assertLess(time.monotonic(), deadline, f"nothing changed in {box} ({path.name})")
            time.sleep(0.1)

    def settled(self, display, window, box, path, timeout=30):
        """A screenshot whose box is the same as in the one before it."""
        deadline = time.monotonic() + timeout
        last = display.screenshot(window, path)
        while True:
            time.sleep(0.3)
            image = display.screenshot(window, path)
            if image.crop(box).tobytes() == last.crop(box).tobytes():
                return image
            self.assertLess(time.monotonic(), deadline, f"{box} does not settle ({path.name})")
            last = image

    def wait_for_newest_bubble(self, display, window, box, kind, path, timeout):
        deadline = time.monotonic() + timeout
        while self.newest_bubble(display.screenshot(window, path), box) != kind:
            self.assertLess(time.monotonic(), deadline, f"the newest message is not {kind} ({path.name})")
            time.sleep(0.1)

    def wait_for_answer(self, display, window, pane, cleo, line, path, what):
        """Cleo's send (`line`), then her message as the newest bubble of
        the pane within 10 s; prints how long it took to show."""
        answer = cleo.command(line, timeout=120)
        self.assertTrue(answer.get("ok"), answer)
        answered = time.monotonic()
        self.wait_for_newest_bubble(display, window, pane, "other", path, 10)
        print(f"{what} showed {time.monotonic() - answered:.2f} s after the peer's send completed")
