"""Drive the test server and headless clients from a Python script.

    server = TestServer.start(paths.server, workdir)
    alice = Driver.start(paths.headless, workdir / "alice", server)
    answer = alice.command("register alice@example.org a pass phrase")
    assert answer["ok"], answer
    alice.quit()
    server.stop()

Each Driver is a separate zemvo-headless process with its own data
directory and its own configuration folder (which holds the device secret
of its key cache). Its standard output is read on a thread; command()
sends one line and returns the next answer or error line as a dict, and
lines of type "event" outside commands collect in Driver.events. Every raw
stdout line is kept in Driver.lines, so a test can check that no secret
was ever printed.
"""

import argparse
import json
import os
import queue
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request
from pathlib import Path

BASIC_CREDENTIAL = "veziz_json2:test-basic-12"
DEFAULT_TIMEOUT = 60.0
# The drivers' log level in the scripts' tests ("debug" to see more).
LOG_LEVEL = os.environ.get("ZEMVO_TEST_DRIVER_LOG", "warning")


class DriverError(AssertionError):
    pass


def _reader(stream, lines, sink):
    for raw in stream:
        text = raw.decode("utf-8", "replace").rstrip("\n")
        lines.append(text)
        sink.put(text)
    sink.put(None)


def stop_process(process, timeout=10):
    """Asks a helper process to end; kills it when it does not."""
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class TestServer:
    """zemvo-test-server on a free loopback port, with its own state folder."""

    def __init__(self, process, ready, state_dir):
        self.process = process
        self.port = ready["port"]
        self.ca_file = ready["caFile"]
        self.server_key = ready["serverKey"]
        self.control_token = ready["controlToken"]
        self.state_dir = Path(state_dir)

    @property
    def address(self):
        return f"https://127.0.0.1:{self.port}"

    @classmethod
    def start(cls, program, workdir, accounts=None, credential=BASIC_CREDENTIAL, extra_args=()):
        state = Path(workdir) / "server"
        state.mkdir(parents=True, exist_ok=True)
        accounts_file = state / "accounts.json"
        accounts_file.write_text(json.dumps(accounts or {"accounts": []}))
        env = dict(os.environ, ZEMVO_TEST_BASIC_CREDENTIAL=credential)
        process = subprocess.Popen(
            [str(program), "--state-dir", str(state), "--accounts", str(accounts_file), *extra_args],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, env=env)
        for raw in process.stdout:
            try:
                ready = json.loads(raw)
            except ValueError:
                continue
            if isinstance(ready, dict) and "port" in ready:
                return cls(process, ready, state)
        process.wait()
        raise DriverError("the test server did not start")

    def control(self, path, body=b""):
        """A request to the control interface; returns the answer's bytes."""
        context = ssl.create_default_context(cafile=self.ca_file)
        request = urllib.request.Request(
            self.address + path, data=body if isinstance(body, bytes) else json.dumps(body).encode(),
            headers={"X-Zemvo-Test-Control": self.control_token}, method="POST")
        with urllib.request.urlopen(request, context=context, timeout=30) as reply:
            return reply.read()

    def stop(self):
        stop_process(self.process)


