"""Wheel scrolling end to end, with the real controller Rolvik.exe resident
and the windows that are scrolled in probe processes of their own.

Each notch gives, at the window under the pointer (not the focus window),
request and SB_ENDSCROLL pairs, then a WM_MOUSEMOVE with wParam 0 and the
wheel message's lParam; then the application receives the wheel message
itself, unchanged. Over a class with no stored switch and a scroll position
to read, the first notch is watched: its requests follow the wheel message
(see WheelGroup.notch; test_wheel_watch has the rest of that rule). The
tables below say, case by case, what must arrive.

Groups (each with one controller and one set of probe windows, started once
for the group under one Windows version):
    WheelLinesNt40, WheelLinesWin10   real notches from xdotool, lines per
                                      notch from "WheelScrollLines", Shift
    WheelRulesNt40                    exclusions, scroll bar probes, class
                                      switch, OpusWwd, vanishing targets
    WheelRules95                      the same rules with the wheel driver's
                                      registered message and its window
    WheelFineNt40, WheelFine95        deltas finer and coarser than a notch,
                                      the remainder and when it is dropped;
                                      the horizontal wheel (NT only)
"""

import os
import subprocess
import time

import harness
from harness import (BIN, END, LPARAM, MK_SHIFT, OPTIONAL, POSTED, SB_ENDSCROLL, SB_LINEDOWN, SB_LINEUP,
                     SB_PAGEDOWN, SB_PAGEUP, SENT, WM_HSCROLL, WM_KEYDOWN, WM_KEYUP, WM_MOUSEHWHEEL,
                     WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_VSCROLL, WPARAM, E2ECase, Msg,
                     Probe, ProbeError, makelong, wait_until, wheel_wparam)

DESKTOP_KEY = r"Control Panel\Desktop"
QUARNEL_KEY = r"SOFTWARE\Quarnel"
ROLVIK_KEY = QUARNEL_KEY + r"\Rolvik"
SCROLL_KEY = ROLVIK_KEY + r"\Class\Scroll"
PAN_KEY = ROLVIK_KEY + r"\Class\Pan"

EXPLORER = b"\xB4\xB8\xBD\xCC\xDF\xDB\xB0\xD7"  # ｴｸｽﾌﾟﾛｰﾗ, eight half-width katakana

WM_CLOSE = 0x0010
UM_ADJUSTLINK = 1114
VK_SHIFT, VK_CONTROL, VK_MENU, VK_UP, VK_DOWN = 0x10, 0x11, 0x12, 0x26, 0x28
VK_OF = {"shift": VK_SHIFT, "ctrl": VK_CONTROL, "alt": VK_MENU}

# The probe's views: a page request moves 10, positions stay within 0-100.
PAGE_LINES, SCROLL_MAX = 10, 100
SB_TOP = 6
# Requests per notch are bounded at 100 lines, doubled with Shift.
WHEEL_MAX_LINES = 100
PAGE = "page"

KEY_MSGS = (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP)

# Screen layout (1024x768, no window manager). Wine's own tray window sits at
# the top left (about 166 x 45), so the frame starts below and right of it.
FRAME = dict(x=120, y=50, w=890, h=630)
BELOW_LEFT = dict(x=100, y=690, w=300, h=70)    # the OpusWwd probe
BELOW_RIGHT = dict(x=450, y=690, w=300, h=70)   # the probe that goes away

CONTROLLER_START_LIMIT = 20.0
HUNG_MS = 4000




def end_probe(p):
    """Ends a probe once; a second call does nothing."""
    if not p.proc.stdin.closed:
        p.exit()


# --- expected sequences -------------------------------------------------

def delivery(target, code, count, lp, bar=0, msg=WM_VSCROLL):
    """What SendScroll sends to the window under the pointer: count pairs of
    request and SB_ENDSCROLL naming the scroll bar found (or 0), then the
    mouse move without button flags that echoes the wheel message's lParam."""
    seq = []
    for _ in range(count):
        seq.append(Msg(msg, SENT | WPARAM | LPARAM, code, bar, win=target))
        seq.append(Msg(msg, SENT | WPARAM | LPARAM, SB_ENDSCROLL, bar, win=target))
    seq.append(Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, 0, lp, win=target))
    return seq


def arrival(win, msg, wparam, lp, parent=None):
    """The wheel message itself, retrieved by the application after the hook
    has acted. DefWindowProcA hands an unhandled WM_MOUSEWHEEL of a child
    window on to its parent; a registered message goes nowhere."""
    seq = [Msg(msg, POSTED | WPARAM | LPARAM, wparam, lp, win=win)]
    if msg == WM_MOUSEWHEEL and parent:
        seq.append(Msg(WM_MOUSEWHEEL, SENT | WPARAM | LPARAM, wparam, lp, win=parent))
    if msg == WM_MOUSEHWHEEL and parent:
        # Optional: Windows hands it on to the parent too; Wine 8 does not.
        seq.append(Msg(WM_MOUSEHWHEEL, SENT | WPARAM | LPARAM | OPTIONAL, wparam, lp, win=parent))
    return seq


def requests_for(lines, down, shift):
    """(scroll code, requests) for a lines-per-notch value (PAGE: page mode)."""
    if lines == PAGE:
        return (SB_PAGEDOWN if down else SB_PAGEUP), (2 if shift else 1)
    n = min(lines, WHEEL_MAX_LINES)
    return (SB_LINEDOWN if down else SB_LINEUP), (2 * n if shift else n)


def moved(code, count):
    step = {SB_LINEUP: -1, SB_LINEDOWN: 1, SB_PAGEUP: -PAGE_LINES, SB_PAGEDOWN: PAGE_LINES}[code]
    return step * count


def clamp(pos):
    return max(0, min(SCROLL_MAX, pos))


def key_presses(win, vk, alt):
    """One synthesized press and release of an arrow key at the focus window:
    keybd_event(vk, vk, ...), so the scan code in lParam is vk itself. With
    Alt held they come as system keys, with the context bit set."""
    ctx = 0x20000000 if alt else 0
    down, up = (WM_SYSKEYDOWN, WM_SYSKEYUP) if alt else (WM_KEYDOWN, WM_KEYUP)
    return [
        Msg(down, POSTED | WPARAM | LPARAM, vk, ctx | (vk << 16) | 1, win=win),
        Msg(up, POSTED | WPARAM | LPARAM, vk, 0xC0000000 | ctx | (vk << 16) | 1, win=win),
    ]


# --- the fixture ----------------------------------------------------------

