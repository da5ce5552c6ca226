"""The desktop program's command line, offscreen: the usage asked for with
"-help" is plain text on standard output and ends the program with 0, and a
switch the program does not know is named, with the usage, on standard
error and ends it with 2. Neither opens a window nor writes any data.

    test_command_line.py --program zemvo-desktop
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ARGS = None
TIMEOUT = 60


class CommandLineTest(unittest.TestCase):
    def run_program(self, *arguments):
        """The program with these arguments in a home of its own; its exit
        code, its two outputs and the files it left in the home."""
        with tempfile.TemporaryDirectory(prefix="zemvo-command-line-") as home:
            env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=f"{home}/config",
                       XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache", QT_QPA_PLATFORM="offscreen",
                       DBUS_SESSION_BUS_ADDRESS="")
            done = subprocess.run([ARGS.program, *arguments], env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=TIMEOUT)
            left = sorted(str(p.relative_to(home)) for p in Path(home).rglob("*"))
        return done.returncode, done.stdout.decode(), done.stderr.decode(), left

    def usage(self):
        return f"usage {ARGS.program}\n\t[-datalocation dirPath]\n\t[-logging]\n"

    def test_help_prints_the_usage_on_standard_output(self):
        for arguments in (("-help",), ("-logging", "-help"), ("--help",), ("-bogus", "-?")):
            with self.subTest(arguments=arguments):
                code, out, err, left = self.run_program(*arguments)
                self.assertEqual(code, 0, err)
                self.assertEqual(out, self.usage())
                self.assertNotIn("usage", err)
                self.assertEqual(left, [])

    def test_unknown_switch_is_named_on_standard_error(self):
        for arguments, unknown in ((("-bogus",), "-bogus"), (("-logging", "--datalocation", "/tmp"), "--datalocation"),
                                   (("-platform", "offscreen", "-nosuch"), "-nosuch")):
            with self.subTest(arguments=arguments):
                code, out, err, left = self.run_program(*arguments)
                self.assertEqual(code, 2, err)
                self.assertEqual(out, "")
                self.assertEqual(err, f"{ARGS.program}: unknown switch {unknown}\n{self.usage()}")
                self.assertEqual(left, [])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
