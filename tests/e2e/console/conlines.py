"""conlines.exe, a console program in Wine's console window of its own
(conhost.exe, class WineConsoleClass), and how far a notch scrolls it.

The window belongs to conhost, not to the program; the program reads the
window's first visible row through the console (GetConsoleScreenBufferInfo),
which follows the window's own scrolling. Row N holds "line N"."""

import os
import subprocess
import time

import harness
from harness import BIN, ProbeError, _Program

CONSOLE_CLASS = b"WineConsoleClass"


class Console(_Program):
    """One conlines.exe and its console window (hwnd, made by conhost)."""

    def __init__(self, env, lines=300, lifetime=300, bits=None):
        exe = os.path.join(harness.bin_of(bits or harness.FLAVOR), "conlines.exe")
        super().__init__(env, exe, ["--lines=%d" % lines, "--lifetime=%d" % lifetime], "conlines")
        first = self._read(30).split()
        if first[:2] != ["ok", "ready"]:
            raise ProbeError("conlines did not start: %r" % " ".join(first))
        self.hwnd, self.pid = int(first[2], 16), int(first[3])

    def cmd(self, line, timeout=harness.REPLY_TIMEOUT):
        self._write(line)
        reply = self._read(timeout)
        if not reply.startswith("ok"):
            raise ProbeError("conlines %s: %s" % (line, reply))
        return reply[3:]

    def top(self):
        """The window's first visible row."""
        return int(self.cmd("top").split()[0])

    def exit(self, timeout=10):
        # conhost ends with its last client.
        if self.proc.poll() is not None:
            self.kill()
            return
        try:
            self.cmd("exit")
            self.proc.stdin.close()
            self.proc.wait(timeout)
        except (ProbeError, OSError, ValueError, subprocess.TimeoutExpired):
            pass
        self.kill()


def notch_move(console, turn, limit=5.0, quiet=0.5):
    """Turns one notch (turn()) and returns the rows the window moved once it
    has stood still for quiet seconds; 0 when it never moved in limit."""
    before = console.top()
    turn()
    deadline = time.monotonic() + limit
    now = before
    while now == before and time.monotonic() < deadline:
        time.sleep(0.05)
        now = console.top()
    if now == before:
        return 0
    # A second scroll of the same notch (requests after the window's own)
    # comes right behind the first.
    still = time.monotonic()
    while time.monotonic() - still < quiet and time.monotonic() < deadline + quiet:
        time.sleep(0.05)
        later = console.top()
        if later != now:
            now, still = later, time.monotonic()
    return now - before