class WheelGroup(E2ECase):
    """One controller and the app probe per class; the Windows version is set
    once for the class. Registry values and keys the group changes are put
    back when it ends."""

    VERSION = "nt40"
    GEN = 400
    WHEEL_LINES = "3"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        env = cls.genv = harness.environment()
        env.set_version(cls.VERSION)
        cls.addClassCleanup(env.set_version, "default")
        cls.extra = []   # probes started by cases, ended with the class
        cls.learned = set()   # see notch()
        cls.app = Probe(env, lifetime=900)
        cls.addClassCleanup(end_probe, cls.app)
        info = cls.app.osinfo()
        want_platform = 1 if cls.GEN == 95 else 2
        if info["platform"] != want_platform:
            raise RuntimeError("Windows version %s gives platform %d" % (cls.VERSION, info["platform"]))
        cls.save_settings()
        cls.set_wheel_lines(cls.WHEEL_LINES)
        cls.start_controller()
        cls.build()

    def notch(self, watched_class, deliver, arrive):
        """One notch's messages. Over a class with no stored switch and a
        scroll position that can move, the library first lets the
        application handle the wheel message and then sends its requests;
        it remembers the answer per process and class, so later notches over
        the class get them at once, before the wheel message."""
        if watched_class and deliver and watched_class not in self.learned:
            self.learned.add(watched_class)
            return arrive + deliver
        return deliver + arrive

    # --- settings -------------------------------------------------------
    @classmethod
    def key_exists(cls, path):
        try:
            cls.app.cmd("regget", "HKCU", path, "")
        except ProbeError as e:
            return "open" not in str(e)
        return True

    @classmethod
    def save_settings(cls):
        old = cls.app.regget(DESKTOP_KEY, "WheelScrollLines")
        cls.addClassCleanup(cls.restore_wheel_lines, old)
        # Keys on the settings path that did not exist are deleted at the end,
        # deepest first, after the class keys made below them.
        cls.made_keys = []
        chain = [QUARNEL_KEY, ROLVIK_KEY, ROLVIK_KEY + r"\Class", SCROLL_KEY, PAN_KEY]
        cls.absent_chain = [k for k in chain if not cls.key_exists(k)]
        cls.addClassCleanup(cls.remove_made_keys)

    @classmethod
    def restore_wheel_lines(cls, old):
        if old is None:
            cls.app.regdelvalue(DESKTOP_KEY, "WheelScrollLines")
        elif old[0] == 1:   # REG_SZ
            cls.app.regset(DESKTOP_KEY, "WheelScrollLines", old[1].rstrip(b"\0").decode("cp932"))
        else:
            cls.app.regset(DESKTOP_KEY, "WheelScrollLines", old[1], kind="binary")

    @classmethod
    def remove_made_keys(cls):
        for path in reversed(cls.made_keys):
            cls.app.regdelkey(path)
        # A key that was absent before the group goes with everything below
        # it: the controller's first settings included.
        for path in reversed(cls.absent_chain):
            cls.genv.reg("delete", "HKCU\\" + path, "/f")

    @classmethod
    def set_wheel_lines(cls, value, kind="sz"):
        """None removes the value."""
        if value is None:
            cls.app.regdelvalue(DESKTOP_KEY, "WheelScrollLines")
        else:
            cls.app.regset(DESKTOP_KEY, "WheelScrollLines", value, kind=kind)

    def set_class_switch(self, base, cls_name, text):
        path = base + "\\" + cls_name
        if path not in self.made_keys:
            self.made_keys.append(path)
        self.app.regset(path, "", text)

    def switch_edit_on(self):
        # On NT the controller's first settings leave Edit to its own wheel
        # handling; these cases are about Rolvik's requests to it.
        self.set_class_switch(SCROLL_KEY, "Edit", "TRUE")

    def clear_class_switches(self):
        for path in reversed(self.made_keys):
            self.app.regdelkey(path)
        del self.made_keys[:]

    # --- programs -----------------------------------------------------
    @classmethod
    def start_controller(cls):
        cwd = os.path.join(cls.genv.root, "wheel-controller")
        os.makedirs(cwd, exist_ok=True)
        proc = cls.genv.spawn([os.path.join(BIN, "Rolvik.exe")], cwd=cwd)
        cls.addClassCleanup(cls.stop_controller, proc)
        hwnd = wait_until(lambda: cls.app.find(title="Rolvik"), CONTROLLER_START_LIMIT, 0.1)
        if not hwnd:
            raise RuntimeError("the controller window did not appear in %.0f s" % CONTROLLER_START_LIMIT)
        cls.controller_hwnd = hwnd
        # It answers: the adjustment dialog is not open.
        if cls.app.send(hwnd, UM_ADJUSTLINK, 0, 0) & 0xFFFF:
            raise RuntimeError("the controller reports its adjustment dialog open")

    @classmethod
    def stop_controller(cls, proc):
        """Closed as its menu's Close does, so that it removes its hooks;
        killed by id only when it does not end."""
        try:
            cls.app.post(cls.controller_hwnd, WM_CLOSE)
            proc.wait(10)
        except (ProbeError, subprocess.TimeoutExpired):
            pass
        cls.genv.kill(proc)

    @classmethod
    def start_extra_probe(cls):
        """A probe of the class's own, ended with the class."""
        p = Probe(cls.genv, lifetime=900)
        cls.extra.append(p)
        cls.addClassCleanup(end_probe, p)
        return p

    def start_case_probe(self):
        """A probe of this case alone, ended with it, so that its windows are
        gone for the next case."""
        p = Probe(self.genv, lifetime=300)
        self.extra.append(p)
        self.addCleanup(self.end_case_probe, p)
        return p

    def end_case_probe(self, p):
        end_probe(p)
        if p in self.extra:
            self.extra.remove(p)

    @classmethod
    def build(cls):
        app = cls.app
        app.window("frame", cls="ProbeFrame", title="probe frame", **FRAME)

    @classmethod
    def start_driver(cls, lines):
        """The wheel driver's registered messages, and its window answering
        lines per notch, in a process of its own."""
        cls.uWheelMsg = cls.app.register("MSWHEEL_ROLLMSG")
        cls.uLinesMsg = cls.app.register("MSH_SCROLL_LINES_MSG")
        cls.driver = cls.start_extra_probe()
        cls.driver.window("driver", cls="MouseZ", title="Magellan MSWHEEL", flags=("hidden",))
        cls.driver.answer("driver", cls.uLinesMsg, lines)

    # --- acting -------------------------------------------------------
    def probes(self):
        return [self.app] + [p for p in self.extra if p.proc.poll() is None]

    def quiet(self):
        for p in self.probes():
            p.settle(quiet=0.1, limit=2.0)
            p.clear()

    def arrange(self, focus):
        """The frame foreground and active, the keyboard focus on `focus`."""
        self.app.foreground("frame")
        self.app.focus(focus)
        st = self.app.state()
        self.assertEqual(("frame", focus), (st["active"], st["focus"]), "probe state %s" % st)

    def point(self, win, probe=None, dx=0, dy=0):
        """A real pointer move over the window (centre + dx, dy); SKIP when the
        move never arrived. Checks that the window is what lies there."""
        probe = probe or self.app
        x, y = probe.center(win)
        x, y = x + dx, y + dy
        if self.app.cursor_pos() != (x, y):
            self.x.mousemove(x, y)
            arrived = wait_until(lambda: self.app.cursor_pos() == (x, y), 3.0)
            self.require_input(arrived, "pointer move to (%d, %d)" % (x, y))
        self.assertEqual(win, probe.window_at(x, y)[0], "layout: what lies under the pointer")
        self.quiet()
        return x, y

    def wheel(self, delta):
        """(message, wParam) of one notch of this generation: WM_MOUSEWHEEL with
        the delta in the high word, or the driver's registered message with
        the delta as wParam."""
        if self.GEN == 95:
            return self.uWheelMsg, delta & 0xFFFFFFFF
        return WM_MOUSEWHEEL, wheel_wparam(delta)

    def post_notch(self, focus, msg, wparam, lp):
        """Posts a wheel message to the focus window and waits until the
        application retrieved it: the hook acts inside that retrieval, so by
        then every request it sent has been handled."""
        self.app.post(focus, msg, wparam, lp)
        got = self.app.wait_for(lambda es: any(e.win == focus and e.msg == msg and not e.sent
                                               for e in es))
        self.assertTrue(got, "the posted message 0x%x never reached %s" % (msg, focus))

    def real_notch(self, win, down, probe=None):
        probe = probe or self.app
        if down:
            self.x.wheel_down()
        else:
            self.x.wheel_up()
        got = probe.wait_for(lambda es: any(e.win == win and e.msg == WM_MOUSEWHEEL for e in es))
        self.require_input(got, "xdotool click %d over %s" % (5 if down else 4, win))

    def outcome(self, probe=None, extra=()):
        """The scroll, move, wheel and key messages recorded since the last
        clear, in every window of the probe."""
        probe = probe or self.app
        probe.settle(quiet=0.15, limit=2.0)
        msgs = (WM_VSCROLL, WM_HSCROLL, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_MOUSEHWHEEL) + KEY_MSGS + tuple(extra)
        return probe.take(msgs=msgs)

    def seen(self, probe=None):
        return self.outcome(probe, (self.uWheelMsg,))

    def hold(self, keys, focus):
        """xdotool keydown for each key; SKIP when they never reached the focus
        window. Returns the keys to release."""
        for k in keys:
            self.x.keydown(k)
        vks = [VK_OF[k] for k in keys]
        got = self.app.wait_for(lambda es: all(any(e.win == focus and e.msg in (WM_KEYDOWN, WM_SYSKEYDOWN)
                                                   and e.wparam == vk for e in es) for vk in vks))
        if not got:
            self.release(keys, focus)
        self.require_input(got, "keys %s down" % "+".join(keys))
        self.quiet()
        return keys

    def release(self, keys, focus):
        for k in reversed(keys):
            self.x.keyup(k)
        vks = [VK_OF[k] for k in keys]
        self.app.wait_for(lambda es: all(any(e.win == focus and e.msg in (WM_KEYUP, WM_SYSKEYUP)
                                             and e.wparam == vk for e in es) for vk in vks))
        self.quiet()


