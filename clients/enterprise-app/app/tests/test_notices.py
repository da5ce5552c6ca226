"""The open-source notices the program shows against what it is built
from: every shared library the built zemvo-desktop needs (readelf's NEEDED
entries; the ruzi and tunnel code is linked in, so its libraries are among
them), every header-only library its sources include, the emoji font
its images are drawn from and the icon theme of the window's icons map to
a component, and each component is named in the notices. A library nobody mapped fails too, so a new dependency
cannot slip in unnoticed.

    test_notices.py --program zemvo-desktop --notices etc/opensource.txt --sources DIR...
"""

import argparse
import re
import subprocess
import sys
import unittest
from pathlib import Path

ARGS = None

# A library's file name (its NEEDED entry) to the component the notices
# name it by (the start of its line).
LIBRARIES = (
    (r"libQt5\w+\.so", "Qt 5.15"),
    (r"libcrypto\.so|libssl\.so", "OpenSSL 3"),
    (r"libsqlcipher\.so", "SQLCipher"),
    (r"libgst\w*-1\.0\.so", "GStreamer 1.0"),
    (r"libglib-2\.0\.so|libgobject-2\.0\.so", "GLib and GObject"),
    (r"libX11\.so", "libX11"),
    (r"libsodium\.so", "libsodium"),
    (r"liburing\.so", "liburing"),
    (r"libmnl\.so", "libmnl"),
    (r"libspdlog\.so", "spdlog"),
    (r"libfmt\.so", "{fmt}"),
    (r"libyuv\.so", "libyuv"),
    (r"libprotobuf(-c)?\.so", "protobuf and protobuf-c"),
    (r"libbson-1\.0\.so", "libbson"),
    (r"libscrypt\.so", "libscrypt"),
    (r"libcrypt\.so", "libxcrypt"),
    (r"libsecret-1\.so", "libsecret"),
    (r"libZXing\.so", "zxing-cpp"),
    (r"libenchant-2\.so", "Enchant 2"),
    (r"libquazip1-qt5\.so", "QuaZip"),
    (r"libz\.so", "zlib"),
    (r"libc\.so|libm\.so|ld-linux-x86-64\.so", "GNU C Library"),
    (r"libstdc\+\+\.so|libgcc_s\.so", "GCC runtime libraries"),
)
# A sanitizer build's runtime is no part of what is shipped.
NOT_SHIPPED = r"lib(a|ub|t)san\.so"
# Header-only libraries: an include of this folder in the program's
# sources means the library is compiled in.
HEADER_ONLY = (
    ("rapidjson/", "RapidJSON"),
    ("concurrentqueue/", "concurrentqueue"),
)
# Compiled in through QuaZip, which has no NEEDED entry of its own for it.
THROUGH_OTHERS = ("zlib",)
# Built from its source package into the program (the tunnel's stack).
BUILT_FROM_SOURCE = ("lwIP",)
# The emoji images are drawn from this font at build time.
EMOJI_FONT = "Noto Color Emoji"
# The window's icons are rendered from this theme (scripts/render-icons).
ICON_THEME = "Adwaita icon theme"
# The window's fonts come from the resources' fonts folder.
FONTS = "DejaVu fonts"
INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.M)


def needed(program):
    output = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", output)


def program_sources(folders):
    """The program's own sources: tests, tools and benchmarks are not part of it."""
    for folder in folders:
        for path in Path(folder).rglob("*"):
            if path.suffix in (".c", ".cc", ".cpp", ".h", ".hpp") and not {"tests", "bench", "tools"} & set(path.parts):
                yield path


class NoticesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        text = Path(ARGS.notices).read_text()
        cls.named = [line for line in text.splitlines() if line.strip()]

    def assertNamed(self, component, why):
        self.assertTrue(any(line.startswith(component) for line in self.named),
                        f"{component} ({why}) is missing from {ARGS.notices}")

    def test_every_linked_library_is_named(self):
        libraries = [name for name in needed(ARGS.program) if not re.match(NOT_SHIPPED, name)]
        self.assertIn("libQt5Core.so.5", libraries)
        unmapped = [name for name in libraries if not any(re.match(p, name) for p, _ in LIBRARIES)]
        self.assertEqual(unmapped, [], "libraries zemvo-desktop needs that map to no component")
        for name in libraries:
            component = next(c for p, c in LIBRARIES if re.match(p, name))
            with self.subTest(library=name):
                self.assertNamed(component, name)

    def test_compiled_in_libraries_and_the_emoji_font_are_named(self):
        included = set()
        for path in program_sources(ARGS.sources):
            included.update(INCLUDE.findall(path.read_text(errors="replace")))
        for folder, component in HEADER_ONLY:
            with self.subTest(component=component):
                self.assertTrue(any(name.startswith(folder) for name in included),
                                f"no source includes {folder}: the table is out of date")
                self.assertNamed(component, f"#include <{folder}...>")
        for component in THROUGH_OTHERS:
            self.assertNamed(component, "linked in by another component")
        for component in BUILT_FROM_SOURCE:
            self.assertNamed(component, "built from source into the program")
        self.assertNamed(EMOJI_FONT, "the emoji images")
        self.assertNamed(ICON_THEME, "the window's icons")
        self.assertNamed(FONTS, "the fonts the program ships")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--notices", required=True)
    parser.add_argument("--sources", nargs="+", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
