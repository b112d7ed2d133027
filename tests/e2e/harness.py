"""End-to-end test harness: Wine programs, real X input, recorded messages.

A test case derives from E2ECase and uses:
    self.env                   the run's WineEnv (one prefix and display per run)
    self.start_probe()         a Probe (probe.exe) that records its windows' messages
    self.start_hookhost()      HookHost: RolvikD's hooks installed without the controller
    self.start_program(path)   any Windows program, ended by id at teardown
    self.x                     XInput: xdotool on the run's display
    self.set_version("nt40")   Windows version for processes started afterwards
    self.require_input(ok, why)  SKIP (never pass) when injected input never arrived
    ok_sequence(actual, expected, context)   Wine-style sequence check

Everything a test starts is ended at tearDown by its id; registry keys and the
Windows version it changed through the helpers are restored. Every wait is
bounded.
"""

import os
import queue
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "scripts"))

from winenv import WineEnv, runs_i386  # noqa: E402

# The flavor under test (ROLVIK_FLAVOR, set by scripts/test): 32, the
# deliverables and test programs of build/win32 in a 32-bit prefix, or 64,
# those of build/win64 in a 64-bit prefix. OTHER_BITS names the other one,
# whose programs some cases run beside (a 64-bit prefix runs both where the
# machine runs 32-bit code).
FLAVOR = int(os.environ.get("ROLVIK_FLAVOR") or "32")
if FLAVOR not in (32, 64):
    raise SystemExit("ROLVIK_FLAVOR must be 32 or 64, not %r" % FLAVOR)
OTHER_BITS = 96 - FLAVOR
BIN = os.environ.get("ROLVIK_BIN") or os.path.join(ROOT, "build", "win%d" % FLAVOR, "bin")
OTHER_BIN = os.path.join(ROOT, "build", "win%d" % OTHER_BITS, "bin")
BIN32 = BIN if FLAVOR == 32 else OTHER_BIN
BIN64 = BIN if FLAVOR == 64 else OTHER_BIN
_RUNS_I386 = None


def runs_32bit_code():
    """Whether this machine runs 32-bit Windows programs (asked once)."""
    global _RUNS_I386
    if _RUNS_I386 is None:
        _RUNS_I386 = runs_i386()
    return _RUNS_I386


def bin_of(bits):
    """The folder of the programs of one bitness."""
    return BIN64 if bits == 64 else BIN32

REPLY_TIMEOUT = 10.0

# --- message numbers ---------------------------------------------------

WM = {
    "WM_NULL": 0x0000, "WM_CREATE": 0x0001, "WM_DESTROY": 0x0002, "WM_MOVE": 0x0003,
    "WM_SIZE": 0x0005, "WM_ACTIVATE": 0x0006, "WM_SETFOCUS": 0x0007, "WM_KILLFOCUS": 0x0008,
    "WM_PAINT": 0x000F, "WM_CLOSE": 0x0010, "WM_ERASEBKGND": 0x0014, "WM_SHOWWINDOW": 0x0018,
    "WM_ACTIVATEAPP": 0x001C, "WM_SETCURSOR": 0x0020, "WM_MOUSEACTIVATE": 0x0021,
    "WM_GETMINMAXINFO": 0x0024, "WM_WINDOWPOSCHANGING": 0x0046, "WM_WINDOWPOSCHANGED": 0x0047,
    "WM_GETICON": 0x007F, "WM_NCCREATE": 0x0081, "WM_NCDESTROY": 0x0082, "WM_NCCALCSIZE": 0x0083,
    "WM_NCHITTEST": 0x0084, "WM_NCPAINT": 0x0085, "WM_NCACTIVATE": 0x0086,
    "WM_NCMOUSEMOVE": 0x00A0, "WM_KEYDOWN": 0x0100, "WM_KEYUP": 0x0101, "WM_CHAR": 0x0102,
    "WM_SYSKEYDOWN": 0x0104, "WM_SYSKEYUP": 0x0105, "WM_COMMAND": 0x0111, "WM_TIMER": 0x0113,
    "WM_HSCROLL": 0x0114, "WM_VSCROLL": 0x0115, "WM_CTLCOLORSCROLLBAR": 0x0137,
    "WM_MOUSEMOVE": 0x0200, "WM_LBUTTONDOWN": 0x0201, "WM_LBUTTONUP": 0x0202,
    "WM_LBUTTONDBLCLK": 0x0203, "WM_RBUTTONDOWN": 0x0204, "WM_RBUTTONUP": 0x0205,
    "WM_MBUTTONDOWN": 0x0207, "WM_MBUTTONUP": 0x0208, "WM_MBUTTONDBLCLK": 0x0209,
    "WM_MOUSEWHEEL": 0x020A, "WM_MOUSEHWHEEL": 0x020E, "WM_PARENTNOTIFY": 0x0210, "WM_CAPTURECHANGED": 0x0215,
    "WM_IME_SETCONTEXT": 0x0281, "WM_IME_NOTIFY": 0x0282, "WM_NCMOUSELEAVE": 0x02A2,
    "WM_MOUSELEAVE": 0x02A3, "WM_SYNCPAINT": 0x0088, "WM_QUERYNEWPALETTE": 0x030F,
    "WM_USER": 0x0400, "WM_APP": 0x8000,
}
globals().update(WM)
MSG_NAMES = {v: k for k, v in WM.items()}

SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_ENDSCROLL = 0, 1, 2, 3, 8
MK_LBUTTON, MK_RBUTTON, MK_SHIFT, MK_CONTROL, MK_MBUTTON = 1, 2, 4, 8, 16
HTCLIENT = 1
WHEEL_DELTA = 120


def wait_until(pred, limit, step=0.05):
    """pred() polled until true or limit seconds passed; returns its last value."""
    deadline = time.monotonic() + limit
    while True:
        v = pred()
        if v or time.monotonic() >= deadline:
            return v
        time.sleep(step)


def msg_name(n):
    if n in MSG_NAMES:
        return MSG_NAMES[n]
    if 0x400 <= n < 0x8000:
        return "WM_USER+%d" % (n - 0x400)
    if 0x8000 <= n < 0xC000:
        return "WM_APP+%d" % (n - 0x8000)
    return "0x%04x" % n


def makelong(lo, hi):
    return ((hi & 0xFFFF) << 16) | (lo & 0xFFFF)


def wheel_wparam(delta, keys=0):
    return makelong(keys, delta)


# --- the sequence checker ----------------------------------------------

OPTIONAL = 0x01   # may be absent (say in a comment when a platform sends it)
WPARAM = 0x02     # compare wParam (under wp_mask)
LPARAM = 0x04     # compare lParam (under lp_mask)
SENT = 0x08       # must have been sent (SendMessage, or by the system)
POSTED = 0x10     # must have come through the message loop


class Msg:
    """One expected entry, as Wine's message tests write them:
    Msg(WM_VSCROLL, SENT | WPARAM | LPARAM, SB_LINEDOWN, 0).
    cursor / cursor_in, when given, are the cursor words (see Entry) that
    must be in force after the message and when it arrived."""

    __slots__ = ("msg", "flags", "wparam", "lparam", "wp_mask", "lp_mask", "win", "cursor",
                 "cursor_in")

    def __init__(self, msg, flags=0, wparam=0, lparam=0, wp_mask=0xFFFFFFFF,
                 lp_mask=0xFFFFFFFF, win=None, cursor=None, cursor_in=None):
        self.msg, self.flags, self.wparam, self.lparam = msg, flags, wparam, lparam
        self.wp_mask, self.lp_mask, self.win = wp_mask, lp_mask, win
        self.cursor, self.cursor_in = cursor, cursor_in

    def describe(self):
        if self.msg == 0 and self.flags == 0:
            return "{0}"
        parts = []
        if self.win:
            parts.append(self.win)
        parts.append(msg_name(self.msg))
        if self.flags & SENT:
            parts.append("sent")
        if self.flags & POSTED:
            parts.append("posted")
        if self.flags & WPARAM:
            parts.append("wp=0x%x" % self.wparam + ("" if self.wp_mask == 0xFFFFFFFF else "&0x%x" % self.wp_mask))
        if self.flags & LPARAM:
            parts.append("lp=0x%x" % self.lparam + ("" if self.lp_mask == 0xFFFFFFFF else "&0x%x" % self.lp_mask))
        if self.cursor is not None:
            parts.append("cur=%s" % self.cursor)
        if self.cursor_in is not None:
            parts.append("in=%s" % self.cursor_in)
        if self.flags & OPTIONAL:
            parts.append("optional")
        return " ".join(parts)


END = Msg(0)  # the sentinel that ends every expected table