# --- real notches and the lines-per-notch setting -----------------------------

# What "WheelScrollLines" holds -> lines per notch (PAGE: one page request).
LINES_ROWS = [
    ("3", "sz", "3", 3),
    ("0", "sz", "0", 0),
    ("-1", "sz", "-1", PAGE),
    ("4294967295", "sz", "4294967295", PAGE),
    ("99999999999 (past 32 bits)", "sz", "99999999999", PAGE),
    ("5abc", "sz", "5abc", 5),
    ("abc", "sz", "abc", 0),
    ("missing", None, None, 3),
    ("12 unterminated (REG_BINARY)", "binary", b"12", 12),
    ("9 and 200 blanks (longer than the 128-byte buffer)", "sz", "9" + " " * 200, 3),
    ("1000000 (bounded)", "sz", "1000000", 1000000),
]


class WheelLinesNt40(WheelGroup):
    VERSION = "nt40"

    @classmethod
    def build(cls):
        super().build()
        # A view with a real vertical scroll bar that moves only on WM_VSCROLL.
        cls.app.window("view", cls="ProbeView", parent="frame", x=10, y=10, w=300, h=400, flags=("vscroll",))

    def test_lines_per_notch_real_notches(self):
        """Real notches over a view that knows nothing of the wheel: the
        requests follow "WheelScrollLines" read afresh at every notch, doubled
        while Shift is held (xdotool keydown shift), and the view's scroll bar
        moves by that many lines (or a page)."""
        self.arrange("view")
        x, y = self.point("view")
        lp = makelong(x, y)
        self.addCleanup(self.set_wheel_lines, self.WHEEL_LINES)
        for shift in (False, True):
            held = self.hold(("shift",), "view") if shift else ()
            try:
                for label, kind, data, lines in LINES_ROWS:
                    with self.subTest(value=label, shift=shift):
                        self.one_row(kind, data, lines, shift, lp, "%s, WheelScrollLines %s%s" % (
                            self.VERSION, label, ", Shift" if shift else ""))
            finally:
                if held:
                    self.release(held, "view")

    def one_row(self, kind, data, lines, shift, lp, ctx):
        self.set_wheel_lines(data, kind)
        # Back to the top, so that a failed row leaves nothing to the next.
        self.app.send("view", WM_VSCROLL, SB_TOP, 0)
        self.quiet()
        pos = 0
        self.assertEqual(pos, self.app.barpos("view")[0], ctx + ": the view starts at the top")
        for down in (True, False):
            code, count = requests_for(lines, down, shift)
            wp = wheel_wparam(-120 if down else 120, MK_SHIFT if shift else 0)
            self.real_notch("view", down)
            can_move = count and pos != (SCROLL_MAX if down else 0)
            expected = self.notch("ProbeView" if can_move else None, delivery("view", code, count, lp),
                                  arrival("view", WM_MOUSEWHEEL, wp, lp, "frame"))
            self.ok_sequence(self.outcome(), expected + [END],
                             "%s, notch %s" % (ctx, "down" if down else "up"))
            pos = clamp(pos + moved(code, count))
            self.assertEqual(pos, self.app.barpos("view")[0], ctx + ": scroll bar position")


class WheelLinesWin10(WheelLinesNt40):
    VERSION = "win10"


# --- rules: exclusions, probes, switches ---------------------------------

# Class of the focus window (the wheel message's window) -> excluded on 400,
# excluded on 95. The pointer is over an ordinary view meanwhile.
FOCUS_ROWS = [
    ("Progman", True, True),
    ("ProgmanChild", True, True),
    ("XProgman", False, False),            # class names ignore case, so no "progman" here
    ("Progma", False, False),
    ("Shell_TrayWnd", True, True),
    ("Shell_TrayWndX", True, True),
    ("Shell_TrayWn", False, False),
    ("OpusApp", True, False),
    ("OpusApp.8", True, False),
    ("OpusDesk", True, False),
    ("OpusMwd", True, False),
    ("OpusMw", False, False),
    ("OpusWwd", False, False),
    ("Progman" + "x" * 248, True, True),   # 255 characters, the longest class name
    ("Z" * 255, False, False),
]

# Title of the active window -> excluded (on both generations).
TITLE_ROWS = [
    (EXPLORER + b" - C:\\Windows", True),
    (b"C:\\Windows - " + EXPLORER, True),
    (EXPLORER, True),
    (EXPLORER[:7], False),                 # shorter than the literal
    (b"x" + EXPLORER + b"x", False),
    (b"CPS Task Manager Tab", True),
    (b"CPS Task Manager Tab #2", True),
    (b"CPS Task Manager Ta", False),
    (b"cps task manager tab", False),
    (b"A" * 1015 + EXPLORER, True),       # 1023 bytes: read whole
    (b"A" * 1016 + EXPLORER, False),      # 1024 bytes: read cut to 1023, the end is lost
    (EXPLORER + b"A" * 4000, True),
    (b"A" * 4000, False),
    (b"", False),
]

