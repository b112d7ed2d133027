"""Windows of the other bitness, served by the controller itself through
its low-level mouse hook where no companion is found (the build's folders
have none: the fallback), in a 64-bit prefix where probes of both bitnesses
run: for the 32-bit flavor a 64-bit probe (its library cannot load there),
for the 64-bit flavor a 32-bit one. Skipped where the machine runs no 32-bit
code. "pother" is the probe of the other bitness, self.probe the flavor's own.

    Win64Prefix          the two probes, and real input reaching the 64-bit one
    LowLevelHook*        the hook is installed after the library's thread
                         hooks, on 64-bit Windows only; system-wide hooks on
                         32-bit Windows (Wine's own trace of SetWindowsHookEx)
    Win64Wheel           a notch, horizontal notches, a delta-30 series, the
                         class switch; the own-bitness window beside it as today
    Win64Middle          Shift + wheel click launches; the double click
    Win64Pan             the pan's pace, its release, its class switch
    Win64LaunchWait      a notch is served while a launch waits
    Win64RealControls    an Edit of the other bitness and Wine's notepad of it
    Win64Hung            a hung window of the other bitness holds nothing up
    Win64HookRemoved     the low-level hook taken away without a word comes
                         back once the pointer moves unseen by it
    AdjustWin64          the adjustment dialog's own cases over such windows
    PostedEvents...      without the hook, posted events change nothing
"""

import os
import re
import subprocess
import time

import pan_support
import test_adjust_dialog as adjust_dialog
from harness import (BIN, END, FLAVOR, LPARAM, OTHER_BITS, POSTED, SB_ENDSCROLL, SB_LINEDOWN, SB_LINEUP, SENT, WPARAM, E2ECase, Msg,
                     WM_CLOSE, WM_HSCROLL, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MBUTTONDOWN,
                     WM_MBUTTONUP, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_VSCROLL, makelong, wait_until)
from winenv import WINE64_LOADER

WM_MOUSEHWHEEL = 0x020E
UM_LOWLEVELMOUSE = 1120
LEFT_MSGS = (WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK)
MK_MBUTTON = 0x0010
# The pan's pace is 20 steps a second; a loaded machine may fall behind it,
# never ahead.
MIN_RATE, MAX_RATE = 8.0, 22.0
# Nothing more once this long has passed since the release.
RELEASE_LIMIT = 0.1
# A launched program that sleeps this long before its window; a notch
# meanwhile must arrive well within Wine's low-level hook time-out (2 s).
HANG_MS = 3000
WHEEL_LIMIT = 1.0
# How long the other-bitness probe stops taking messages, and how soon the
# controller must answer meanwhile.
HUNG_MS = 4000
ANSWER_LIMIT = 0.5

UM_GETHOOK = 1034


class Win64Prefix(E2ECase):
    ARCH = "win64"
    NEEDS_BOTH = True

    def test_probes_of_both_bitnesses(self):
        p64 = self.start_probe(bits=64)
        p32 = self.start_probe(bits=32)
        self.assertEqual(64, p64.osinfo()["bits"])
        self.assertEqual(32, p32.osinfo()["bits"])
        p64.window("wother", cls="Probe64", x=100, y=100, w=300, h=200)
        x, y = p64.center("wother")
        self.x.mousemove(x, y)
        self.require_input(p64.wait_for(lambda log: any(e.msg == WM_MOUSEMOVE for e in log)),
                           "pointer move over the other-bitness probe")
        p64.settle()
        p64.clear()
        self.x.wheel_down()
        got = p64.wait_for(lambda log: any(e.msg == WM_MOUSEWHEEL for e in log))
        self.require_input(got, "wheel notch over the other-bitness probe")
        self.ok_sequence(p64.take(msgs=(WM_MOUSEWHEEL,)), [
            Msg(WM_MOUSEWHEEL, POSTED | WPARAM | LPARAM, 0xFF880000, (y << 16) | x, wp_mask=0xFFFF0000),
            END,
        ], "real wheel input over a 64-bit window")


