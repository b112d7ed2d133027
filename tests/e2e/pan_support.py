"""What the pan and middle-click tests share: the real controller Rolvik.exe
serving its cursors, a probe in another process, real middle-button input,
and the expected sequence of one pan step.

The cursors are compared as the probe records them (the word of GetCursor()
after and before each message) with the handles the controller answers to
UM_GETCURSOR for each id, asked from the probe's process.
"""

import os
import subprocess
import time

from harness import (BIN, END, LPARAM, MK_MBUTTON, POSTED, SENT, WM_HSCROLL, WM_LBUTTONDBLCLK,
                     WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP,
                     WM_MOUSEMOVE, WM_VSCROLL, WPARAM, E2ECase, Msg, SB_ENDSCROLL, SB_LINEDOWN, SB_LINEUP,
                     makelong, ok_sequence, wait_until)

ROLVIK_KEY = r"SOFTWARE\Quarnel\Rolvik"
PAN_KEY = ROLVIK_KEY + r"\Class\Pan" + "\\"
SCROLL_KEY = ROLVIK_KEY + r"\Class\Scroll" + "\\"
DOUBLECLICK_KEY = ROLVIK_KEY + r"\DoubleClick"
EXE_KEYS = {1: ROLVIK_KEY + r"\ExeName_S", 2: ROLVIK_KEY + r"\ExeName_C", 3: ROLVIK_KEY + r"\ExeName_SC"}

WM_CLOSE = 0x0010
UM_GETHOOK, UM_GETCURSOR = 1034, 1116
CURSOR_IDS = (108, 110, 111, 112, 113, 114, 115, 116, 117)
IDCUR_PAN = 108

# The messages a pan or a middle click consists of; hit tests and
# WM_SETCURSOR, which Wine sends around every input message, are left out.
PAN_MSGS = (WM_HSCROLL, WM_VSCROLL, WM_MOUSEMOVE, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK,
            WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK)

SB_LINELEFT, SB_LINERIGHT = SB_LINEUP, SB_LINEDOWN
L, R, U, D = SB_LINELEFT, SB_LINERIGHT, SB_LINEUP, SB_LINEDOWN

MAIN = dict(x=150, y=120, w=600, h=480)

REST_SECONDS = 0.3   # a rest outside the dead zone, long enough for repeats

CONTROLLER_START_LIMIT = 20.0
QUIET = 0.4   # how long "nothing more happens" is watched


def cursor_word(handle):
    """A handle as the probe writes it in its log."""
    return "0x%x" % handle if handle else "0"


def step_requests(win, h, v, lp, bars=(0, 0)):
    """What one pan step sends: for each moving axis, horizontal first,
    `count` requests each followed by SB_ENDSCROLL, then the closing move of
    that delivery (wParam 0, lParam lp). h and v are (code, count) or None;
    bars the (horizontal, vertical) scroll bar named as the requests'
    sender."""
    seq = []
    for msg, req, bar in ((WM_HSCROLL, h, bars[0]), (WM_VSCROLL, v, bars[1])):
        if not req:
            continue
        code, count = req
        for _ in range(count):
            seq.append(Msg(msg, SENT | WPARAM | LPARAM, code, bar, win=win))
            seq.append(Msg(msg, SENT | WPARAM | LPARAM, SB_ENDSCROLL, bar, win=win))
        seq.append(Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, 0, lp, win=win))
    return seq


def step_table(win, h, v, lp, cursor, wp=MK_MBUTTON, bars=(0, 0)):
    """One pan step caused by a retrieved move (wp, lp): its requests (the
    hook's step runs while the move is retrieved), then the move itself
    reaches the window, with the direction cursor in force."""
    return step_requests(win, h, v, lp, bars) + [
        Msg(WM_MOUSEMOVE, POSTED | WPARAM | LPARAM, wp, lp, cursor=cursor), END]


def rest_table(win, h, v, lp, cursor, n, bars=(0, 0), moved=True):
    """n steps at one offset while the pointer rests there: the first caused
    by the move that brought it there (unless moved is False), the others by
    the pan's own wake-ups, which the application never sees: their
    requests alone. Without END, so that a tail can follow."""
    seq = step_table(win, h, v, lp, cursor, bars=bars)[:-1] if moved else step_requests(win, h, v, lp, bars)
    for _ in range(n - 1):
        seq += step_requests(win, h, v, lp, bars)
    return seq