# Active title, keys held, notch down -> one arrow key instead of scrolling.
NIFTERM_ROWS = [
    (b"NifTerm", ("ctrl",), True, True),
    (b"NifTerm - host", ("ctrl",), False, True),
    (b"NifTerm2", ("alt",), True, True),
    (b"NifTerm", ("ctrl", "shift"), True, True),   # one press, doubled count or not
    (b"NifTerm", ("shift",), True, False),
    (b"nifterm", ("ctrl",), True, False),
    (b"NifTer", ("alt",), False, False),
    (b"probe frame", ("ctrl",), True, False),
]

# Grandparent class, parent class of the target -> stopped.
TREE_ROWS = [
    ("ProbeGrandA", "Progman", "ProbeMid", True),
    ("ProbeGrandB", "Progman Explorer", "ProbeMid", True),
    ("ProbeGrandC", "CabinetWClass", "ProbeMid", True),
    ("ProbeGrandD", "CabinetWClass2", "ProbeMid", True),
    ("ProbeGrandE", "Cabinet", "ProbeMid", False),
    ("ProbeGrandF", "ProbeGrand", "Progman", False),   # only the grandparent counts
]

# Target class -> stopped (whole-name equality).
MDI_ROWS = [
    ("mdiA", "MDIClient", True),
    ("mdiB", "AfxMDIFrame", True),
    ("mdiC", "AfxMDIFrame42", False),
    ("mdiD", "MDIClientX", False),
]

# Target with scroll bar controls: (outside its right edge, inside it).
BAR_ROWS = [
    ("sbA", True, True),
    ("sbB", False, True),
    ("sbC", True, False),
    ("sbD", False, False),
]

LONG_CLASS = "L" * 255