class ControllerHooks:
    """The hooks the real controller installs, read from Wine's own trace of
    SetWindowsHookEx (WINEDEBUG=+hook), in order. (Wine 8 traces no
    UnhookWindowsHookEx; the order of removal is a unit test's.)"""

    def run_controller(self):
        trace = os.path.join(self.env.root, "hooktrace-%d.txt" % os.getpid())
        self.addCleanup(lambda: os.path.exists(trace) and os.remove(trace))
        probe = self.start_probe()
        # A window of its own: a thread the controller finds and hooks.
        probe.window("w", cls="ProbeTraced", x=10, y=10, w=60, h=40)
        with open(trace, "wb") as err:
            ctl = self.start_program(os.path.join(BIN, "Rolvik.exe"), env=dict(self.env.env, WINEDEBUG="+hook"),
                                     stderr=err)
        hwnd = wait_until(lambda: probe.find(title="Rolvik"), 20.0, step=0.1)
        self.assertTrue(hwnd, "the controller window did not appear")
        # Answering means its start-up, hooks included, is over.
        probe.send(hwnd, UM_GETHOOK, 0)
        probe.post(hwnd, WM_CLOSE)
        try:
            self.assertEqual(0, ctl.wait(20), "the controller's exit code")
        except subprocess.TimeoutExpired:
            self.fail("the controller did not end after WM_CLOSE")
        with open(trace, "rb") as f:
            text = f.read().decode("latin-1")
        return [(kind, int(tid, 16)) for kind, tid in
                re.findall(r"^[0-9a-f]+:trace:hook:NtUserSetWindowsHookEx (WH_\w+) \S+ (\S+) -> 0x[0-9a-f]+",
                           text, re.M)]


class LowLevelHookWin64(ControllerHooks, E2ECase):
    ARCH = "win64"

    def test_installed_after_the_others(self):
        # No companion beside the build's controller: the fallback. The
        # library's hooks go into each thread of the flavor's bitness (the
        # probe's, the controller's own), a pair per thread; the low-level
        # hook, system-wide, last.
        hooks = self.run_controller()
        self.assertEqual(("WH_MOUSE_LL", 0), hooks[-1] if hooks else None, "the last hook: %s" % hooks)
        lib = hooks[:-1]
        self.assertEqual([], [h for h in lib if h[1] == 0 or h[0] not in ("WH_GETMESSAGE", "WH_CALLWNDPROC")],
                         "hooks of the library not for one thread")
        self.assertGreaterEqual(len(lib), 4, "two threads' hooks: %s" % hooks)
        self.assertEqual(sorted(set(t for _, t in lib)), sorted(t for k, t in lib if k == "WH_GETMESSAGE"),
                         "one message hook a thread: %s" % hooks)
        self.assertEqual(sorted(set(t for _, t in lib)), sorted(t for k, t in lib if k == "WH_CALLWNDPROC"),
                         "one call-window-procedure hook a thread: %s" % hooks)


class LowLevelHookWin32(ControllerHooks, E2ECase):
    # The 64-bit flavor runs on 64-bit Windows only.
    ONLY_FLAVOR = 32

    def test_none_in_a_32bit_prefix(self):
        for version, expected in (("nt40", ["WH_GETMESSAGE", "WH_CALLWNDPROC"]),
                                  ("win95", ["WH_GETMESSAGE"])):
            with self.subTest(version):
                self.set_version(version)
                self.assertEqual([(kind, 0) for kind in expected], self.run_controller(),
                                 "hooks installed on %s, system-wide" % version)
                self.end_programs()


# --- the controller serving a 64-bit probe ------------------------------

WOTHER = dict(x=180, y=120, w=380, h=300)    # the other-bitness probe's window
WOWN = dict(x=600, y=120, w=380, h=300)      # the own-bitness probe's, beside it
LINES = 3                                 # Wine's default "WheelScrollLines"


def requests(msg, code, count, lp, win):
    """count request and SB_ENDSCROLL pairs to win, then the closing move
    (wParam 0, lParam lp): one delivery."""
    seq = []
    for _ in range(count):
        seq.append(Msg(msg, SENT | WPARAM | LPARAM, code, 0, win=win))
        seq.append(Msg(msg, SENT | WPARAM | LPARAM, SB_ENDSCROLL, 0, win=win))
    seq.append(Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, 0, lp, win=win))
    return seq