class Entry:
    """One recorded message: window name, message, wParam, lParam, whether it
    was sent (True) or posted, the cursor in force after it and the one in
    force when it arrived (cursor_in). Cursors are words: a system cursor's
    name ("arrow"), "0", or the handle in hex; t, the probe's GetTickCount()
    when it arrived (see Probe.clock)."""

    __slots__ = ("win", "msg", "wparam", "lparam", "sent", "cursor", "cursor_in", "t")

    def __init__(self, win, msg, wparam, lparam, sent, cursor, cursor_in=None, t=None):
        self.win, self.msg, self.wparam, self.lparam = win, msg, wparam, lparam
        self.sent, self.cursor, self.cursor_in, self.t = sent, cursor, cursor_in, t

    def describe(self):
        return "%s %s %s wp=0x%x lp=0x%x cur=%s in=%s" % (
            self.win, msg_name(self.msg), "sent" if self.sent else "posted",
            self.wparam, self.lparam, self.cursor, self.cursor_in)

    def __repr__(self):
        return "<%s>" % self.describe()


def _mismatch(exp, got):
    """Why entry got does not satisfy exp, or None."""
    if exp.msg != got.msg:
        return "message"
    if exp.win and exp.win != got.win:
        return "window"
    if exp.flags & SENT and not got.sent:
        return "sent"
    if exp.flags & POSTED and got.sent:
        return "posted"
    if exp.flags & WPARAM and (exp.wparam ^ got.wparam) & exp.wp_mask:
        return "wParam"
    if exp.flags & LPARAM and (exp.lparam ^ got.lparam) & exp.lp_mask:
        return "lParam"
    if exp.cursor is not None and exp.cursor != got.cursor:
        return "cursor"
    if exp.cursor_in is not None and exp.cursor_in != got.cursor_in:
        return "cursor_in"
    return None


def ok_sequence(actual, expected, context):
    """Compare recorded entries with an expected table ending in END.
    Optional entries may be absent; the first mismatch raises AssertionError
    with the expected and actual sequences side by side, aligned as matched."""
    if not expected or expected[-1] is not END:
        raise ValueError("expected table must end with END")
    exp = expected[:-1]
    rows = []           # (expected text, actual text) as the walk paired them
    i = j = 0
    problem = None
    while i < len(exp) and j < len(actual):
        why = _mismatch(exp[i], actual[j])
        if why is None:
            rows.append((exp[i].describe(), actual[j].describe()))
            i += 1
            j += 1
        elif exp[i].flags & OPTIONAL:
            rows.append((exp[i].describe(), ""))
            i += 1
        else:
            problem = "%s differs" % why
            break
    if problem is None:
        while i < len(exp) and exp[i].flags & OPTIONAL:
            rows.append((exp[i].describe(), ""))
            i += 1
        if i < len(exp):
            problem = "expected %s, but the sequence ended" % exp[i].describe()
        elif j < len(actual):
            problem = "unexpected %s after the end" % actual[j].describe()
    if problem is None:
        return
    bad = len(rows)
    rest_e = [e.describe() for e in exp[i:]] + ["{0}"]
    rest_a = [a.describe() for a in actual[j:]]
    for k in range(max(len(rest_e), len(rest_a))):
        rows.append((rest_e[k] if k < len(rest_e) else "", rest_a[k] if k < len(rest_a) else ""))
    raise AssertionError("%s: %s (expected #%d, actual #%d)\n%s"
                         % (context, problem, i, j, format_side_by_side(rows, bad)))


def format_side_by_side(rows, bad):
    lines = ["    %-48s | %s" % ("expected", "actual")]
    for k, (e, a) in enumerate(rows):
        lines.append("%s%2d %-48s | %s" % (">>" if k == bad else "  ", k, e, a))
    return "\n".join(lines)


def select(entries, wins=None, msgs=None, drop=None):
    """Entries of the named windows, keeping only msgs (if given) and leaving
    out drop."""
    out = []
    for e in entries:
        if wins is not None and e.win not in wins:
            continue
        if msgs is not None and e.msg not in msgs:
            continue
        if drop is not None and e.msg in drop:
            continue
        out.append(e)
    return out


# --- talking to probe.exe ----------------------------------------------

class ProbeError(RuntimeError):
    pass