class WheelRulesNt40(WheelGroup):
    VERSION = "nt40"
    GEN = 400
    WHEEL_LINES = "3"
    DRIVER_LINES = 7   # the wheel driver's answer, which 400 must not ask

    @classmethod
    def build(cls):
        super().build()
        app = cls.app
        cls.start_driver(cls.DRIVER_LINES)
        app.window("view", cls="ProbeView", parent="frame", x=10, y=10, w=200, h=150)
        app.window("doomed", cls="ProbeDoomed", parent="frame", x=10, y=200, w=200, h=150)
        # Scroll bar probes: 10 px right of the target's right edge (x 340)
        # lies on a bar at 344-359; 10 px inside it on a bar at 84-99 of the
        # target itself.
        for i, (name, outside, inside) in enumerate(BAR_ROWS):
            y = 10 + 90 * i
            app.window(name, cls="ProbeBarTarget", parent="frame", x=240, y=y, w=100, h=80)
            if outside:
                app.scrollbar(name + "_out", "frame", True, x=344, y=y, w=16, h=80)
            if inside:
                app.scrollbar(name + "_in", name, True, x=84, y=0, w=16, h=80)
        for i, (grand, gcls, pcls, _) in enumerate(TREE_ROWS):
            y = 10 + 100 * i
            app.window(grand, cls=gcls, parent="frame", x=420, y=y, w=150, h=90, flags=("ownclass",))
            app.window(grand + "_mid", cls=pcls, parent=grand, x=0, y=0, w=150, h=90, flags=("ownclass",))
            app.window(grand + "_t", cls="ProbeTarget", parent=grand + "_mid", x=10, y=10, w=130, h=70)
        for i, (name, mcls, _) in enumerate(MDI_ROWS):
            app.window(name, cls=mcls, parent="frame", x=600, y=10 + 90 * i, w=120, h=80, flags=("ownclass",))
        app.window("offT", cls="ProbeOff", parent="frame", x=600, y=370, w=120, h=80)
        app.window("onT", cls="ProbeOn", parent="frame", x=600, y=460, w=120, h=80)
        app.window("longT", cls=LONG_CLASS, parent="frame", x=740, y=10, w=120, h=80)
        # Focus windows along the bottom.
        app.window("plain", cls="ProbeFocus", parent="frame", x=10, y=600, w=24, h=16)
        cls.focus_names = {}
        for i, (fcls, _, _) in enumerate(FOCUS_ROWS + [("ProbeOff", False, False)]):
            name = "f%d" % i
            app.window(name, cls=fcls, parent="frame", x=40 + 28 * i, y=600, w=24, h=16, flags=("ownclass",))
            cls.focus_names[fcls] = name
        cls.lines = int(cls.WHEEL_LINES) if cls.GEN == 400 else cls.DRIVER_LINES

    # --- one posted notch and its outcome --------------------------------
    def posted(self, focus, target, down, delivered, ctx, count=None, bar=0, target_probe=None, watched_class=None):
        """Pointer over target (a window of target_probe), one notch posted to
        the focus window; checks the whole outcome: the delivery (or none)
        at the target, then the wheel message at the focus window."""
        target_probe = target_probe or self.app
        x, y = self.point(target, target_probe)
        lp = makelong(x, y)
        msg, wp = self.wheel(-120 if down else 120)
        self.post_notch(focus, msg, wp, lp)
        code = SB_LINEDOWN if down else SB_LINEUP
        count = self.lines if count is None else count
        seq = delivery(target, code, count, lp, bar) if delivered else []
        if target_probe is self.app:
            self.ok_sequence(self.seen(), self.notch(watched_class, seq, arrival(focus, msg, wp, lp, "frame"))
                             + [END], ctx)
        else:
            self.ok_sequence(self.seen(target_probe), seq + [END], ctx + ", at the target")
            self.ok_sequence(self.seen(), arrival(focus, msg, wp, lp, "frame") + [END], ctx + ", at the focus")
        return x, y

    def gen_ctx(self, text):
        return "%s (%s): %s" % (self.VERSION, self.GEN, text)

    def test_focus_class_exclusions(self):
        for fcls, excl400, excl95 in FOCUS_ROWS:
            excluded = excl400 if self.GEN == 400 else excl95
            with self.subTest(focus_class=fcls[:20]):
                focus = self.focus_names[fcls]
                self.arrange(focus)
                self.posted(focus, "view", True, not excluded,
                            self.gen_ctx("focus class %r (%d chars), pointer over a view" % (fcls[:24], len(fcls))))

    def test_active_title_exclusions(self):
        self.addCleanup(self.app.settext, "frame", "probe frame")
        for title, excluded in TITLE_ROWS:
            with self.subTest(title=title[:24], length=len(title)):
                self.app.settext("frame", title)
                self.arrange("plain")
                self.posted("plain", "view", False, not excluded,
                            self.gen_ctx("active title %r... (%d bytes)" % (title[:24], len(title))))

    def test_nifterm_with_ctrl_or_alt_gives_one_arrow_key(self):
        self.addCleanup(self.app.settext, "frame", "probe frame")
        for title, keys, down, arrow in NIFTERM_ROWS:
            with self.subTest(title=title, keys=keys, down=down):
                self.app.settext("frame", title)
                self.arrange("plain")
                x, y = self.point("view")
                lp = makelong(x, y)
                held = self.hold(keys, "plain")
                try:
                    msg, wp = self.wheel(-120 if down else 120)
                    self.post_notch("plain", msg, wp, lp)
                    if arrow:
                        vk = VK_DOWN if down else VK_UP
                        self.app.wait_for(lambda es: any(e.msg in (WM_KEYUP, WM_SYSKEYUP) and e.wparam == vk
                                                         for e in es))
                        # Anything after the one press and release would show here.
                        time.sleep(0.3)
                        expected = arrival("plain", msg, wp, lp, "frame") + key_presses("plain", vk, "alt" in keys)
                    else:
                        count = self.lines * (2 if "shift" in keys else 1)
                        code = SB_LINEDOWN if down else SB_LINEUP
                        expected = delivery("view", code, count, lp) + arrival("plain", msg, wp, lp, "frame")
                    log = self.seen()
                finally:
                    self.release(held, "plain")
                self.ok_sequence(log, expected + [END], self.gen_ctx(
                    "active title %r, %s held, notch %s" % (title, "+".join(keys), "down" if down else "up")))

    def test_shell_grandparent_stops(self):
        self.arrange("plain")
        for grand, gcls, pcls, stopped in TREE_ROWS:
            with self.subTest(grandparent=gcls, parent=pcls):
                self.posted("plain", grand + "_t", True, not stopped,
                            self.gen_ctx("target under a %r parent and a %r grandparent" % (pcls, gcls)))

    def test_mdi_targets_get_nothing(self):
        self.arrange("plain")
        for name, mcls, stopped in MDI_ROWS:
            with self.subTest(target_class=mcls):
                self.posted("plain", name, False, not stopped, self.gen_ctx("target of class %r" % mcls))

    def test_scroll_bar_probes_name_the_sender(self):
        """The requests name the "ScrollBar" control 10 px right of the target's
        right edge, else the one 10 px inside it, else 0; the named bar is the
        one that moves."""
        self.arrange("plain")
        for name, outside, inside in BAR_ROWS:
            with self.subTest(target=name, outside=outside, inside=inside):
                bar_name = name + "_out" if outside else name + "_in" if inside else None
                bar = self.app.hwnds[bar_name] if bar_name else 0
                l, t, r, b = self.app.rect(name)
                x, y = self.app.center(name)
                at_out, at_in = self.app.window_at(r + 10, y), self.app.window_at(r - 10, y)
                self.assertEqual((outside, inside), (at_out[1] == b"ScrollBar", at_in[1] == b"ScrollBar"),
                                 "layout of the probe points: %r, %r" % (at_out, at_in))
                before = self.app.barpos(bar_name)[2] if bar_name else None
                # The wheel message goes to the focus window, not to the
                # target: the notch shows nothing of what the target does
                # with the wheel, so it is served at once, as before the watch.
                self.posted("plain", name, True, True, self.gen_ctx(
                    "bars outside %s, inside %s" % (outside, inside)), bar=bar)
                if bar_name:
                    self.assertEqual(clamp(before + self.lines), self.app.barpos(bar_name)[2],
                                     "the bar named by the requests moved")

    def test_class_scroll_switch(self):
        """"Class\\Scroll\\<class>" = "FALSE" stops wheel scrolling for the
        class under the pointer only; anything else keeps it on."""
        self.addCleanup(self.clear_class_switches)
        rows = [
            # (key base, class in the key, text, focus, pointer over, delivered)
            (SCROLL_KEY, "ProbeOff", "FALSE", "plain", "offT", False),
            (SCROLL_KEY, "ProbeOff", "FALSE", "plain", "onT", True),
            (SCROLL_KEY, "ProbeOff", "FALSE", self.focus_names["ProbeOff"], "onT", True),
            (SCROLL_KEY, "PROBEOFF", "FALSE", "plain", "offT", False),   # key names ignore case
            (SCROLL_KEY, "ProbeOff", "FALSE ", "plain", "offT", True),
            (SCROLL_KEY, "ProbeOff", "false", "plain", "offT", True),
            (SCROLL_KEY, "ProbeOff", "TRUE", "plain", "offT", True),
            (PAN_KEY, "ProbeOff", "FALSE", "plain", "offT", True),       # the pan switch is not asked
        ]
        for base, kcls, text, focus, target, delivered in rows:
            with self.subTest(key=base.rsplit("\\", 1)[1] + "\\" + kcls, text=text, focus=focus, target=target):
                self.clear_class_switches()
                self.set_class_switch(base, kcls, text)
                self.arrange(focus)
                self.posted(focus, target, True, delivered, self.gen_ctx(
                    "%s\\%s = %r, focus %s, pointer over %s" % (base.rsplit("\\", 1)[1], kcls, text, focus, target)))
        self.clear_class_switches()
        self.posted("plain", "offT", True, True, self.gen_ctx("switch key deleted again"))

    def test_other_wheel_form_does_nothing(self):
        """400 ignores the driver's registered message; 95 ignores
        WM_MOUSEWHEEL, also from a real notch."""
        self.arrange("plain")
        x, y = self.point("view")
        lp = makelong(x, y)
        for delta in (120, -120):
            if self.GEN == 400:
                msg, wp = self.uWheelMsg, delta & 0xFFFFFFFF
            else:
                msg, wp = WM_MOUSEWHEEL, wheel_wparam(delta)
            self.post_notch("plain", msg, wp, lp)
            self.ok_sequence(self.seen(), arrival("plain", msg, wp, lp, "frame") + [END],
                             self.gen_ctx("message 0x%x wParam 0x%x posted" % (msg, wp)))
        if self.GEN == 95:
            self.real_notch("view", True)
            self.ok_sequence(self.seen(), arrival("view", WM_MOUSEWHEEL, wheel_wparam(-120), lp, "frame") + [END],
                             self.gen_ctx("real notch down"))

    def test_longest_class_under_pointer(self):
        self.arrange("plain")
        self.posted("plain", "longT", True, True, self.gen_ctx("target class of 255 characters"))

    def test_target_destroyed_between_notches(self):
        """The target is looked up at every notch: once it is destroyed the
        window now under the pointer (its parent) gets the next notch."""
        self.arrange("plain")
        self.posted("plain", "doomed", True, True, self.gen_ctx("notch over a child"))
        x, y = self.app.center("doomed")
        self.app.destroy("doomed")
        self.quiet()
        self.assertEqual("frame", self.app.window_at(x, y)[0])
        lp = makelong(x, y)
        msg, wp = self.wheel(-120)
        self.post_notch("plain", msg, wp, lp)
        self.ok_sequence(self.seen(), delivery("frame", SB_LINEDOWN, self.lines, lp)
                         + arrival("plain", msg, wp, lp, "frame") + [END],
                         self.gen_ctx("notch after the child was destroyed"))

    def test_target_process_gone_and_pointer_over_no_window(self):
        """A target in another process scrolls; when that process has ended
        the pointer is over no window of anybody's (Wine: the desktop
        window) and the next notches neither crash nor hang the application
        or the controller."""
        other = self.start_case_probe()
        other.window("otherwin", cls="ProbeOther", title="other", **BELOW_RIGHT)
        self.arrange("plain")
        x, y = self.posted("plain", "otherwin", True, True, self.gen_ctx("target in another process"),
                           target_probe=other)
        self.end_case_probe(other)
        gone = wait_until(lambda: self.app.window_at(x, y)[1] == b"#32769", 5.0)
        self.assertTrue(gone, "after the process ended the desktop is under the pointer: %r"
                        % (self.app.window_at(x, y),))
        lp = makelong(x, y)
        for down in (True, False):
            msg, wp = self.wheel(-120 if down else 120)
            self.post_notch("plain", msg, wp, lp)
            self.ok_sequence(self.seen(), arrival("plain", msg, wp, lp, "frame") + [END],
                             self.gen_ctx("notch with the pointer over no window"))
        self.assertEqual("pong", self.app.cmd("ping"))
        self.assertEqual(0, self.app.send(self.controller_hwnd, UM_ADJUSTLINK, 0, 0) & 0xFFFF,
                         "the controller still answers")

    def test_hung_target_does_not_hold_the_application(self):
        """A window under the pointer whose thread has stopped answering (here
        busy for 4 s) must not freeze the application that turned the wheel:
        the notch is given up at the first request that is not answered in
        time, the wheel message reaches the application long before the
        other thread wakes, and the later notches still work."""
        other = self.start_case_probe()
        other.window("hungwin", cls="ProbeHung", title="hung", **BELOW_RIGHT)
        self.arrange("plain")
        x, y = self.point("hungwin", other)
        lp = makelong(x, y)
        other._write("sleep %d" % HUNG_MS)   # its GUI thread stops pumping
        t0 = time.monotonic()
        msg, wp = self.wheel(-120)
        self.app.post("plain", msg, wp, lp)
        got = self.app.wait_for(lambda es: any(e.win == "plain" and e.msg == msg for e in es),
                                limit=HUNG_MS / 1000.0 + 5)
        took = time.monotonic() - t0
        self.assertTrue(got, "the posted notch never reached the application")
        self.assertLess(took, HUNG_MS / 2000.0, "the application was held %.1f s by a target that does "
                        "not answer" % took)
        self.ok_sequence(self.seen(), arrival("plain", msg, wp, lp, "frame") + [END],
                         self.gen_ctx("notch over a window that does not answer"))
        self.assertEqual("ok", other._read(HUNG_MS / 1000.0 + 5), "the busy probe woke")
        # Nothing follows the request that was given up on. Windows still
        # handles that one once the thread answers again; Wine 8 drops it.
        self.ok_sequence(self.seen(other), [Msg(WM_VSCROLL, SENT | WPARAM | LPARAM | OPTIONAL, SB_LINEDOWN, 0,
                                                win="hungwin"), END],
                         self.gen_ctx("at the target once it answers again"))
        self.posted("plain", "hungwin", True, True, self.gen_ctx("the next notch, target answering"),
                    target_probe=other)

    def test_word_window_alternation(self):
        """Notches over an "OpusWwd" window: the first goes to its parent, the
        second does nothing at all, the third to the parent again, in both
        directions alike (the flag is one per process: a fresh process)."""
        word = self.start_case_probe()
        word.window("wparent", cls="ProbeWordParent", title="word", **BELOW_LEFT)
        word.window("wwd", cls="OpusWwd", parent="wparent", x=10, y=5, w=280, h=60)
        if self.GEN == 400:
            # Real notches: the hook runs in the word process itself.
            x, y = self.point("wwd", word)
            lp = makelong(x, y)
            for i, (down, to_parent) in enumerate(((True, True), (True, False), (False, True), (False, False),
                                                   (True, True))):
                self.real_notch("wwd", down, word)
                wp = wheel_wparam(-120 if down else 120)
                code = SB_LINEDOWN if down else SB_LINEUP
                seq = delivery("wparent", code, self.lines, lp) if to_parent else []
                self.ok_sequence(self.seen(word), seq + arrival("wwd", WM_MOUSEWHEEL, wp, lp, "wparent") + [END],
                                 self.gen_ctx("notch %d over OpusWwd (%s)" % (i + 1, "down" if down else "up")))
        else:
            # The driver's message goes to the focus window of the app; the
            # flag is the app's.
            self.arrange("plain")
            for i, to_parent in enumerate((True, False, True, False)):
                x, y = self.point("wwd", word)
                lp = makelong(x, y)
                msg, wp = self.wheel(-120)
                self.post_notch("plain", msg, wp, lp)
                seq = delivery("wparent", SB_LINEDOWN, self.lines, lp) if to_parent else []
                self.ok_sequence(self.seen(word), seq + [END], self.gen_ctx("notch %d over OpusWwd" % (i + 1)))
                self.ok_sequence(self.seen(), arrival("plain", msg, wp, lp) + [END], self.gen_ctx("focus"))