class Win64Case(pan_support.PanCase):
    """The real controller in a 64-bit prefix; a probe window of the other
    bitness "wother" and one of the flavor's own "wown" (self.probe, started
    before the controller, as an application with the hook library would
    be)."""

    ARCH = "win64"
    NEEDS_BOTH = True

    def setUp(self):
        super().setUp()
        self.pother = self.start_probe(bits=OTHER_BITS)
        self.pother.window("wother", cls="ProbeOtherMain", title="probe other", **WOTHER)
        self.probe.window("wown", cls="ProbeOwnMain", title="probe own", **WOWN)

    def pointer_over(self, probe, win):
        """The pointer at the window's centre, its moves retrieved and the
        log cleared; returns the point."""
        x, y = probe.center(win)
        if probe.cursor_pos() == (x, y):
            self.x.mousemove(x + 3, y + 3)
        self.x.mousemove(x, y)
        self.require_input(probe.wait_for(lambda log: any(e.msg == WM_MOUSEMOVE for e in log)),
                           "pointer move over %s" % win)
        probe.settle()
        probe.clear()
        return x, y

    def shift_click(self):
        """A real middle click with Shift held, over the other-bitness probe; SKIP
        when it never arrives."""
        self.x.keydown("shift")
        try:
            self.x.click(2)
        finally:
            self.x.keyup("shift")
        self.require_input(self.pother.wait_for(lambda log: any(e.msg == WM_MBUTTONUP for e in log)),
                           "Shift + middle click over the other-bitness probe")

    def after_input(self, probe, wheel_msgs, count=1):
        """The log once count wheel messages have arrived and all is quiet;
        SKIP when they never arrive."""
        got = probe.wait_for(lambda log: len([e for e in log if e.msg in wheel_msgs and not e.sent]) >= count)
        self.require_input(got, "%d wheel message(s)" % count)
        probe.settle(quiet=pan_support.QUIET)
        return probe.log(clear=True)


class OtherScrollSwitch:
    """A class switched off is not scrolled over the other-bitness probe,
    whoever serves it."""

    def test_scroll_switch_of_the_class(self):
        self.set_value(pan_support.SCROLL_KEY + "ProbeOtherMain", "FALSE")
        self.pointer_over(self.pother, "wother")
        self.x.wheel_down()
        log = self.after_input(self.pother, (WM_MOUSEWHEEL,))
        self.assertEqual([], [e for e in log if e.msg in (WM_VSCROLL, WM_HSCROLL)],
                         "a class switched off was scrolled")


class Win64Wheel(OtherScrollSwitch, Win64Case):

    def test_notch_over_other_bitness_window_scrolls_once(self):
        x, y = self.pointer_over(self.pother, "wother")
        self.x.wheel_down()
        log = self.after_input(self.pother, (WM_MOUSEWHEEL,))
        # The controller sends after the hook callback has returned: the
        # application may have retrieved the notch before or after.
        self.ok_sequence([e for e in log if e.sent and e.msg in (WM_VSCROLL, WM_HSCROLL, WM_MOUSEMOVE)],
                         requests(WM_VSCROLL, SB_LINEDOWN, LINES, makelong(x, y), "wother") + [END],
                         "one notch down over the other-bitness probe")
        self.assertEqual(1, len([e for e in log if e.msg == WM_MOUSEWHEEL]), "the notch itself, once")
        self.assertTrue(self.quiet(), "more came after the notch")

    def test_own_bitness_window_beside_it_is_served_by_the_library(self):
        # Exactly what a 32-bit application gets on 32-bit Windows: the
        # requests while the notch is retrieved, then the notch.
        x, y = self.pointer_over(self.probe, "wown")
        self.pother.clear()
        self.x.wheel_up()
        log = self.after_input(self.probe, (WM_MOUSEWHEEL,))
        self.ok_sequence([e for e in log if e.msg in (WM_VSCROLL, WM_HSCROLL, WM_MOUSEMOVE, WM_MOUSEWHEEL)],
                         requests(WM_VSCROLL, SB_LINEUP, LINES, makelong(x, y), "wown") + [
                             Msg(WM_MOUSEWHEEL, POSTED | WPARAM | LPARAM, 0x00780000, makelong(x, y),
                                 wp_mask=0xFFFF0000, win="wown"),
                             END],
                         "one notch up over the own-bitness probe")
        self.assertEqual([], self.pother.take(msgs=(WM_VSCROLL, WM_HSCROLL, WM_MOUSEWHEEL)),
                         "the other-bitness probe got something")

    def test_horizontal_notches(self):
        x, y = self.pointer_over(self.pother, "wother")
        for button, code, what in ((7, SB_LINEDOWN, "right"), (6, SB_LINEUP, "left")):
            with self.subTest(what):
                self.x.click(button)
                log = self.after_input(self.pother, (WM_MOUSEHWHEEL,))
                self.ok_sequence([e for e in log if e.sent and e.msg in (WM_VSCROLL, WM_HSCROLL, WM_MOUSEMOVE)],
                                 requests(WM_HSCROLL, code, LINES, makelong(x, y), "wother") + [END],
                                 "horizontal notch %s over the other-bitness probe" % what)

    def test_delta_30_series_carries_its_remainder(self):
        # Four messages of a quarter notch each: 3 lines x 30/120 per
        # message, 0.75 at a time; a request goes out each time the run
        # completes a whole line.
        x, y = self.pointer_over(self.pother, "wother")
        for _ in range(4):
            self.pother.wheel_input(-30)
        log = self.after_input(self.pother, (WM_MOUSEWHEEL,), count=4)
        lp = makelong(x, y)
        self.ok_sequence([e for e in log if e.sent and e.msg in (WM_VSCROLL, WM_HSCROLL, WM_MOUSEMOVE)],
                         requests(WM_VSCROLL, SB_LINEDOWN, 1, lp, "wother") * 3 + [END],
                         "four wheel messages of delta -30 over the other-bitness probe")