def escape(value):
    """A command argument: bytes outside printable ASCII, blanks, '%' and '='
    become %XX; str is encoded as Shift-JIS first; "" is "%"."""
    if isinstance(value, bool):
        value = int(value)
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str):
        value = value.encode("cp932")
    if not value:
        return "%"
    out = []
    for b in value:
        if 0x20 < b < 0x7F and b not in (0x25, 0x3D):
            out.append(chr(b))
        else:
            out.append("%%%02X" % b)
    return "".join(out)


def unescape(word):
    """The bytes of a reply word written by the probe's Escape()."""
    if word == "%":
        return b""
    out = bytearray()
    i = 0
    while i < len(word):
        if word[i] == "%" and i + 3 <= len(word):
            out.append(int(word[i + 1:i + 3], 16))
            i += 3
        else:
            out.append(ord(word[i]))
            i += 1
    return bytes(out)


class _LineReader:
    """Lines of a pipe, read on a thread so that every wait can be bounded."""

    def __init__(self, stream):
        self.q = queue.Queue()
        self.t = threading.Thread(target=self._run, args=(stream,), daemon=True)
        self.t.start()

    def _run(self, stream):
        for raw in iter(stream.readline, b""):
            self.q.put(raw.decode("latin-1").rstrip("\r\n"))
        self.q.put(None)

    def get(self, timeout):
        try:
            return self.q.get(timeout=timeout)
        except queue.Empty:
            raise ProbeError("no answer in %.1f s" % timeout)


_stderr_seq = [0]


def stderr_log(env, name):
    """A file in the prefix's folder for a helper program's stderr (Wine's
    own messages too), so that a helper that dies says why."""
    _stderr_seq[0] += 1
    return open(os.path.join(env.root, "%s-%d.stderr" % (name, _stderr_seq[0])), "wb")


def gone_reason(name, proc, err, what="has gone"):
    """The ProbeError text for a helper that ended: its exit code and the
    last lines it wrote to stderr."""
    tail = ""
    try:
        proc.wait(2)
    except subprocess.TimeoutExpired:
        pass
    if err is not None:
        try:
            with open(err.name, "rb") as f:
                lines = f.read().decode("latin-1", "replace").splitlines()[-8:]
            if lines:
                tail = "; its stderr ended with:\n    " + "\n    ".join(lines)
        except OSError:
            pass
    return "%s %s (exit code %s)%s" % (name, what, proc.poll(), tail)