def count_steps(entries, h, v):
    """How many steps of that offset the entries hold: the requests of its
    first moving axis, by their count per step."""
    msg, (code, count) = (WM_HSCROLL, h) if h else (WM_VSCROLL, v)
    return sum(1 for e in entries if e.msg == msg and e.wparam == code) // count


def startup_over(marker):
    """The marker of a controller's window once its start-up is over."""
    return (marker & 0xFFFF0000) == 0x52560000 and bool(marker & 2)


class PanCase(E2ECase):
    """A probe window in its own process, and the real controller started
    after it with a clean settings key."""

    VERSION = None          # Windows version for the controller and probe
    WITH_CONTROLLER = True

    def setUp(self):
        super().setUp()
        if self.VERSION:
            self.set_version(self.VERSION)
        self.clean_settings()
        self.addCleanup(self.clean_settings)
        self.addCleanup(self.release_everything)
        self.launch_log = os.path.join(self.env.root, "pan-launchee-%d.log" % os.getpid())
        self._remove_launch_log()
        self.addCleanup(self._remove_launch_log)
        self.probe = self.start_probe()
        self.ctl_hwnd = 0
        self.cur = {}
        if self.WITH_CONTROLLER:
            self.start_controller()

    # --- settings ------------------------------------------------------
    def clean_settings(self):
        self.env.reg("delete", "HKCU\\SOFTWARE\\Quarnel", "/f")

    def set_value(self, path, text):
        """The key's default REG_SZ value, as the dialogs write it."""
        self.probe.regset(path, "", text)

    # --- the controller ------------------------------------------------
    def controller_exe(self):
        return os.path.join(BIN, "Rolvik.exe")

    def start_controller(self, started=True, **popen):
        """started: wait until the window's marker says the start-up is over
        (the controller answers sent messages while it still starts)."""
        env = dict(self.env.env, LAUNCHEE_LOG="Z:" + self.launch_log.replace("/", "\\"))
        env.update(popen.pop("env", {}))
        self.controller = self.start_program(self.controller_exe(), env=env, **popen)
        deadline = time.monotonic() + CONTROLLER_START_LIMIT
        hwnd = 0
        while not hwnd and time.monotonic() < deadline:
            hwnd = self.probe.find(cls="RolvikClass", title="Rolvik")
            if not hwnd:
                time.sleep(0.1)
        if not hwnd:
            self.fail("the controller window did not appear in %.0f s" % CONTROLLER_START_LIMIT)
        self.ctl_hwnd = hwnd
        self.addCleanup(self.stop_controller)
        if started:
            self.assertTrue(wait_until(lambda: startup_over(self.probe.userdata(hwnd)), CONTROLLER_START_LIMIT,
                                       step=0.05), "the controller's start-up never ended")
        # Its hooks are installed before its message loop runs: once it
        # answers, every process has them.
        self.cur = {i: cursor_word(self.probe.send(hwnd, UM_GETCURSOR, i)) for i in CURSOR_IDS}
        served = list(self.cur.values())
        self.assertNotIn("0", served, "the controller serves no cursor for some id: %s" % self.cur)
        self.assertEqual(len(served), len(set(served)), "two ids share a cursor: %s" % self.cur)
        return hwnd

    def stop_controller(self):
        """Close, as the menu's Close does, so that the hooks are removed
        (Wine keeps a killed installer's hooks); killed by id only when it
        does not end."""
        if not self.ctl_hwnd:
            return
        try:
            self.probe.post(self.ctl_hwnd, WM_CLOSE)
            self.controller.wait(10)
        except (subprocess.TimeoutExpired, Exception):
            self.env.kill(self.controller)
        self.ctl_hwnd = 0

    def controller_hook(self, which):
        return self.probe.send(self.ctl_hwnd, UM_GETHOOK, which)

    # --- the launchee as a witness of UM_LAUNCH ------------------------
    def launch_command(self, tag):
        """A command that leaves its command line in the launch log and ends
        at once, before any window (so nothing takes the foreground)."""
        exe = "Z:" + os.path.join(BIN, "launchee.exe").replace("/", "\\")
        return '"%s" /exit %s' % (exe, tag)

    def launches(self):
        """Command lines of the programs started so far (bytes)."""
        try:
            with open(self.launch_log, "rb") as f:
                lines = f.read().decode("latin-1").splitlines()
        except FileNotFoundError:
            return []
        out = []
        for line in lines:
            words = line.split()
            if words and words[0] == "start":
                for w in words[1:]:
                    if w.startswith("cmd="):
                        out.append(bytes.fromhex(w[4:]))
        return out

    def _remove_launch_log(self):
        try:
            os.remove(self.launch_log)
        except FileNotFoundError:
            pass

    # --- input ---------------------------------------------------------
    def release_everything(self):
        """A failed case must not leave a button or key held for the next."""
        for args in (("mouseup", 2), ("keyup", "shift"), ("keyup", "ctrl"), ("keyup", "alt")):
            try:
                self.x.run(*args)
            except Exception:
                pass

    def pointer_to(self, x, y, what=None):
        """A real pointer move; SKIPs when its WM_MOUSEMOVE never reaches the
        probe. Returns the log up to the move's arrival (not cleared)."""
        self.x.mousemove(x, y)
        got = self.probe.wait_for(lambda log: any(e.msg == WM_MOUSEMOVE and not e.sent for e in log))
        self.require_input(got, what or "pointer move to (%d, %d)" % (x, y))
        return got

    def place_pointer(self, x, y):
        """The pointer at (x, y) with nothing pending, the log cleared."""
        if self.probe.cursor_pos() == (x, y):
            self.x.mousemove(x + 3, y + 3)
            self.probe.settle()
        self.probe.clear()
        self.pointer_to(x, y)
        self.probe.settle()
        self.probe.clear()

    def press_middle(self):
        """xdotool mousedown 2; SKIPs when the press never arrives."""
        self.x.mousedown(2)
        got = self.probe.wait_for(lambda log: any(e.msg == WM_MBUTTONDOWN for e in log))
        self.require_input(got, "middle button press")
        return got

    def begin_pan(self, anchor, press_at=None):
        """Middle button down at press_at (default: 20 px left of the
        anchor), then the first move with it held, to the anchor: the pan
        starts there. Returns the log of both, cleared."""
        ax, ay = anchor
        px, py = press_at or (ax - 20, ay)
        self.place_pointer(px, py)
        self.press_middle()
        self.x.mousemove(ax, ay)
        got = self.probe.wait_for(
            lambda log: any(e.msg == WM_MOUSEMOVE and not e.sent and e.wparam & MK_MBUTTON for e in log))
        self.require_input(got, "pointer move with the middle button held")
        self.probe.settle(quiet=QUIET)
        return self.probe.take(msgs=PAN_MSGS)

    def move_held(self, x, y, limit=3.0):
        """A real move with the button held; waits for its retrieval. SKIPs
        when it never arrives."""
        self.x.mousemove(x, y)
        got = self.probe.wait_for(
            lambda log: any(e.msg == WM_MOUSEMOVE and not e.sent for e in log), limit)
        self.require_input(got, "pointer move to (%d, %d) with the button held" % (x, y))

    def quiet(self):
        """True when nothing at all is recorded for QUIET seconds."""
        n = self.probe.count()
        time.sleep(QUIET)
        return self.probe.count() == n

    def client_lp(self, win, x, y):
        l, t, _, _ = self.probe.client_rect(win)
        return makelong(x - l, y - t)

    def dead_step(self, lp, win="main"):
        """A step inside the dead zone: nothing sent, the neutral cursor."""
        return step_table(win, None, None, lp, self.cur[IDCUR_PAN])

    def check_excursion(self, log, h, v, lp_out, cursor, lp_home, context, win="main", bars=(0, 0)):
        """The log of: pointer to an offset, resting there, back to the
        anchor. The move there steps at once, the pan's wake-ups repeat the
        step while the pointer rests (at least once), and the move back is a
        dead-zone step that ends the repeat. Returns the number of steps."""
        n = count_steps(log, h, v)
        self.assertGreaterEqual(n, 2, "%s: the pan did not repeat while the pointer rested: %s" % (context, log))
        ok_sequence(log, rest_table(win, h, v, lp_out, cursor, n, bars=bars) + self.dead_step(lp_home),
                    "%s, %d steps" % (context, n))
        return n


class MainWindowCase(PanCase):
    """PanCase with one top-level probe window, foreground, the anchor at
    its centre."""

    def setUp(self):
        super().setUp()
        self.probe.window("main", cls="PanMain", title="pan main", **MAIN)
        self.probe.foreground("main")
        self.anchor = self.probe.center("main")

    def lp(self, x, y, win="main"):
        return self.client_lp(win, x, y)