class Win64Middle(Win64Case):

    def test_shift_click_launches_the_shift_program_once(self):
        cmd = self.launch_command("/shift64")
        self.set_value(pan_support.EXE_KEYS[1], cmd)
        self.set_value(pan_support.EXE_KEYS[2], self.launch_command("/ctrl64"))
        self.pointer_over(self.pother, "wother")
        self.shift_click()
        started = wait_until(lambda: self.launches(), 10.0)
        time.sleep(pan_support.QUIET)
        self.assertEqual([cmd.encode("latin-1")], self.launches(), "programs started by one Shift click")

    def test_double_click_when_the_setting_is_true(self):
        self.pother.window("dbl", cls="ProbeOtherDbl", title="probe other dbl", x=180, y=450, w=380, h=200,
                        flags=("dblclks",))
        for value, doubled in (("TRUE", True), ("true", False)):
            with self.subTest(value):
                self.set_value(pan_support.DOUBLECLICK_KEY, value)
                x, y = self.pointer_over(self.pother, "dbl")
                # Held as a hand holds a click, not released at once: here
                # the clicks are made on the controller's serving thread,
                # and a release that falls between its two presses leaves
                # them two single clicks, as Wine pairs presses only with
                # the same buttons held (seen: down, up, down, up, 11 of 25
                # zero-length clicks).
                self.x.mousedown(2)
                try:
                    self.require_input(self.pother.wait_for(lambda log: any(e.msg == WM_MBUTTONDOWN for e in log)),
                                       "middle button press over the other-bitness probe")
                    self.pother.wait_for(lambda log: len([e for e in log if e.msg == WM_LBUTTONUP]) >= 2,
                                         3.0 if doubled else pan_support.QUIET)
                finally:
                    self.x.mouseup(2)
                got = self.pother.wait_for(lambda log: any(e.msg == WM_MBUTTONUP for e in log))
                self.require_input(got, "middle click over the other-bitness probe")
                self.pother.settle(quiet=pan_support.QUIET)
                clicks = [e for e in self.pother.take(wins=["dbl"]) if e.msg in LEFT_MSGS]
                self.assertEqual([WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP] if doubled else [],
                                 [e.msg for e in clicks], "left clicks after a middle click, DoubleClick %r" % value)
                # At the pointer: no movement of its own.
                left, top, _, _ = self.pother.client_rect("dbl")
                self.assertEqual(set([makelong(x - left, y - top)] if doubled else []),
                                 set(e.lparam for e in clicks), "where the clicks came")