class _Program:
    def __init__(self, env, exe, args, name, proc=None):
        self.env, self.name = env, name
        self.err = None
        if proc is None:
            self.err = stderr_log(env, name)
            proc = env.spawn([exe] + list(args), stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=self.err)
            self.err.close()
        self.proc = proc
        self.out = _LineReader(self.proc.stdout)

    def _write(self, line):
        try:
            self.proc.stdin.write(line.encode("latin-1") + b"\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            raise ProbeError(gone_reason(self.name, self.proc, self.err))

    def _read(self, timeout):
        line = self.out.get(timeout)
        if line is None:
            raise ProbeError(gone_reason(self.name, self.proc, self.err, "ended"))
        return line

    def kill(self):
        self.env.kill(self.proc)


class Probe(_Program):
    """Client of probe.exe. Window arguments are names given with window()
    or scrollbar(), or handles (int)."""

    def __init__(self, env, lifetime=300, bits=None, proc=None):
        """bits: the probe of that bitness (default the flavor's own). proc:
        the probe started elsewhere (e.g. by scripts/run), its standard input
        and output pipes of this process."""
        bits = bits or FLAVOR
        exe = os.path.join(bin_of(bits), "probe.exe")
        super().__init__(env, exe, ["--lifetime=%d" % lifetime], "probe%s" % ("" if bits == FLAVOR else bits), proc)
        first = self._read(30)
        if not first.startswith("ok ready"):
            raise ProbeError("probe did not start: %r" % first)
        self.hwnds = {}

    def cmd(self, *args, timeout=REPLY_TIMEOUT, **opts):
        """Send one command; returns the words after "ok"."""
        words = [escape(a) for a in args]
        words += ["%s=%s" % (k, escape(v)) for k, v in opts.items() if v is not None]
        self._write(" ".join(words))
        reply = self._read(timeout)
        if reply.startswith("ok"):
            return reply[3:]
        raise ProbeError("%s: %s" % (" ".join(words), reply))

    # windows
    def window(self, name, cls="ProbeWindow", title="", parent=None, x=0, y=0, w=200, h=150,
               flags=(), cost=None, paintcost=None, thread=None):
        """Create a window of class cls (registered on first use). flags:
        vscroll, hscroll, dblclks (class style, on first use), nocursor (class
        without a cursor), hidden, border, caption (a top-level window with
        caption and system menu), owned (top-level owned by parent),
        ownclass (a class of the probe's own even where a system class has
        the name, e.g. "MDIClient"), wheelscroll (WM_MOUSEWHEEL, WM_MOUSEHWHEEL
        and "MSWHEEL_ROLLMSG", delta in its low word, move the window's own
        positions 3 lines per whole notch inside the window procedure, which
        returns 0; wheel up lowers the vertical position, right raises the
        horizontal one; the bars follow, scrollpos and barpos read them),
        animate (the same moves, 1 line per 30 ms tick of a timer started by
        the message, which returns 0 at once; the ticks go to a timer
        procedure, so WM_TIMER is not recorded); with either, notilt (the
        tilt left to DefWindowProcA), ctrlzoom (a wheel message with
        MK_CONTROL zooms and moves nothing), wheelloop (the handler first runs
        a message loop of its own for 200 ms, dispatching everything).
        cost: milliseconds each line or page request waits in the window
        procedure before it returns, a window of a fixed cost per request;
        paintcost: milliseconds each WM_PAINT takes, a request invalidating
        the window (a repaint once the queue runs empty, after a burst).
        thread=2: made by the probe's second GUI thread (see the "thread"
        command), top-level only.
        Top-level windows are bordered pop-ups unless caption is given.
        Without a window manager Wine takes 2 s to destroy a shown top-level
        window; exit() leaves them to the process's end, which is quick."""
        if parent is not None and not isinstance(parent, str):
            parent = hex(parent)
        hwnd = int(self.cmd("window", name, *flags, title=title, parent=parent, **{"class": cls},
                            x=x, y=y, w=w, h=h, cost=cost, paintcost=paintcost, thread=thread), 16)
        self.hwnds[name] = hwnd
        return hwnd

    def scrollbar(self, name, parent, vertical=True, x=0, y=0, w=16, h=100):
        hwnd = int(self.cmd("scrollbar", name, "vert" if vertical else "horz", parent=parent,
                            x=x, y=y, w=w, h=h), 16)
        self.hwnds[name] = hwnd
        return hwnd

    def control(self, name, cls, parent=None, x=0, y=0, w=200, h=150, items=0):
        """A real control of the platform's class cls ("Edit" multi-line,
        "ListBox", "SysTreeView32", "SysListView32" report view, "RichEdit20A",
        "RichEdit20W", "RICHEDIT50W"), filled with items numbered lines or
        items and subclassed to record."""
        if parent is not None and not isinstance(parent, str):
            parent = hex(parent)
        # Filling a list view of hundreds of items takes seconds on a loaded
        # machine.
        hwnd = int(self.cmd("control", name, parent=parent, x=x, y=y, w=w, h=h, items=items,
                            timeout=max(REPLY_TIMEOUT, 40.0), **{"class": cls}), 16)
        self.hwnds[name] = hwnd
        return hwnd

    def topline(self, win):
        """Index of the first visible line or item of a control."""
        return int(self.cmd("topline", self._target(win)))

    def _target(self, win):
        return hex(win) if isinstance(win, int) else win

    def destroy(self, win):
        self.cmd("destroy", self._target(win))

    def move(self, win, x, y, w, h):
        self.cmd("move", self._target(win), x, y, w, h)

    def rect(self, win):
        return tuple(int(v) for v in self.cmd("rect", self._target(win)).split())

    def client_rect(self, win):
        """Client area in screen coordinates (left, top, right, bottom)."""
        return tuple(int(v) for v in self.cmd("client", self._target(win)).split())

    def center(self, win):
        l, t, r, b = self.client_rect(win)
        return (l + r) // 2, (t + b) // 2

    def scrollpos(self, win):
        v, h = self.cmd("scrollpos", self._target(win)).split()
        return int(v), int(h)

    def barpos(self, win):
        """(SB_VERT, SB_HORZ, SB_CTL) positions of the window's real scroll
        bars, as GetScrollPos reads them."""
        return tuple(int(v) for v in self.cmd("barpos", self._target(win)).split())

    def settext(self, win, text):
        """SetWindowTextA; str is written as Shift-JIS, bytes as they are."""
        self.cmd("settext", self._target(win), text)

    def answer(self, win, msg, value):
        """From now on the window answers msg with value (a sent message's
        result) instead of calling DefWindowProcA; still recorded."""
        self.cmd("answer", self._target(win), msg, value)

    def register(self, name):
        """RegisterWindowMessageA(name)."""
        return int(self.cmd("register", name), 16)

    def window_at(self, x, y):
        """(window word, class bytes) of WindowFromPoint((x, y)): the name for
        this probe's windows, else the handle in hex (0x0 for none)."""
        word, cls = self.cmd("windowat", x, y).split()
        return word, unescape(cls)

    def info(self, win=None, cls=None, title=None):
        args = [self._target(win)] if win is not None else []
        out = {}
        for word in self.cmd("info", *args, **{"class": cls, "title": title}).split():
            k, _, v = word.partition("=")
            out[k] = unescape(v) if k in ("class", "title") else v
        if "bits" in out:
            out["bits"] = int(out["bits"])
        return out

    def userdata(self, win):
        """The window's user data (GWLP_USERDATA), read from this process."""
        return int(self.info(win).get("userdata", "0"), 16)

    def find(self, cls=None, title=None):
        return int(self.cmd("find", **{"class": cls, "title": title}), 16)

    def hwnd(self, win):
        return int(self.cmd("hwnd", self._target(win)), 16)

    # focus
    def focus(self, win):
        return self.cmd("focus", self._target(win))

    def active(self, win):
        return self.cmd("active", self._target(win))

    def foreground(self, win):
        return self.cmd("foreground", self._target(win)) == "1"

    def state(self):
        return dict(w.split("=", 1) for w in self.cmd("state").split())

    # messages
    def post(self, win, msg, wparam=0, lparam=0):
        self.cmd("post", self._target(win), msg, wparam & 0xFFFFFFFF, lparam & 0xFFFFFFFF)

    def post_peek(self, win, msg, wparam=0, lparam=0):
        """Post, then PeekMessage(PM_NOREMOVE) it; the loop retrieves it next.
        True when the peek saw it."""
        return self.cmd("postpeek", self._target(win), msg, wparam & 0xFFFFFFFF,
                        lparam & 0xFFFFFFFF) == "peeked"

    def send(self, win, msg, wparam=0, lparam=0, cursor=None):
        """SendMessage (3 s time-out); cursor (a name such as "arrow", 0 or a
        handle) is set just before, so that the log shows who changed it."""
        return int(self.cmd("send", self._target(win), msg, wparam & 0xFFFFFFFF,
                            lparam & 0xFFFFFFFF, cursor=cursor), 16)

    def post_thread(self, msg, wparam=0, lparam=0):
        """A message posted to the probe's GUI thread itself (window NULL)."""
        self.cmd("postthread", msg, wparam & 0xFFFFFFFF, lparam & 0xFFFFFFFF)

    def loop(self, mode):
        """Message loop: get (GetMessage), peek (PeekMessage PM_NOREMOVE before
        every GetMessage) or peekremove (PeekMessage PM_REMOVE only)."""
        self.cmd("loop", mode)

    def sleep(self, ms):
        """Keep the GUI thread busy (at most 10 s) so that input queues up."""
        self.cmd("sleep", ms, timeout=REPLY_TIMEOUT + ms / 1000.0)

    def begin_sleep(self, ms):
        """sleep() without waiting for it: the probe hangs while the test goes
        on; end_sleep() takes its answer."""
        self._write("sleep %d" % ms)
        self._sleep_ms = ms

    def end_sleep(self):
        reply = self._read(REPLY_TIMEOUT + self._sleep_ms / 1000.0)
        if not reply.startswith("ok"):
            raise ProbeError("sleep: " + reply)

    # the log
    def log(self, clear=False):
        """Every recorded message since the last clear, in order."""
        self._write("log clear" if clear else "log")
        head = self._read(REPLY_TIMEOUT)
        if not head.startswith("ok "):
            raise ProbeError("log: " + head)
        words = head.split()
        n = int(words[1])
        if len(words) > 2 and words[2] == "overflow":
            raise ProbeError("the probe's log overflowed")
        out = []
        for _ in range(n):
            w = self._read(REPLY_TIMEOUT).split()
            out.append(Entry(w[0], int(w[1], 16), int(w[2], 16), int(w[3], 16), w[4] == "S", w[5],
                             w[6] if len(w) > 6 else None, int(w[7]) if len(w) > 7 else None))
        return out

    def take(self, **select_args):
        """log(clear=True), narrowed by select() arguments."""
        return select(self.log(clear=True), **select_args)

    def clear(self):
        self.cmd("clear")

    def count(self):
        return int(self.cmd("count"))

    def settle(self, quiet=0.15, limit=2.0):
        """Wait until no new message has been recorded for `quiet` seconds
        (at most `limit`); returns the number recorded."""
        deadline = time.monotonic() + limit
        last = self.count()
        still_since = time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.03)
            n = self.count()
            if n != last:
                last, still_since = n, time.monotonic()
            elif time.monotonic() - still_since >= quiet:
                break
        return last

    def wait_for(self, pred, limit=3.0):
        """Poll the log (without clearing) until pred(entries) is true;
        returns the entries, or None when the time ran out."""
        deadline = time.monotonic() + limit
        while True:
            entries = self.log()
            if pred(entries):
                return entries
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.05)

    # registry
    def regset(self, path, name, value, kind="sz", root="HKCU"):
        """kind: sz (with terminator), sznul (without), dword, binary (bytes)."""
        if kind == "binary":
            value = bytes(value).hex()
        self.cmd("regset", root, path, name, kind, value)

    def regget(self, path, name="", root="HKCU"):
        """(type, bytes), or None when the key or value is absent."""
        got = self.regget_raw(path, name, root)
        return got and got[:2]

    def regget_raw(self, path, name="", root="HKCU"):
        """(type, bytes, terminator written behind the counted bytes), or
        None when the key or value is absent."""
        try:
            words = self.cmd("regget", root, path, name).split()
        except ProbeError:
            return None
        data = b"" if words[1] == "%" else bytes.fromhex(words[1])
        return int(words[0]), data, words[2:] == ["+nul"]

    def regdelkey(self, path, root="HKCU"):
        try:
            self.cmd("regdelkey", root, path)
            return True
        except ProbeError:
            return False

    def regdelvalue(self, path, name, root="HKCU"):
        try:
            self.cmd("regdelvalue", root, path, name)
            return True
        except ProbeError:
            return False

    # pointer and system
    def cursor_pos(self):
        x, y = self.cmd("cursorpos").split()
        return int(x), int(y)

    def set_cursor_pos(self, x, y):
        self.cmd("setcursorpos", x, y)

    def unhook(self, hhk):
        """UnhookWindowsHookEx from this process on a hook handle of another."""
        self.cmd("unhook", "0x%x" % hhk)

    def wheel_input(self, delta, horizontal=False):
        """Wheel input of any delta (mouse_event), through the system's input
        stream: to the window under the pointer, low-level hooks included."""
        self.cmd("wheelinput", delta, *(["h"] if horizontal else []))

    def clock(self):
        """(the probe's GetTickCount(), the log's clock, in ms; its process's
        CPU time so far in ms)."""
        now, cpu = self.cmd("clock").split()
        return int(now), int(cpu)

    def osinfo(self):
        return {k: int(v) for k, v in (w.split("=") for w in self.cmd("osinfo").split())}

    def exit(self, code=0, timeout=10):
        try:
            self.cmd("exit", code)
            # Wine takes seconds to end a process whose reader thread is
            # still blocked on the pipe; end-of-file releases it at once.
            self.proc.stdin.close()
            self.proc.wait(timeout)
        except (ProbeError, subprocess.TimeoutExpired):
            pass
        self.kill()