class WheelRules95(WheelRulesNt40):
    """Generation 95: the wheel driver's registered message, posted to the
    focus window, and the lines per notch from the driver's window."""
    VERSION = "win95"
    GEN = 95
    WHEEL_LINES = "7"    # the system setting, which 95 must not read
    DRIVER_LINES = 3

    def test_driver_lines_per_notch(self):
        """The lines per notch are asked of the driver's window ("MouseZ",
        "Magellan MSWHEEL") with the registered "MSH_SCROLL_LINES_MSG" at
        every notch; without that window the count is 0 and only the closing
        mouse move arrives. The delta is the low word of wParam."""
        self.addCleanup(self.driver.answer, "driver", self.uLinesMsg, self.DRIVER_LINES)
        self.arrange("plain")
        x, y = self.point("view")
        lp = makelong(x, y)
        rows = [
            # driver's answer, wParam, notch down
            (3, 120, False),
            (3, 0xFFFFFF88, True),
            (3, 0x0078FF88, True),     # the high word is not looked at
            (3, 0xFF880078, False),
            (5, 0xFFFFFF88, True),
            (-1, 0xFFFFFF88, True),    # page mode
            (-1, 120, False),
            (0, 120, False),
            (1000000, 0xFFFFFF88, True),
        ]
        for answer, wp, down in rows:
            with self.subTest(answer=answer, wparam=hex(wp)):
                self.driver.answer("driver", self.uLinesMsg, answer)
                self.quiet()
                self.post_notch("plain", self.uWheelMsg, wp, lp)
                code, count = requests_for(PAGE if answer < 0 else answer, down, False)
                ctx = self.gen_ctx("driver answers %d, wParam 0x%x" % (answer, wp))
                self.ok_sequence(self.seen(), delivery("view", code, count, lp)
                                 + arrival("plain", self.uWheelMsg, wp, lp) + [END], ctx)
                self.ok_sequence(self.driver.take(msgs=(self.uLinesMsg,)), [Msg(self.uLinesMsg, SENT | WPARAM | LPARAM, 0, 0,
                                                          win="driver"), END], ctx + ": the driver was asked")
        # Shift doubles the driver's count too.
        self.driver.answer("driver", self.uLinesMsg, 3)
        held = self.hold(("shift",), "plain")
        try:
            self.post_notch("plain", self.uWheelMsg, 0xFFFFFF88, lp)
            log = self.seen()
        finally:
            self.release(held, "plain")
        self.ok_sequence(log, delivery("view", SB_LINEDOWN, 6, lp)
                         + arrival("plain", self.uWheelMsg, 0xFFFFFF88, lp) + [END],
                         self.gen_ctx("driver answers 3, Shift held"))
        # Without the driver's window: no request, only the mouse move.
        self.driver.destroy("driver")
        self.addCleanup(self.recreate_driver)
        self.quiet()
        for wp in (120, 0xFFFFFF88):
            self.post_notch("plain", self.uWheelMsg, wp, lp)
            self.ok_sequence(self.seen(), delivery("view", SB_LINEUP, 0, lp)
                             + arrival("plain", self.uWheelMsg, wp, lp) + [END],
                             self.gen_ctx("no driver window, wParam 0x%x" % wp))

    def recreate_driver(self):
        self.driver.window("driver", cls="MouseZ", title="Magellan MSWHEEL", flags=("hidden",))
        self.driver.answer("driver", self.uLinesMsg, self.DRIVER_LINES)