class Win64Pan(Win64Case):
    """A pan over the other-bitness probe: the controller steps it at the pan's
    cadence and ends it at the release."""

    def begin_pan_other(self, win):
        """Middle button down 20 px left of the window's centre, then the
        first move with it held, to the centre; returns the anchor."""
        ax, ay = self.pother.center(win)
        self.pointer_over(self.pother, win)
        self.x.mousemove(ax - 20, ay)
        self.require_input(self.pother.wait_for(lambda log: any(e.msg == WM_MOUSEMOVE for e in log)), "pointer move")
        self.x.mousedown(2)
        self.require_input(self.pother.wait_for(lambda log: any(e.msg == WM_MBUTTONDOWN for e in log)),
                           "middle button press")
        self.x.mousemove(ax, ay)
        self.require_input(self.pother.wait_for(
            lambda log: any(e.msg == WM_MOUSEMOVE and not e.sent and e.wparam & MK_MBUTTON for e in log)),
            "pointer move with the middle button held")
        self.pother.settle(quiet=pan_support.QUIET)
        self.pother.clear()
        return ax, ay

    def sent_steps(self, log, win):
        """The controller's requests cut into steps: a step that moves
        vertically ends with the closing move of its vertical requests."""
        steps, cur = [], []
        for e in log:
            if not e.sent or e.win != win or e.msg not in (WM_HSCROLL, WM_VSCROLL, WM_MOUSEMOVE):
                continue
            cur.append(e)
            if e.msg == WM_MOUSEMOVE and len(cur) > 1 and cur[-2].msg == WM_VSCROLL:
                steps.append(cur)
                cur = []
        return steps, cur

    def test_steps_at_the_cadence_and_stops_at_the_release(self):
        ax, ay = self.begin_pan_other("wother")
        self.assertEqual([], [e for e in self.pother.log() if e.msg in (WM_HSCROLL, WM_VSCROLL)],
                         "the first move with the button held only starts the pan")
        x, y = ax + 60, ay + 20      # far right, a little down: 3 right, 1 down a step
        self.x.mousemove(x, y)
        t_moved = time.monotonic()
        time.sleep(1.0)
        self.x.mouseup(2)
        t_up = time.monotonic()
        time.sleep(RELEASE_LIMIT)
        at_limit = len(self.pother.log())
        time.sleep(pan_support.QUIET)
        log = self.pother.log(clear=True)
        self.assertEqual(at_limit, len(log), "messages came more than %d ms after the release: %s"
                         % (RELEASE_LIMIT * 1000, log[at_limit:]))
        self.require_input(any(e.msg == WM_MBUTTONUP for e in log), "middle button release")
        steps, rest = self.sent_steps(log, "wother")
        lp = self.client_lp_other("wother", x, y)
        if rest:
            steps.append(rest)
        # The controller's pan does not catch up (the window's process reads
        # the release only between requests); the release may cut the last
        # step short, between its requests.
        periods = 0
        for i, s in enumerate(steps):
            h = sum(1 for e in s if e.msg == WM_HSCROLL and e.wparam == SB_LINEDOWN)
            v = sum(1 for e in s if e.msg == WM_VSCROLL and e.wparam == SB_LINEDOWN)
            n = (h + 2) // 3
            self.assertEqual(1, n, "pan step %d of %d: %s" % (i + 1, len(steps), s))
            if i == len(steps) - 1 and (h, v) != (3 * n, n):
                self.assertTrue(v == 0 or h == 3 * n, "the last step, cut short: %s" % s)
                self.assertEqual([], [e for e in s if e.msg in (WM_HSCROLL, WM_VSCROLL)
                                      and e.wparam not in (SB_LINEDOWN, 8)], "the last step: %s" % s)
                continue
            periods += n
            self.ok_sequence(s, requests(WM_HSCROLL, SB_LINEDOWN, 3 * n, lp, "wother")
                             + requests(WM_VSCROLL, SB_LINEDOWN, n, lp, "wother") + [END],
                             "pan step %d of %d, 60 px right and 20 down" % (i + 1, len(steps)))
        rate = periods / (t_up - t_moved)
        self.assertTrue(MIN_RATE <= rate <= MAX_RATE, "%d steps of %d periods in %.2f s: %.1f a second"
                        % (len(steps), periods, t_up - t_moved, rate))

    def test_pan_switch_of_the_class(self):
        self.set_value(pan_support.PAN_KEY + "ProbeOtherMain", "FALSE")
        ax, ay = self.begin_pan_other("wother")
        self.x.mousemove(ax + 60, ay)
        time.sleep(0.5)
        self.x.mouseup(2)
        self.pother.settle(quiet=pan_support.QUIET)
        self.assertEqual([], [e for e in self.pother.log() if e.msg in (WM_HSCROLL, WM_VSCROLL)],
                         "a class with panning off was panned")

    def client_lp_other(self, win, x, y):
        left, top, _, _ = self.pother.client_rect(win)
        return makelong(x - left, y - top)


# --- the class adjustment dialog over 64-bit windows --------------------
# The dialog's own cases, with their probe windows in a 64-bit process: the
# controller captures the class itself and its switches apply to it.

class Adjust64:
    ARCH = "win64"
    NEEDS_BOTH = True

    def start_probe(self, **kw):
        kw.setdefault("bits", OTHER_BITS)
        return super().start_probe(**kw)


class AdjustWin64(Adjust64, adjust_dialog.AdjustCase):
    test_notch_shows_the_class_and_its_switches = \
        adjust_dialog.AdjustCapture.test_notch_shows_the_class_and_its_switches
    test_switched_off_class_is_not_scrolled_by_the_next_notch = \
        adjust_dialog.AdjustApply.test_switched_off_class_is_not_scrolled_by_the_next_notch