class HookHost(_Program):
    """hookhost.exe: GetMsgProc (and CallWndProc) installed system-wide."""

    def __init__(self, env, callwndproc=False, lifetime=300):
        args = ["--lifetime=%d" % lifetime] + (["callwndproc"] if callwndproc else [])
        super().__init__(env, os.path.join(BIN, "hookhost.exe"), args, "hookhost")
        first = self._read(30)
        if not first.startswith("ok hooked"):
            raise ProbeError("hookhost: %r" % first)
        words = first.split()
        self.hhk_getmsg, self.hhk_callwnd = int(words[2], 16), int(words[3], 16)
        self.hooked = True

    def unhook(self, timeout=10):
        if not self.hooked:
            return
        self.hooked = False
        try:
            self._write("quit")
            line = self._read(timeout)
            if line != "ok unhooked":
                raise ProbeError("hookhost: %r" % line)
            self.proc.wait(timeout)
        finally:
            self.kill()


# --- X input -----------------------------------------------------------

class XInput:
    """xdotool on the run's display. Real input: it reaches the window under
    the pointer through the X server, as a user's would."""

    def __init__(self, env):
        self.env = env

    def run(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env.env, check=True,
                       timeout=10, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def mousemove(self, x, y):
        self.run("mousemove", x, y)

    def click(self, button, repeat=1):
        self.run("click", "--repeat", repeat, "--delay", 30, button)

    def wheel_up(self, notches=1):
        self.click(4, notches)

    def wheel_down(self, notches=1):
        self.click(5, notches)

    def mousedown(self, button):
        self.run("mousedown", button)

    def mouseup(self, button):
        self.run("mouseup", button)

    def keydown(self, key):
        self.run("keydown", key)

    def keyup(self, key):
        self.run("keyup", key)

    def key(self, key):
        self.run("key", key)


# --- the run's environment and the test case base ----------------------

_env = None
_env64 = None


def environment(arch="win32"):
    """The run's WineEnv: the one scripts/test made (ROLVIK_WINENV), or one of
    this process's own, torn down by end_environment(). arch "win64": a 64-bit
    prefix of this process's own, made at the first request and shared by
    every case that asks for one; for the 64-bit flavor the run's own prefix
    is a 64-bit one and serves both."""
    global _env, _env64
    if FLAVOR == 64:
        if _env is None:
            _env = WineEnv.from_environment_or_new(arch="win64")
        return _env
    if arch == "win64":
        if _env64 is None:
            _env64 = WineEnv.create(arch="win64")
        return _env64
    if _env is None:
        _env = WineEnv.from_environment_or_new()
    return _env


def end_environment():
    global _env, _env64
    for e in (_env, _env64):
        if e is not None:
            e.teardown()
    _env = _env64 = None


class E2ECase(unittest.TestCase):
    """Base of every end-to-end test case. ARCH "win64" runs the case in a
    64-bit prefix, where start_probe(bits=OTHER_BITS) starts the probe of the
    other bitness beside the flavor's own. ONLY_FLAVOR, when set, names the
    one flavor a case is about; NEEDS_BOTH says the case runs programs of
    both bitnesses (skipped where the machine runs no 32-bit code)."""

    ARCH = "win32"
    ONLY_FLAVOR = None
    NEEDS_BOTH = False

    def setUp(self):
        if self.ONLY_FLAVOR and self.ONLY_FLAVOR != FLAVOR:
            raise unittest.SkipTest("a case of the %d-bit flavor only" % self.ONLY_FLAVOR)
        if (self.NEEDS_BOTH or (FLAVOR == 32 and self.ARCH == "win32")) and not runs_32bit_code():
            raise unittest.SkipTest("needs 32-bit code, which this machine does not run")
        self.env = environment(self.ARCH)
        self.x = XInput(self.env)
        self._programs = []
        self._version_changed = False

    def tearDown(self):
        # Cleanups first, while the programs they may use still run.
        self.doCleanups()
        self.end_programs()
        if self._version_changed:
            self.env.set_version("default")

    def end_programs(self):
        """End every program this case started, newest first: hooks are
        removed by their host, probes asked to exit, then all killed by id."""
        while self._programs:
            p = self._programs.pop()
            if isinstance(p, HookHost):
                try:
                    p.unhook()
                except ProbeError:
                    p.kill()
            elif isinstance(p, Probe):
                p.exit()
            else:
                self.env.kill(p)

    def ok_sequence(self, actual, expected, context):
        ok_sequence(actual, expected, context)

    def start_probe(self, **kw):
        p = Probe(self.env, **kw)
        self._programs.append(p)
        return p

    def start_hookhost(self, **kw):
        h = HookHost(self.env, **kw)
        self._programs.append(h)
        return h

    def start_program(self, exe, args=(), **popen):
        p = self.env.spawn([exe] + list(args), **popen)
        self._programs.append(p)
        return p

    def set_version(self, name):
        """Windows version for the processes started after this call."""
        self.env.set_version(name)
        self._version_changed = True

    def require_input(self, arrived, what):
        """Injected input that never arrived makes the case SKIPPED."""
        if not arrived:
            raise unittest.SkipTest("injected input never arrived: " + what)

    def scratch_key(self, path):
        """An HKCU key path the case may write; deleted with its subkeys when
        the case ends."""
        self.addCleanup(self.env.reg, "delete", "HKCU\\" + path, "/f")
        return path