# --- fine wheels and the horizontal wheel -----------------------------------

SB_LINELEFT, SB_LINERIGHT, SB_PAGELEFT, SB_PAGERIGHT = 0, 1, 2, 3
PAUSE_S = 1.0   # a run of wheel messages ends after about a second without one

# One run of wheel messages, posted back to back to the window under the
# pointer; with 3 lines per notch each gives the requests shown (delta 120
# is one notch).
FINE_ROWS = [
    ("four of 30", 3, [(-30, 0), (-30, 1), (-30, 1), (-30, 1)]),
    ("four of 30, 1 line per notch", 1, [(-30, 0), (-30, 0), (-30, 0), (-30, 1)]),
    ("one of 40", 3, [(-40, 1)]),
    ("one of 240: two notches", 3, [(-240, 6)]),
    ("60 then 60 carries", 3, [(60, 1), (60, 2)]),
    ("60 then -120: the reversal drops the half", 3, [(60, 1), (-120, 3)]),
    ("page mode counts whole notches", PAGE, [(-60, 0), (-60, 1), (-240, 2)]),
]

# "WheelScrollChars" -> characters per notch (PAGE: one page request).
CHARS_ROWS = [
    ("2", "sz", "2", 2),
    ("missing", None, None, 3),
    ("0", "sz", "0", 0),
    ("-1", "sz", "-1", PAGE),
    ("abc", "sz", "abc", 0),
    ("1000000 (bounded)", "sz", "1000000", 1000000),
]