LOWLEVEL_TRACE_RE = r"^[0-9a-f]+:trace:hook:NtUserSetWindowsHookEx WH_MOUSE_LL \S+ \S+ -> (0x[0-9a-f]+)"


class Win64HookRemoved(Win64Case):
    """Windows 7 and later remove a low-level hook that answered late and do
    not tell its owner. Here the probe removes it from outside, which leaves
    the controller just as uninformed (Wine lets another process do that);
    the handles are read from Wine's trace (WINEDEBUG=+hook)."""

    def start_controller(self, **popen):
        self.trace = os.path.join(self.env.root, "hooktrace-ll-%d.txt" % os.getpid())
        self.addCleanup(lambda: os.path.exists(self.trace) and os.remove(self.trace))
        err = open(self.trace, "wb")
        self.addCleanup(err.close)
        return super().start_controller(env={"WINEDEBUG": "+hook"}, stderr=err)

    def lowlevel_hooks(self):
        with open(self.trace, "rb") as f:
            return [int(h, 16) for h in re.findall(LOWLEVEL_TRACE_RE, f.read().decode("latin-1"), re.M)]

    def notch(self):
        self.x.wheel_down()
        log = self.after_input(self.pother, (WM_MOUSEWHEEL,))
        return [e for e in log if e.sent and e.msg in (WM_VSCROLL, WM_HSCROLL, WM_MOUSEMOVE)]

    def test_removed_hook_comes_back(self):
        hooks = self.lowlevel_hooks()
        self.assertEqual(1, len(hooks), "low-level hooks installed: %s" % hooks)
        x, y = self.pointer_over(self.pother, "wother")
        self.ok_sequence(self.notch(), requests(WM_VSCROLL, SB_LINEDOWN, LINES, makelong(x, y), "wother") + [END],
                         "a notch before the hook was taken away")
        self.probe.unhook(hooks[0])
        # At once, before any pointer input unseen by the hook: nobody serves.
        self.assertEqual([], self.notch(), "a notch served with the hook taken away")
        # The pointer moves over the window until the hook is back.
        deadline = time.monotonic() + 10.0
        i = 0
        while len(self.lowlevel_hooks()) < 2 and time.monotonic() < deadline:
            self.x.mousemove(x + 4 * (i % 2), y)
            i += 1
            time.sleep(0.2)
        self.assertEqual(2, len(self.lowlevel_hooks()), "low-level hooks installed: %s" % self.lowlevel_hooks())
        x, y = self.pointer_over(self.pother, "wother")
        self.ok_sequence(self.notch(), requests(WM_VSCROLL, SB_LINEDOWN, LINES, makelong(x, y), "wother") + [END],
                         "a notch once the hook is back")
        # Moves it sees put it in no more.
        for i in range(10):
            self.x.mousemove(x + 4 * (i % 2), y)
            time.sleep(0.2)
        self.assertEqual(2, len(self.lowlevel_hooks()), "low-level hooks installed: %s" % self.lowlevel_hooks())

    def test_removed_hook_comes_back_with_the_wheel_alone(self):
        # A user of the wheel alone moves no pointer: notches are input the
        # hook never saw, and enough to tell.
        hooks = self.lowlevel_hooks()
        self.assertEqual(1, len(hooks), "low-level hooks installed: %s" % hooks)
        x, y = self.pointer_over(self.pother, "wother")
        self.probe.unhook(hooks[0])
        deadline = time.monotonic() + 10.0
        while len(self.lowlevel_hooks()) < 2 and time.monotonic() < deadline:
            self.notch()
            time.sleep(0.3)
        self.assertEqual(2, len(self.lowlevel_hooks()), "low-level hooks installed: %s" % self.lowlevel_hooks())
        self.ok_sequence(self.notch(), requests(WM_VSCROLL, SB_LINEDOWN, LINES, makelong(x, y), "wother") + [END],
                         "a notch once the hook is back")


