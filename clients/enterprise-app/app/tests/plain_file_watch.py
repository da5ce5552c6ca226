"""Every file the program writes under its folders while a step runs, seen
through inotify (so a file that lives only a moment is seen too): those
that are plain WAV audio, by name or by their first bytes.

    watch = PlainWavWatch([folder, ...]).start()
    ...  # record, send
    watch.stop()
    assert watch.written and not watch.found
"""

import ctypes
import os
import select
import struct
import threading
from pathlib import Path

IN_MODIFY, IN_CLOSE_WRITE, IN_MOVED_TO, IN_CREATE, IN_ISDIR = 0x2, 0x8, 0x80, 0x100, 0x40000000
EVENT = struct.Struct("iIII")


def is_plain_wav(path):
    try:
        with open(path, "rb") as file:
            head = file.read(12)
    except OSError:
        return False
    return head[:4] == b"RIFF" and head[8:12] == b"WAVE"


class PlainWavWatch:
    def __init__(self, roots):
        self._libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self._fd = self._libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self._fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self._watches = {}
        self.found = []
        self.written = 0
        for root in roots:
            if Path(root).is_dir():
                self._add_tree(Path(root))
        self._stop_read, self._stop_write = os.pipe()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        os.write(self._stop_write, b"x")
        self._thread.join(30)
        for fd in (self._fd, self._stop_read, self._stop_write):
            os.close(fd)

    def _add_tree(self, folder):
        mask = IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE
        wd = self._libc.inotify_add_watch(self._fd, str(folder).encode(), mask)
        if wd >= 0:
            self._watches[wd] = folder
        for entry in folder.iterdir():
            if entry.is_dir() and not entry.is_symlink():
                self._add_tree(entry)

    def _check(self, path):
        self.written += 1
        if (path.suffix.lower() == ".wav" or is_plain_wav(path)) and path not in self.found:
            self.found.append(path)

    def _run(self):
        while True:
            ready, _, _ = select.select([self._fd, self._stop_read], [], [])
            if self._stop_read in ready:
                return
            data = os.read(self._fd, 1 << 16)
            offset = 0
            while offset + EVENT.size <= len(data):
                wd, mask, _, length = EVENT.unpack_from(data, offset)
                name = data[offset + EVENT.size: offset + EVENT.size + length].rstrip(b"\0").decode("utf-8", "replace")
                offset += EVENT.size + length
                folder = self._watches.get(wd)
                if folder is None or not name:
                    continue
                path = folder / name
                if mask & IN_ISDIR:
                    if mask & (IN_CREATE | IN_MOVED_TO) and path.is_dir():
                        self._add_tree(path)
                else:
                    self._check(path)