class WheelFineNt40(WheelGroup):
    """Deltas finer or coarser than a notch, both wheel forms; the horizontal
    wheel from real X buttons 6 and 7 (Wine sends WM_MOUSEHWHEEL -120 and
    +120), which generation 95 leaves alone."""
    VERSION = "nt40"
    GEN = 400
    WHEEL_LINES = "3"
    DRIVER_LINES = 3

    @classmethod
    def build(cls):
        super().build()
        app = cls.app
        cls.start_driver(cls.DRIVER_LINES)
        app.window("view", cls="ProbeView", parent="frame", x=10, y=10, w=300, h=200)
        app.window("view2", cls="ProbeView2", parent="frame", x=10, y=230, w=300, h=150)
        # A horizontal scroll bar 10 px below the bottom edge of one target
        # (at 170 on a bar of 165-181), nothing below the other.
        app.window("hbarT", cls="ProbeHBar", parent="frame", x=350, y=10, w=300, h=150)
        app.scrollbar("hbar", "frame", False, x=350, y=165, w=300, h=16)
        app.window("hplain", cls="ProbeHPlain", parent="frame", x=350, y=220, w=300, h=150)
        # A real multi-line Edit with lines wider than itself.
        app.control("edit", "Edit", parent="frame", x=10, y=400, w=300, h=150, items=200)
        # And one with a line wider than itself.
        app.control("hedit", "Edit", parent="frame", x=350, y=400, w=300, h=150)
        app.settext("hedit", "W" * 400)

    def ctx(self, text):
        return "%s (%s): %s" % (self.VERSION, self.GEN, text)

    def set_lines(self, lines):
        value = "-1" if lines == PAGE else str(lines)
        if self.GEN == 95:
            self.driver.answer("driver", self.uLinesMsg, int(value))
        else:
            self.set_wheel_lines(value)

    def restore_lines(self):
        self.set_lines(int(self.WHEEL_LINES) if self.GEN == 400 else self.DRIVER_LINES)

    def post_run(self, target, deltas):
        """Posts the messages of one run to the window under the pointer, all
        at once so that no pause falls inside the run, and waits until the
        last one was retrieved."""
        x, y = self.point(target)
        lp = makelong(x, y)
        wps = [self.wheel(d)[1] for d in deltas]
        msg = self.wheel(0)[0]
        for wp in wps:
            self.app.post(target, msg, wp, lp)
        self.app.wait_for(lambda es: len([e for e in es if e.win == target and e.msg == msg and not e.sent])
                          >= len(wps))
        return msg, wps, lp

    def expected_run(self, target, msg, wps, lp, steps, lines):
        """Each message's requests (none when it only adds to the remainder;
        the closing move alone with 0 lines), then the message itself."""
        seq = []
        for wp, (delta, count) in zip(wps, steps):
            if count:
                code, _ = requests_for(lines, delta < 0, False)
                seq += delivery(target, code, count, lp)
            elif lines == 0:
                seq += delivery(target, SB_LINEUP, 0, lp)
            seq += arrival(target, msg, wp, lp, "frame")
        return seq

    def test_fine_and_multi_notch_deltas(self):
        self.addCleanup(self.restore_lines)
        self.arrange("view")
        for label, lines, steps in FINE_ROWS:
            with self.subTest(run=label):
                self.set_lines(lines)
                time.sleep(PAUSE_S + 0.2)   # the previous run's remainder lapses
                self.quiet()
                deltas = [d for d, _ in steps]
                msg, wps, lp = self.post_run("view", deltas)
                self.ok_sequence(self.seen(), self.expected_run("view", msg, wps, lp, steps, lines) + [END],
                                 self.ctx("run %s, deltas %s" % (label, deltas)))

    def test_remainder_dropped_on_pause_and_window_change(self):
        self.arrange("view")
        for label, second in (("a pause", "view"), ("another window", "view2")):
            with self.subTest(between=label):
                time.sleep(PAUSE_S + 0.2)
                self.quiet()
                msg, wps, lp = self.post_run("view", [-60])
                self.ok_sequence(self.seen(), self.expected_run("view", msg, wps, lp, [(-60, 1)], 3) + [END],
                                 self.ctx("-60 before %s" % label))
                if second == "view":
                    time.sleep(PAUSE_S + 0.2)
                # Half a notch carried over would make this one 2 requests.
                msg, wps, lp = self.post_run(second, [-60])
                self.ok_sequence(self.seen(), self.expected_run(second, msg, wps, lp, [(-60, 1)], 3) + [END],
                                 self.ctx("-60 after %s" % label))

    def test_fine_deltas_over_a_real_edit(self):
        """Three messages of 40 scroll a real Edit by three lines: the hook's
        requests (on 400 the Edit also scrolls by itself on WM_MOUSEWHEEL,
        on 95 it knows nothing of the driver's message)."""
        self.switch_edit_on()
        self.arrange("edit")
        self.app.send("edit", WM_VSCROLL, SB_TOP, 0)
        time.sleep(PAUSE_S + 0.2)
        self.quiet()
        self.post_run("edit", [-40, -40, -40])
        log = [e for e in self.seen() if e.win == "edit" and e.msg == WM_VSCROLL and e.wparam == SB_LINEDOWN]
        self.assertEqual(3, len(log), self.ctx("line requests at the Edit for three deltas of 40"))
        top = self.app.topline("edit")
        if self.GEN == 95:
            self.assertEqual(3, top, self.ctx("the Edit's first visible line"))
        else:
            self.assertGreaterEqual(top, 3, self.ctx("the Edit's first visible line"))

    # --- the horizontal wheel --------------------------------------------
    def real_tilt(self, win, right):
        """xdotool click 7 (right) or 6 (left); the lParam of the tilt
        message that arrived."""
        self.x.click(7 if right else 6)
        got = self.app.wait_for(lambda es: any(e.win == win and e.msg == WM_MOUSEHWHEEL for e in es))
        self.require_input(got, "xdotool click %d over %s" % (7 if right else 6, win))
        return [e for e in self.app.log() if e.win == win and e.msg == WM_MOUSEHWHEEL][0].lparam

    def set_chars(self, kind, data):
        if kind is None:
            self.app.regdelvalue(DESKTOP_KEY, "WheelScrollChars")
        else:
            self.app.regset(DESKTOP_KEY, "WheelScrollChars", data, kind=kind)

    def tilted(self, target, right, chars, lp, bar=0, watched_class=None):
        wp = wheel_wparam(120 if right else -120)
        seq = []
        if self.GEN == 400:
            if chars == PAGE:
                code, count = (SB_PAGERIGHT if right else SB_PAGELEFT), 1
            else:
                code, count = (SB_LINERIGHT if right else SB_LINELEFT), min(chars, WHEEL_MAX_LINES)
            seq = delivery(target, code, count, lp, bar, msg=WM_HSCROLL)
        return self.notch(watched_class, seq, arrival(target, WM_MOUSEHWHEEL, wp, lp, "frame"))

    def test_horizontal_wheel_real_tilts(self):
        """Buttons 6 and 7 over a window with a scroll bar below it and over
        one without: WM_HSCROLL line requests naming the bar (or 0), each
        with SB_ENDSCROLL, then the closing move; "WheelScrollChars" says how
        many. Generation 95 has no horizontal wheel: nothing but the tilt
        message itself."""
        self.addCleanup(self.set_chars, None, None)
        self.app.send("hbar", WM_HSCROLL, SB_TOP, 0)
        for kind, data, chars in (("sz", "2", 2), (None, None, 3)):
            self.set_chars(kind, data)
            for target, bar in (("hbarT", self.app.hwnds["hbar"]), ("hplain", 0)):
                self.arrange(target)
                x, y = self.point(target)
                lp = makelong(x, y)
                l, t, _, _ = self.app.rect(target)
                # Wine 8 gives WM_MOUSEHWHEEL from X client coordinates
                # (Windows: screen coordinates, as WM_MOUSEWHEEL has); the
                # closing move echoes whatever came.
                lp_client = makelong(x - l, y - t)
                for right in (True, False):
                    with self.subTest(chars=data, target=target, right=right):
                        before = self.app.barpos("hbar")[2]
                        got_lp = self.real_tilt(target, right)
                        self.assertIn(got_lp, (lp, lp_client), "the tilt's lParam: screen or client point")
                        can_move = bar and before != (SCROLL_MAX if right else 0)
                        self.ok_sequence(self.seen(), self.tilted(target, right, chars, got_lp, bar,
                                                                  "ProbeHBar" if can_move else None) + [END],
                                         self.ctx("tilt %s over %s, WheelScrollChars %s" % (
                                             "right" if right else "left", target, data)))
                        if bar:
                            moved_by = (chars if right else -chars) if self.GEN == 400 else 0
                            self.assertEqual(clamp(before + moved_by), self.app.barpos("hbar")[2],
                                             self.ctx("the bar below moved"))

    def test_horizontal_wheel_settings_and_rules(self):
        """Posted WM_MOUSEHWHEEL: "WheelScrollChars" read and bounded as
        "WheelScrollLines" is; the class switch and the focus-class
        exclusions hold; a fine delta carries."""
        self.addCleanup(self.set_chars, None, None)
        self.addCleanup(self.clear_class_switches)
        self.arrange("hplain")
        x, y = self.point("hplain")
        lp = makelong(x, y)

        def post(right, delta=120):
            wp = wheel_wparam(delta if right else -delta)
            self.app.post("hplain", WM_MOUSEHWHEEL, wp, lp)
            self.app.wait_for(lambda es: any(e.win == "hplain" and e.msg == WM_MOUSEHWHEEL and not e.sent
                                             for e in es))
            return self.seen()

        for label, kind, data, chars in CHARS_ROWS:
            with self.subTest(chars=label):
                self.set_chars(kind, data)
                self.quiet()
                self.ok_sequence(post(True), self.tilted("hplain", True, chars, lp) + [END],
                                 self.ctx("WheelScrollChars %s, tilt right" % label))
        self.set_chars("sz", "3")
        with self.subTest(rule="delta 40 gives one of three"):
            time.sleep(PAUSE_S + 0.2)
            self.quiet()
            seq = (delivery("hplain", SB_LINELEFT, 1, lp, msg=WM_HSCROLL) if self.GEN == 400 else []) + \
                arrival("hplain", WM_MOUSEHWHEEL, wheel_wparam(-40), lp, "frame")
            self.ok_sequence(post(False, 40), seq + [END], self.ctx("delta -40"))
        with self.subTest(rule="class switch off"):
            self.set_class_switch(SCROLL_KEY, "ProbeHPlain", "FALSE")
            self.quiet()
            self.ok_sequence(post(True), arrival("hplain", WM_MOUSEHWHEEL, wheel_wparam(120), lp, "frame") + [END],
                             self.ctx("Class\\Scroll\\ProbeHPlain = FALSE"))

    def test_horizontal_wheel_over_a_real_edit(self):
        """A real Edit with a line wider than itself moves right on a tilt
        right and back on a tilt left."""
        self.switch_edit_on()
        self.arrange("hedit")
        self.point("hedit")
        start = self.app.barpos("hedit")[1]
        self.real_tilt("hedit", True)
        self.seen()
        right = self.app.barpos("hedit")[1]
        self.real_tilt("hedit", False)
        self.seen()
        left = self.app.barpos("hedit")[1]
        if self.GEN == 400:
            self.assertGreater(right, start, self.ctx("the Edit moved right: %d -> %d" % (start, right)))
            self.assertLess(left, right, self.ctx("and back left: %d -> %d" % (right, left)))
        else:
            self.assertEqual((start, start), (right, left), self.ctx("95: the Edit did not move"))


class WheelFine95(WheelFineNt40):
    """The driver's registered message follows the same rule; the tilt does
    nothing here."""
    VERSION = "win95"
    GEN = 95
    WHEEL_LINES = "7"