class Win64LaunchWait(Win64Case):

    def test_hook_is_served_while_a_launch_waits(self):
        # The started program sleeps before its first window, so the
        # controller's window waits for it; meanwhile a notch over the
        # other-bitness probe must still pass the low-level hook (Wine would
        # otherwise hold it for the hook's time-out, 2 s) and is served at
        # once: the hook and its serving have threads of their own.
        exe = "Z:" + os.path.join(BIN, "launchee.exe").replace("/", "\\")
        self.set_value(pan_support.EXE_KEYS[1], '"%s" /hang=%d /stay=8000' % (exe, HANG_MS))
        x, y = self.pointer_over(self.pother, "wother")
        self.shift_click()
        self.assertTrue(wait_until(lambda: self.launches(), 5.0), "nothing was started")
        t_launch = time.monotonic()
        self.pother.clear()
        t0 = time.monotonic()
        self.x.wheel_down()
        got = self.pother.wait_for(lambda log: any(e.msg == WM_MOUSEWHEEL for e in log), 5.0)
        took = time.monotonic() - t0
        self.require_input(got, "wheel notch over the other-bitness probe")
        self.assertLess(took, WHEEL_LIMIT, "the notch took %.2f s to arrive during the launch" % took)
        done = self.pother.wait_for(lambda log: any(e.msg == WM_MOUSEMOVE and e.sent for e in log), HANG_MS / 1000.0)
        served = time.monotonic() - t_launch
        self.assertTrue(done, "the notch was not served during the launch's wait")
        self.assertLess(served, HANG_MS / 1000.0, "served %.2f s after the launch, once its wait was over" % served)
        self.pother.settle(quiet=pan_support.QUIET)
        self.ok_sequence([e for e in self.pother.log() if e.sent and e.msg in (WM_VSCROLL, WM_MOUSEMOVE)],
                         requests(WM_VSCROLL, SB_LINEDOWN, LINES, makelong(x, y), "wother") + [END],
                         "the notch made during the launch")


class Win64RealControls(Win64Case):
    """Real controls of processes of the other bitness, which repaint and
    scroll slowly: an Edit of the other-bitness probe, and Wine's own notepad
    of that bitness. A notch moves them as much as the own-bitness Edit
    beside them, served by the library."""

    EDIT_OWN = dict(x=WOWN["x"], y=WOWN["y"] + 320, w=380, h=200)

    def notch_moves(self, probe, win, notches=1):
        """Lines the control's first visible line moved after notches real
        notches over it, once all is quiet."""
        x, y = probe.center(win) if isinstance(win, str) else self.center_of(win)
        self.x.mousemove(x + 1, y + 1)
        self.x.mousemove(x, y)
        before = probe.topline(win)
        self.x.wheel_down(notches)
        self.assertTrue(wait_until(lambda: probe.topline(win) != before, 5.0), "the notch moved nothing")
        last = None
        while last != probe.topline(win):
            last = probe.topline(win)
            time.sleep(pan_support.QUIET)
        return last - before

    def center_of(self, hwnd):
        left, top, right, bottom = self.probe.rect(hwnd)
        return (left + right) // 2, (top + bottom) // 2

    def own_edit_lines(self):
        self.probe.control("editown", "Edit", items=2000, **self.EDIT_OWN)
        moved = self.notch_moves(self.probe, "editown")
        self.assertGreaterEqual(moved, LINES, "the own-bitness Edit beside it")
        return moved

    def test_notch_and_pan_over_an_other_bitness_edit(self):
        self.pother.control("edit", "Edit", x=WOTHER["x"], y=WOTHER["y"] + 320, w=380, h=200, items=2000)
        self.assertEqual(OTHER_BITS, self.probe.info(self.pother.hwnd("edit"))["bits"], "the Edit's process")
        self.assertEqual(self.own_edit_lines(), self.notch_moves(self.pother, "edit"),
                         "lines of one notch over the other-bitness Edit and over the own one")

        # A pan far down: three lines a step, until the release.
        x, y = self.pother.center("edit")
        self.x.mousemove(x - 20, y)
        self.x.mousedown(2)
        self.require_input(self.pother.wait_for(lambda log: any(e.msg == WM_MBUTTONDOWN for e in log)),
                           "middle button press")
        self.x.mousemove(x, y)
        time.sleep(0.3)
        start = self.pother.topline("edit")
        self.pother.clear()
        self.x.mousemove(x, y + 60)
        time.sleep(1.0)
        self.x.mouseup(2)
        # What the Edit got after its button-up is in its own log, whenever
        # a loaded machine let its process read the release; how soon the
        # pan stops is timed on the probe's quick window. The Edit reads the
        # release between a line request and its end-scroll, which still
        # comes to close the pair.
        self.pother.settle(quiet=pan_support.QUIET, limit=5.0)
        log = self.pother.log(clear=True)
        ups = [i for i, e in enumerate(log) if e.msg == WM_MBUTTONUP]
        self.require_input(ups, "middle button release")
        after = [e for e in log[ups[0]:] if e.msg == WM_VSCROLL]
        self.assertEqual([], [e for e in after if e.wparam != SB_ENDSCROLL], "requests after the Edit's button-up")
        self.assertLessEqual(len(after), 1, "more than one end-scroll after the button-up: %s" % after)
        if after:
            before = [e for e in log[:ups[0]] if e.msg == WM_VSCROLL]
            self.assertEqual(SB_LINEDOWN, before[-1].wparam if before else None,
                             "an end-scroll after the button-up closes no line request")
        moved = self.pother.topline("edit") - start
        self.assertGreaterEqual(moved, 3 * 5, "a second of panning moved %d lines" % moved)

    def test_notches_over_notepad(self):
        text = os.path.join(self.env.prefix, "drive_c", "lines64.txt")
        with open(text, "w") as f:
            f.write("\r\n".join("line %d" % i for i in range(500)))
        self.addCleanup(os.remove, text)
        per_notch = self.own_edit_lines()
        # The loader picks notepad's bitness: the default one finds the
        # 32-bit notepad, the 64-bit one the 64-bit notepad.
        self.start_program("notepad.exe", ["C:\\lines64.txt"],
                           env=dict(self.env.env, ROLVIK_WINE_LOADER=WINE64_LOADER if OTHER_BITS == 64 else "wine",
                                    WINELOADER=WINE64_LOADER if OTHER_BITS == 64 else "wine"))
        top = wait_until(lambda: self.probe.find(cls="Notepad"), 20.0, step=0.2)
        self.assertTrue(top, "notepad did not open")
        edit = 0
        for _ in range(50):
            word, cls = self.probe.window_at(*self.center_of(top))
            if cls == b"Edit":
                edit = int(word, 16)
                break
            time.sleep(0.2)
        self.assertTrue(edit, "no Edit under notepad's centre")
        self.assertEqual(OTHER_BITS, self.probe.info(edit)["bits"], "notepad's process")
        self.assertEqual(2 * per_notch, self.notch_moves(self.probe, edit, notches=2),
                         "lines of two notches over notepad (%d a notch beside it)" % per_notch)