class ObjectStore:
    """The attachments' object store (tools/object-store/serve.js: s3rver,
    every request's Signature Version 4 checked) on a free loopback port,
    over its own folder. The test server names it in every login receipt
    when started with `extra_args=store.server_args()`."""

    BUCKET = "zemvo-files"

    def __init__(self, process, port, folder):
        self.process = process
        self.port = port
        self.folder = Path(folder)

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}"

    def server_args(self):
        return ["--object-store", self.url, "--object-store-bucket", self.BUCKET]

    def object_path(self, name):
        return self.folder / self.BUCKET / f"{name}._S3rver_object"

    @classmethod
    def start(cls, workdir):
        folder = Path(workdir) / "object-store"
        folder.mkdir(mode=0o700, parents=True, exist_ok=True)
        script = Path(__file__).resolve().parents[3] / "tools" / "object-store" / "serve.js"
        process = subprocess.Popen(["node", str(script), str(folder), "0", cls.BUCKET],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        for raw in process.stdout:
            line = raw.decode().strip()
            if "listening on 127.0.0.1:" in line:
                return cls(process, int(line.rsplit(":", 1)[1]), folder)
        process.wait()
        raise DriverError("the object store did not start (scripts/install-deps installs it)")

    def stop(self):
        stop_process(self.process)


class TestHub:
    """zemvo-test-hub on a free loopback port."""

    def __init__(self, process, addresses):
        self.process = process
        self.addresses = addresses

    @classmethod
    def start(cls, program):
        process = subprocess.Popen([str(program), "--listen", "127.0.0.1:0"], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE)
        addresses = []
        for raw in process.stdout:
            line = raw.decode().strip()
            if line.startswith("listening "):
                addresses.append(line.split(" ", 1)[1])
            elif line == "ready":
                return cls(process, addresses)
        process.wait()
        raise DriverError("the test hub did not start")

    def command(self, line):
        """A line on the hub's standard input ("close REASON")."""
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def stop(self):
        try:
            self.process.stdin.close()
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Driver:
    """One zemvo-headless process."""

    def __init__(self, process, data_dir):
        self.process = process
        self.data_dir = Path(data_dir)
        self.stderr_lines = []
        self.lines = []
        self.events = []
        self._queue = queue.Queue()
        self._thread = threading.Thread(target=_reader, args=(process.stdout, self.lines, self._queue), daemon=True)
        self._thread.start()
        # Logs go to standard error; drained so a full pipe never stalls
        # the driver.
        self._stderr_thread = threading.Thread(target=_reader, args=(process.stderr, self.stderr_lines, queue.Queue()),
                                               daemon=True)
        self._stderr_thread.start()
        self.ready = self._next_line(DEFAULT_TIMEOUT)
        if self.ready.get("type") != "ready":
            raise DriverError(f"the driver did not start: {self.ready}")

    @property
    def data_location(self):
        """The installation's folder inside the data directory."""
        return self.ready["dataLocation"]

    @classmethod
    def start(cls, program, data_dir, server, credential=BASIC_CREDENTIAL, log_level="warning", extra_args=()):
        data_dir = Path(data_dir)
        config = config_home(data_dir)
        config.mkdir(parents=True, exist_ok=True, mode=0o700)
        env = dict(private_secret_environment(config), ZEMVO_TEST_BASIC_CREDENTIAL=credential,
                   QT_QPA_PLATFORM="offscreen")
        process = subprocess.Popen(
            [str(program), "--data-dir", str(data_dir), "--server", server.address, "--ca", server.ca_file,
             "--server-key", server.server_key, "--log-level", log_level, *extra_args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        return cls(process, data_dir)

    def _stderr_tail(self):
        """The last lines the driver wrote, or all of a sanitizer's report:
        its stack is what tells a crash's owner."""
        lines = self.stderr_lines
        for i, line in enumerate(lines):
            if "ERROR: AddressSanitizer" in line or "ERROR: LeakSanitizer" in line or "runtime error:" in line:
                return lines[max(0, i - 5):]
        return lines[-30:]

    def _next_line(self, timeout):
        try:
            text = self._queue.get(timeout=timeout)
        except queue.Empty:
            raise DriverError(f"no answer within {timeout} s")
        if text is None:
            self._stderr_thread.join(5)
            tail = "\n".join(self._stderr_tail())
            raise DriverError(f"the driver ended its output (exit {self.process.poll()}):\n{tail}")
        try:
            return json.loads(text)
        except ValueError:
            raise DriverError(f"not a JSON line: {text!r}")

    def send(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def next_answer(self, timeout=DEFAULT_TIMEOUT):
        """The next answer or error line; events before it go to events."""
        while True:
            line = self._next_line(timeout)
            if line.get("type") == "event":
                self.events.append(line)
                continue
            return line

    def command(self, line, timeout=DEFAULT_TIMEOUT):
        self.send(line)
        return self.next_answer(timeout)

    def quit(self, timeout=DEFAULT_TIMEOUT):
        """Sends quit; returns (answer, exit code)."""
        answer = self.command("quit", timeout)
        return answer, self.wait(timeout)

    def end_input(self, timeout=DEFAULT_TIMEOUT):
        """Closes standard input; returns (answer, exit code)."""
        self.process.stdin.close()
        answer = self.next_answer(timeout)
        return answer, self.wait(timeout)

    def wait(self, timeout=DEFAULT_TIMEOUT):
        code = self.process.wait(timeout)
        self._thread.join(timeout)
        self._stderr_thread.join(timeout)
        return code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def config_home(data_dir):
    """The driver's own configuration folder, beside its data directory."""
    data_dir = Path(data_dir)
    return data_dir.parent / (data_dir.name + ".config")


def private_secret_environment(config):
    """No desktop secret store: the device secret, which the key cache is
    sealed with, lives in a file of this configuration folder."""
    return dict(os.environ, XDG_CONFIG_HOME=str(config), DBUS_SESSION_BUS_ADDRESS="")


def store_query(program, data_location, password, sql, data_dir=None):
    """Runs SQL on the installation's store with Debian's sqlcipher. An
    empty password keys it from the key cache, which opens only with the
    device secret of the driver on `data_dir`."""
    env = private_secret_environment(config_home(data_dir)) if data_dir is not None else None
    result = subprocess.run([str(program), data_location, sql], input=(password + "\n").encode(),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, env=env)
    output = result.stdout.decode().strip()
    if result.returncode != 0:
        output += result.stderr.decode()
    return output, result.returncode


class DriverTestCase(unittest.TestCase):
    """Tests between driver processes: the class gets a fresh folder with a
    test server in it; each driver a test starts gets its own data
    directory there and is killed, if still running, when the class ends."""

    PATHS = None  # the programs, from run_tests
    PREFIX = "zemvo-headless-"
    DRIVER_ARGS = ()  # more command-line options of every driver
    SERVER_ARGS = ()  # more command-line options of the test server

    @classmethod
    def accounts(cls):
        """The server's accounts file (None: no accounts)."""
        return None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix=cls.PREFIX)
        cls.root = Path(cls.work.name)
        cls.server = TestServer.start(cls.PATHS.server, cls.root, accounts=cls.accounts(),
                                      extra_args=cls.SERVER_ARGS)
        cls.drivers = []

    @classmethod
    def tearDownClass(cls):
        for driver in cls.drivers:
            driver.kill()
        cls.server.stop()
        cls.work.cleanup()

    def start(self, name, log_level=None):
        """A driver on the data directory `name` (a later driver of the
        same name is the same installation started again)."""
        return self.start_driver(name, log_level=log_level)

    @classmethod
    def start_driver(cls, name, extra_args=(), log_level=None, program=None):
        """A driver (`program`, else zemvo-headless) on the data directory
        `name`, killed when the class ends."""
        driver = Driver.start(program or cls.PATHS.headless, cls.root / name, cls.server,
                              log_level=log_level or LOG_LEVEL, extra_args=(*cls.DRIVER_ARGS, *extra_args))
        cls.drivers.append(driver)
        return driver

    def assertAnswer(self, answer, command=None, driver=None, **expected):
        """An answer (to `command`, when given) with these values; a
        mismatch shows the answer and the driver's last log lines."""
        self.assertEqual(answer.get("type"), "answer", answer)
        if command is not None:
            self.assertEqual(answer.get("command"), command, answer)
        tail = "\n".join(driver.stderr_lines[-40:]) if driver else ""
        for key, value in expected.items():
            self.assertEqual(answer.get(key), value, f"{key} in {answer}\n{tail}")

    def command(self, driver, line, timeout=DEFAULT_TIMEOUT, **expected):
        """Runs one command line; its answer must have these values."""
        answer = driver.command(line, timeout)
        self.assertAnswer(answer, None, driver, **expected)
        return answer

    def query_store(self, driver, password, sql):
        """SQL on the driver's store, which must open with the password."""
        output, code = store_query(self.PATHS.store_query, driver.data_location, password, sql, driver.data_dir)
        self.assertEqual(code, 0, output)
        return output


class HubTestCase(DriverTestCase):
    """Driver tests whose calls go to a test hub of the class's own, named
    to the drivers by the test server's network settings."""

    @classmethod
    def accounts(cls):
        return {"accounts": [], "network": {"callHub": {"roomURI": cls.hub.addresses[0]}}}

    @classmethod
    def setUpClass(cls):
        cls.hub = TestHub.start(cls.PATHS.hub)
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.hub.stop()


class PeerTestCase(DriverTestCase):
    """Tests of a probe (the headless driver with parts of the window on
    top: PATHS.probe) against headless peers, every user registered and
    signed in with one pass phrase."""

    PASSWORD = "a long pass phrase"

    def signed_in(self, program, name, user):
        """A driver of `program` on the data directory `name` with `user`
        registered and signed in; returns it and the login answer."""
        driver = self.start_driver(name, program=program)
        answer = driver.command(f"register {user} {self.PASSWORD}")
        self.assertTrue(answer.get("ok"), answer)
        answer = driver.command(f"login {user} {self.PASSWORD}")
        self.assertTrue(answer.get("ok") and answer.get("signedIn"), answer)
        return driver, answer

    def ok(self, driver, line, timeout=DEFAULT_TIMEOUT):
        """The answer to `line`, which must be ok; a failure shows the
        driver's last log lines."""
        answer = driver.command(line, timeout=timeout)
        self.assertTrue(answer.get("ok"), (line, answer, "\n".join(driver.stderr_lines[-30:])))
        return answer

    def until(self, check, what, timeout=DEFAULT_TIMEOUT):
        """The first true result of `check()`, asked again every 0.3 s;
        fails with `what` (a text, or a function that gives it) once
        `timeout` seconds have gone."""
        deadline = time.monotonic() + timeout
        while True:
            result = check()
            if result:
                return result
            self.assertLess(time.monotonic(), deadline, what() if callable(what) else what)
            time.sleep(0.3)

    def answer_when(self, driver, line, check, what, timeout=DEFAULT_TIMEOUT):
        """The answer to `line` (which must be ok), asked again until
        `check(answer)` holds; a failure shows the last answer and the
        driver's last log lines."""
        answers = []

        def holds():
            answers.append(self.ok(driver, line))
            return answers[-1] if check(answers[-1]) else None

        def failure():
            log = "\n".join(driver.stderr_lines[-60:])
            return f"{what}: {answers[-1]}\n--- {line}: the driver's last log lines ---\n{log}"
        return self.until(holds, failure, timeout)

    def quit_all(self, *drivers):
        """Each driver quits and ends with 0."""
        for driver in drivers:
            answer, code = driver.quit()
            self.assertEqual(code, 0, answer)


def run_tests(namespace, more_programs=(), store_query=True):
    """Reads the programs' paths from the command line (--headless,
    --server, --store-query unless the script needs none, and the script's
    more_programs) into the test script's PATHS (and DriverTestCase's) and
    runs its tests; other arguments go to unittest."""
    parser = argparse.ArgumentParser()
    programs = ("--headless", "--server", *(("--store-query",) if store_query else ()), *more_programs)
    for option in programs:
        parser.add_argument(option, required=True)
    paths, rest = parser.parse_known_args()
    namespace["PATHS"] = DriverTestCase.PATHS = paths
    unittest.main(argv=[sys.argv[0], "-v", *rest])