class Win64Hung(Win64Case):

    def test_hung_other_bitness_window_does_not_hold_the_controller(self):
        # The 64-bit probe stops taking messages; a notch over it makes the
        # controller send to it. The sends are bounded, and while one waits
        # the controller still answers what it is sent.
        x, y = self.pointer_over(self.pother, "wother")
        self.pother.begin_sleep(HUNG_MS)
        time.sleep(0.2)
        t0 = time.monotonic()
        self.x.wheel_down()
        time.sleep(0.3)
        t1 = time.monotonic()
        self.assertNotEqual(0, self.probe.send(self.ctl_hwnd, pan_support.UM_GETHOOK, 0),
                            "the controller did not answer while the other-bitness window hung")
        self.assertLess(time.monotonic() - t1, ANSWER_LIMIT, "the controller's answer took too long")
        # The 32-bit window beside it is served as ever meanwhile.
        self.probe.clear()
        self.x.mousemove(*self.probe.center("wown"))
        self.x.wheel_down()
        got = self.probe.wait_for(lambda log: any(e.msg == WM_VSCROLL for e in log), 3.0)
        self.assertTrue(got, "the own-bitness window was not scrolled while the other one hung")
        self.assertLess(time.monotonic() - t0, HUNG_MS / 1000.0, "the check outlasted the hang")
        self.pother.end_sleep()


class PostedEventsWithoutTheHook(pan_support.PanCase):
    """The controller's window takes the hook's events from its own queue;
    where no low-level hook is installed, anyone's posting them must change
    nothing (on 32-bit Windows every process would look 64-bit to the
    bitness question)."""

    VERSION = "nt40"
    # Only the 32-bit flavor runs where there is no low-level hook.
    ONLY_FLAVOR = 32

    def test_are_ignored_in_a_32bit_prefix(self):
        self.probe.window("wown", cls="Probe32Posted", title="probe own", **WOWN)
        x, y = self.probe.center("wown")
        self.x.mousemove(x, y)
        self.probe.settle()
        self.probe.clear()
        for msg, delta in ((WM_MOUSEWHEEL, -120), (WM_MOUSEHWHEEL, 120), (WM_MBUTTONDOWN, 0)):
            self.probe.post(self.ctl_hwnd, UM_LOWLEVELMOUSE, makelong(msg, delta), makelong(x, y))
        time.sleep(pan_support.QUIET)
        self.assertEqual([], self.probe.take(msgs=(WM_VSCROLL, WM_HSCROLL, WM_MOUSEMOVE)),
                         "posted low-level events were acted on")
        self.assertNotEqual(0, self.probe.send(self.ctl_hwnd, pan_support.UM_GETHOOK, 0), "the controller's answer")
