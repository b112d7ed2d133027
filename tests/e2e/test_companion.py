"""Two processes on 64-bit Windows: the flavor started from a package in
which the other flavor's Rolvik.exe is found (the 64-bit one in x64\\ beside
the 32-bit one) starts it as its companion; each puts the library's hooks
into the GUI threads of its own bitness only, as thread hooks. Skipped where
the machine runs no 32-bit code.

    CompanionLife        the companion's hidden window and process; ended
                         with the controller's Close and its killing;
                         started again each time it dies, every notch
                         served once meanwhile
    CompanionNeverReady  a companion that never reports ready: the
                         controller answers while it waits, then serves
    CompanionWheel       a notch, the tilt and the class switch over windows
                         of both bitnesses, each served once by its library
    CompanionMiddle      Shift launch and the pan over the other bitness
    CompanionFirstNotch  a program of either bitness, its window served from
                         its first notch, 20 times
    CompanionStopped     the controller or the companion stopped: a notch
                         still reaches the application within the bound, and
                         windows are made as fast as with them running
    CompanionHooks       Wine's trace: thread hooks only, none system-wide
    CompanionClose       no hook left after Close
    CompanionChurn       1000 small programs of both bitnesses started and
                         ended: each hooked, then both tables of hooked
                         threads back to their size and no handle kept
    AdjustCompanion      the adjustment dialog's capture over the other
                         bitness's windows
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time

import pan_support
import test_adjust_dialog as adjust_dialog
from harness import (BIN32, BIN64, END, FLAVOR, OTHER_BITS, POSTED, ProbeError, SB_LINEDOWN, SB_LINEUP, SENT, WPARAM, LPARAM,
                     E2ECase, Msg, WM_CLOSE, WM_HSCROLL, WM_MBUTTONUP, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_VSCROLL,
                     makelong, wait_until)
from test_win64 import LINES, WOTHER, WOWN, OtherScrollSwitch, Win64Case, requests

WM_MOUSEHWHEEL = 0x020E
UM_GETHOOK = 1034
COMPANION_CLASS = "RolvikCompanion%d" % OTHER_BITS
COMPANION_TITLE = "Rolvik companion"
# The library's own bound on a request to its controller, and some room for
# a loaded machine.
BOUND = 0.5 + 0.5
FIRST_NOTCH_ROUNDS = 20
# Read-only answers of our two processes: the threads in their tables, and
# those refused because a table was full.
UM_HOOKEDTHREADS = 1122
CHURN_PROGRAMS = 1000
CHURN_PARALLEL = 4
# Ended threads are swept out once a second.
SWEEP_LIMIT = 5.0
# Handles that come and go with Wine's own work between two readings; a
# handle kept per program would be hundreds.
HANDLE_SLACK = 8
# Programs that Wine could not start, or that got no time, on a loaded
# machine (one in 1000 seen beside a full suite); one that crashed fails.
CHURN_LOST = 5


def make_package(root):
    """The zip's layout from the two builds: the 32-bit flavor at the top,
    the 64-bit one in x64/. Returns the folder."""
    pkg = os.path.join(root, "pkg-%d" % os.getpid())
    shutil.rmtree(pkg, ignore_errors=True)
    os.makedirs(os.path.join(pkg, "x64"))
    for src, sub in ((BIN32, ""), (BIN64, "x64")):
        for name in ("Rolvik.exe", "RolvikD.dll"):
            shutil.copy(os.path.join(src, name), os.path.join(pkg, sub, name))
    return pkg


class CompanionMixin:
    """The controller started from a package with both flavors."""

    ARCH = "win64"
    NEEDS_BOTH = True

    def controller_exe(self):
        pkg = make_package(self.env.root)
        self.addCleanup(shutil.rmtree, pkg, True)
        self.pkg = pkg
        return os.path.join(pkg, "x64" if FLAVOR == 64 else "", "Rolvik.exe")

    def start_controller(self, **popen):
        hwnd = super().start_controller(**popen)
        self.addCleanup(self.end_companion)
        self.comp_hwnd = wait_until(self.find_companion, 10.0, step=0.1)
        self.assertTrue(self.comp_hwnd, "no companion window once the controller answers")
        return hwnd

    def find_companion(self):
        if hasattr(self, "probe"):
            return self.probe.find(cls=COMPANION_CLASS, title=COMPANION_TITLE)
        return self.tool.find(COMPANION_TITLE.encode(), cls=COMPANION_CLASS)

    def companion_pid(self):
        hwnd = self.find_companion()
        try:
            return int(self.probe.info(hwnd)["pid"], 0) if hwnd else 0
        except ProbeError:
            # Gone between the two questions.
            if self.find_companion():
                raise
            return 0

    def end_companion(self):
        """A companion left by a failed case is ended by its id."""
        pid = self.companion_pid() if hasattr(self, "probe") else 0
        if pid:
            self.env.run(["taskkill", "/F", "/PID", str(pid)], timeout=30)

    def unix_pid(self, hwnd):
        """The host process behind a window: Wine's Windows ids are not the
        host's; found by the command line in /proc."""
        exe = "Rolvik.exe"
        want = "x64" if self.probe.info(hwnd)["bits"] == 64 else None
        for d in os.listdir("/proc"):
            if not d.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % d, "rb") as f:
                    cmd = f.read().replace(b"\0", b" ").decode("latin-1")
                with open("/proc/%s/environ" % d, "rb") as f:
                    envs = f.read()
            except OSError:
                continue
            if exe not in cmd or self.env.prefix.encode() not in envs:
                continue
            is64 = "x64" in cmd
            if (want == "x64") == is64:
                return int(d)
        return 0

    def kill_windows_process(self, pid):
        self.assertEqual(0, self.env.run(["taskkill", "/F", "/PID", str(pid)], timeout=30).returncode,
                         "taskkill of %d" % pid)


class CompanionCase(CompanionMixin, Win64Case):
    pass


class CompanionLife(CompanionCase):

    def test_hidden_window_of_the_other_bitness(self):
        info = self.probe.info(self.comp_hwnd)
        self.assertEqual(OTHER_BITS, info["bits"], "the companion's bitness")
        self.assertEqual("0", info["visible"], "the companion's window is shown")
        self.assertNotEqual(0, self.probe.send(self.comp_hwnd, UM_GETHOOK, 0), "the companion's hook answer")
        # The single-instance check and a search by the title find the
        # controller only.
        self.assertEqual(self.ctl_hwnd, self.probe.find(title="Rolvik"), "the window titled Rolvik")

    def test_close_ends_the_companion(self):
        pid = self.companion_pid()
        self.probe.post(self.ctl_hwnd, WM_CLOSE)
        self.assertEqual(0, self.controller.wait(20), "the controller's exit code")
        self.ctl_hwnd = 0
        self.assertTrue(wait_until(lambda: not self.companion_pid(), 10.0), "the companion %d outlived Close" % pid)

    def test_killed_controller_ends_the_companion(self):
        self.assertTrue(self.companion_pid())
        ctl_pid = int(self.probe.info(self.ctl_hwnd)["pid"], 0)
        self.kill_windows_process(ctl_pid)
        self.ctl_hwnd = 0
        self.assertTrue(wait_until(lambda: not self.companion_pid(), 10.0),
                        "the companion outlived its killed controller")

    def test_controller_started_again_after_a_crash_gets_its_companion(self):
        # The killed controller's companion is still there (held stopped
        # here for 3 s) when the new controller starts its own: that one
        # waits for it to end, then serves.
        old = self.companion_pid()
        host = self.unix_pid(self.comp_hwnd)
        self.assertTrue(host, "the companion's host process")
        ctl_pid = int(self.probe.info(self.ctl_hwnd)["pid"], 0)
        os.kill(host, signal.SIGSTOP)
        try:
            self.kill_windows_process(ctl_pid)
            self.ctl_hwnd = 0
            pan_support.PanCase.start_controller(self)
            time.sleep(3.0)
        finally:
            os.kill(host, signal.SIGCONT)
        new = wait_until(lambda: self.companion_pid() not in (0, old) and self.companion_pid(), 15.0, step=0.2)
        self.assertTrue(new, "no companion of the new controller")
        self.assertTrue(wait_until(lambda: self.controller_marker_ready(), 10.0), "the new companion never served")
        self.wheel_served(self.pother, "wother", "with the new controller's companion")

    def controller_marker_ready(self):
        # The companion serves once the controller no longer says it serves
        # the other bitness itself.
        return not (self.probe.userdata(self.ctl_hwnd) & 4)

    def test_killed_companion_comes_back_and_every_notch_is_served_once(self):
        # Wine keeps the thread hooks of a killed process acting in the
        # threads they were put into: the probe of the other bitness keeps
        # the dead companion's library beside the controller's fallback, and
        # later the new companion's. One notch must still give one set of
        # requests, whoever serves it, after each of three kills (the pause
        # before the restart grows: 1 s, 2 s, 4 s).
        for n in range(1, 4):
            gone = self.companion_pid()
            self.assertTrue(gone, "no companion before kill %d" % n)
            self.kill_windows_process(gone)
            killed = time.monotonic()
            # The controller answers at once: no start of a companion holds
            # its thread.
            t0 = time.monotonic()
            self.assertNotEqual(0, self.probe.send(self.ctl_hwnd, UM_GETHOOK, 0), "the hook answer after kill %d" % n)
            self.assertLess(time.monotonic() - t0, BOUND, "the controller's answer after kill %d" % n)
            self.wheel_served(self.pother, "wother", "right after kill %d" % n)
            self.assertLess(time.monotonic() - killed, 10.0, "the notch after kill %d" % n)
            back = wait_until(lambda: self.companion_pid() not in (0, gone) and self.companion_pid(), 15.0, step=0.2)
            self.assertTrue(back, "the companion was not started again after kill %d" % n)
            self.wheel_served(self.pother, "wother", "once it is back after kill %d" % n)
        self.wheel_served(self.probe, "wown", "the own bitness, after three kills")
        # A program started now is hooked by the new companion.
        fresh = self.start_probe(bits=OTHER_BITS)
        fresh.window("wfresh", cls="ProbeOtherFresh", title="probe other fresh", **WOTHER)
        self.wheel_served(fresh, "wfresh", "in a program started after the kills")

    def wheel_served(self, probe, win, what):
        x, y = self.pointer_over(probe, win)
        self.x.wheel_down()
        log = self.after_input(probe, (WM_MOUSEWHEEL,))
        self.ok_sequence([e for e in log if e.sent and e.msg in (WM_VSCROLL, WM_HSCROLL, WM_MOUSEMOVE)],
                         requests(WM_VSCROLL, SB_LINEDOWN, LINES, makelong(x, y), win) + [END],
                         "one notch over %s %s" % (win, what))


def served_once(case, probe, win, button, msg, code, what):
    x, y = case.pointer_over(probe, win)
    case.x.click(button)
    log = case.after_input(probe, (msg,))
    bar = WM_HSCROLL if msg == WM_MOUSEHWHEEL else WM_VSCROLL
    # The closing move echoes the notch's lParam: Wine 8 gives the tilt's in
    # client coordinates (Windows: screen ones, as the wheel's).
    lp = makelong(x, y)
    if msg == WM_MOUSEHWHEEL:
        lp = [e for e in log if e.msg == msg][0].lparam
    case.ok_sequence([e for e in log if e.sent and e.msg in (WM_VSCROLL, WM_HSCROLL, WM_MOUSEMOVE)],
                     requests(bar, code, LINES, lp, win) + [END], what)
    case.assertEqual(1, len([e for e in log if e.msg == msg]), "%s: the notch itself, once" % what)
    case.assertTrue(case.quiet(), "%s: more came after the notch" % what)


class CompanionWheel(OtherScrollSwitch, CompanionCase):

    def test_notches_over_both_bitnesses(self):
        for probe, win in ((self.pother, "wother"), (self.probe, "wown")):
            for button, msg, code, what in ((5, WM_MOUSEWHEEL, SB_LINEDOWN, "down"), (4, WM_MOUSEWHEEL, SB_LINEUP, "up"),
                                            (7, WM_MOUSEHWHEEL, SB_LINEDOWN, "right"),
                                            (6, WM_MOUSEHWHEEL, SB_LINEUP, "left")):
                with self.subTest(win=win, notch=what):
                    served_once(self, probe, win, button, msg, code, "notch %s over %s" % (what, win))

    def test_window_that_scrolls_itself_scrolls_once(self):
        self.pother.window("self", cls="ProbeOtherSelf", title="scrolls itself", x=180, y=450, w=380, h=200,
                           flags=("vscroll", "wheelscroll"))
        self.pointer_over(self.pother, "self")
        self.x.wheel_down()
        log = self.after_input(self.pother, (WM_MOUSEWHEEL,))
        self.assertEqual([], [e for e in log if e.sent and e.msg in (WM_VSCROLL, WM_HSCROLL)],
                         "requests to a window that scrolled itself")


class CompanionMiddle(CompanionCase):

    def test_shift_click_over_the_other_bitness_launches_once(self):
        cmd = self.launch_command("/shiftc")
        self.set_value(pan_support.EXE_KEYS[1], cmd)
        self.pointer_over(self.pother, "wother")
        self.shift_click()
        wait_until(lambda: self.launches(), 10.0)
        time.sleep(pan_support.QUIET)
        self.assertEqual([cmd.encode("latin-1")], self.launches(), "programs started by one Shift click")

    def test_pan_over_the_other_bitness_stops_at_the_release(self):
        x, y = self.pointer_over(self.pother, "wother")
        self.x.mousemove(x - 20, y)
        self.x.mousedown(2)
        self.x.mousemove(x, y)
        time.sleep(0.3)
        self.x.mousemove(x, y + 60)
        time.sleep(1.0)
        self.x.mouseup(2)
        t_up = time.monotonic()
        self.require_input(self.pother.wait_for(lambda log: any(e.msg == WM_MBUTTONUP for e in log)),
                           "middle button release")
        time.sleep(0.2)
        log = self.pother.log(clear=True)
        steps = [e for e in log if e.msg == WM_VSCROLL and e.wparam == SB_LINEDOWN]
        self.assertGreaterEqual(len(steps), 5, "a second of panning down made %d line requests" % len(steps))
        time.sleep(pan_support.QUIET)
        self.assertEqual([], [e for e in self.pother.log() if e.msg in (WM_VSCROLL, WM_HSCROLL)],
                         "requests %.2f s after the release" % (time.monotonic() - t_up))


class CompanionFirstNotch(CompanionMixin, pan_support.PanCase):
    """A fresh program's window, the pointer already where it appears, gets
    a notch 100 ms after it shows: served exactly once, every time."""

    def rounds(self, bits):
        missed = []
        for i in range(FIRST_NOTCH_ROUNDS):
            p = self.start_probe(bits=bits)
            self.x.mousemove(300 + 3 * (i % 2), 300)
            p.window("fresh", cls="ProbeFresh%d" % bits, title="fresh", x=150, y=150, w=300, h=300)
            time.sleep(0.1)
            self.x.wheel_down()
            got = p.wait_for(lambda log: any(e.msg == WM_MOUSEWHEEL for e in log), 3.0)
            self.require_input(got, "wheel notch over a fresh %d-bit window" % bits)
            p.settle(quiet=pan_support.QUIET)
            log = p.log()
            n = len([e for e in log if e.msg == WM_VSCROLL and e.wparam == SB_LINEDOWN])
            if n != LINES:
                missed.append((i, n))
            p.exit()
            self._programs.remove(p)
        self.assertEqual([], missed, "rounds whose notch was not served exactly once (round, line requests)")

    def test_other_bitness(self):
        self.rounds(OTHER_BITS)

    def test_own_bitness(self):
        self.rounds(FLAVOR)


class CompanionStopped(CompanionCase):
    """A stopped process of ours (a debugger, a hang) holds no notch up
    beyond the library's bound, and nothing else waits for it."""

    def stopped_notch(self, pid, probe, win):
        x, y = self.pointer_over(probe, win)
        os.kill(pid, signal.SIGSTOP)
        try:
            t0 = time.monotonic()
            self.x.wheel_down()
            got = probe.wait_for(lambda log: any(e.msg == WM_MOUSEWHEEL for e in log), 5.0)
            took = time.monotonic() - t0
            self.require_input(got, "a notch with a process of ours stopped")
            self.assertLess(took, BOUND, "the notch took %.2f s to arrive" % took)
            probe.settle(quiet=pan_support.QUIET)
            n = len([e for e in probe.log(clear=True) if e.msg == WM_VSCROLL and e.wparam == SB_LINEDOWN])
            self.assertEqual(LINES, n, "line requests of the notch")
        finally:
            os.kill(pid, signal.SIGCONT)

    def make_windows(self, tag):
        """Seconds for 20 new windows, each created and shown, 10 in each
        probe."""
        t0 = time.monotonic()
        for i in range(10):
            for probe in (self.pother, self.probe):
                probe.window("w%s%d" % (tag, i), cls="ProbeMany", title="many", x=20 + i * 5, y=500, w=100, h=60)
        return time.monotonic() - t0

    def test_windows_are_made_as_fast_with_both_stopped(self):
        # Our WinEvent hooks are out of context: the events wait in our
        # queues, the applications do not wait for us.
        pids = [self.unix_pid(self.ctl_hwnd), self.unix_pid(self.comp_hwnd)]
        self.assertTrue(all(pids), "the host processes: %s" % pids)
        running = self.make_windows("r")
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)
        try:
            stopped = self.make_windows("s")
            # A program whose window is made meanwhile.
            fresh = self.start_probe(bits=OTHER_BITS)
            fresh.window("wfresh", cls="ProbeOtherFresh", title="fresh", **WOTHER)
        finally:
            for pid in pids:
                os.kill(pid, signal.SIGCONT)
        # A wait on us would cost each window a time-out of seconds.
        self.assertLess(stopped, 3 * running + 2.0,
                        "20 windows took %.2f s with our processes stopped, %.2f s with them running"
                        % (stopped, running))
        # Once going again, the queued events are taken and that window is
        # served.
        time.sleep(0.5)
        served_once(self, fresh, "wfresh", 5, WM_MOUSEWHEEL, SB_LINEDOWN, "a window made after the stop")

    def test_close_with_the_companion_stopped_answers_and_ends_it(self):
        # Close waits for the companion to end; the library's requests are
        # answered meanwhile, and one that does not end is ended.
        pid = self.unix_pid(self.comp_hwnd)
        self.assertTrue(pid, "the companion's host process")
        comp = self.companion_pid()
        os.kill(pid, signal.SIGSTOP)
        try:
            self.probe.post(self.ctl_hwnd, WM_CLOSE)
            time.sleep(0.5)
            t0 = time.monotonic()
            answer = self.probe.send(self.ctl_hwnd, UM_GETHOOK, 0)
            took = time.monotonic() - t0
        finally:
            os.kill(pid, signal.SIGCONT)
        self.assertLess(took, BOUND, "a request during Close took %.2f s" % took)
        self.assertNotEqual(0, answer, "the hook answer during Close")
        self.assertEqual(0, self.controller.wait(20), "the controller's exit code")
        self.ctl_hwnd = 0
        self.assertTrue(wait_until(lambda: not self.companion_pid(), 10.0), "the companion %d outlived Close" % comp)

    def test_notch_with_the_controller_stopped(self):
        pid = self.unix_pid(self.ctl_hwnd)
        self.assertTrue(pid, "the controller's host process")
        self.stopped_notch(pid, self.probe, "wown")

    def test_notch_with_the_companion_stopped(self):
        pid = self.unix_pid(self.comp_hwnd)
        self.assertTrue(pid, "the companion's host process")
        self.stopped_notch(pid, self.pother, "wother")


class CompanionNeverReady(CompanionMixin, Win64Case):
    """In the other flavor's place a program that never reports ready: the
    controller waits for it at its start, answering the library meanwhile,
    then serves the other bitness itself, ends it and tries again."""

    WITH_CONTROLLER = False

    def controller_exe(self):
        exe = super().controller_exe()
        shutil.copy(os.path.join(BIN32, "launchee.exe"), os.path.join(self.pkg, "" if FLAVOR == 64 else "x64",
                                                                       "Rolvik.exe"))
        return exe

    def test_answers_while_it_waits_then_serves_the_other_bitness(self):
        t0 = time.monotonic()
        # Asks for every cursor as soon as the window is there: each answered.
        pan_support.PanCase.start_controller(self, started=False)
        if time.monotonic() - t0 > 6.0:
            self.skipTest("the controller's start took %.1f s: its wait may be over" % (time.monotonic() - t0))
        t1 = time.monotonic()
        self.assertNotEqual(0, self.probe.send(self.ctl_hwnd, UM_GETHOOK, 0), "the hook answer during the wait")
        self.assertLess(time.monotonic() - t1, BOUND, "a request during the wait")
        # A notch over our own bitness during the wait: no stall, once.
        self.pointer_over(self.probe, "wown")
        t2 = time.monotonic()
        self.x.wheel_down()
        log = self.after_input(self.probe, (WM_MOUSEWHEEL,))
        self.assertLess(time.monotonic() - t2, BOUND + pan_support.QUIET + 1.0, "the notch during the wait")
        self.assertEqual(LINES, len([e for e in log if e.sent and e.msg == WM_VSCROLL and e.wparam == SB_LINEDOWN]),
                         "line requests of a notch during the wait")
        # Once the wait is over, the other bitness is the controller's.
        time.sleep(max(0.0, 10.5 - (time.monotonic() - t0)))
        x, y = self.pointer_over(self.pother, "wother")
        self.x.wheel_down()
        log = self.after_input(self.pother, (WM_MOUSEWHEEL,))
        self.ok_sequence([e for e in log if e.sent and e.msg in (WM_VSCROLL, WM_HSCROLL, WM_MOUSEMOVE)],
                         requests(WM_VSCROLL, SB_LINEDOWN, LINES, makelong(x, y), "wother") + [END],
                         "a notch over the other bitness, served by the controller")


class CompanionClose(CompanionCase):

    def test_no_hook_is_left(self):
        self.probe.post(self.ctl_hwnd, WM_CLOSE)
        self.assertEqual(0, self.controller.wait(20), "the controller's exit code")
        self.ctl_hwnd = 0
        self.assertTrue(wait_until(lambda: not self.companion_pid(), 10.0), "the companion outlived Close")
        for probe, win in ((self.pother, "wother"), (self.probe, "wown")):
            with self.subTest(win):
                self.pointer_over(probe, win)
                self.x.wheel_down()
                log = self.after_input(probe, (WM_MOUSEWHEEL,))
                self.assertEqual([], [e for e in log if e.msg in (WM_VSCROLL, WM_HSCROLL)],
                                 "a notch over %s was still served after Close" % win)


class CompanionChurn(CompanionCase):
    """Small GUI programs, the two bitnesses in turn, each hooked by the
    process of its bitness before it ends: afterwards both tables of
    hooked threads are back to their size and neither process holds more
    handles than before."""

    def setUp(self):
        super().setUp()
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "launchee"))
        from support import Tool
        self.tool = Tool(self.env)
        self.addCleanup(self.tool.close)
        self.ours = {"controller": self.ctl_hwnd, "companion": self.comp_hwnd}
        self.pids = {k: int(self.probe.info(h)["pid"], 0) for k, h in self.ours.items()}

    def tables(self, which=0):
        return {k: self.probe.send(h, UM_HOOKEDTHREADS, which) for k, h in self.ours.items()}

    def handles(self):
        return {k: self.tool.handles_on(pid, 0)[1] for k, pid in self.pids.items()}

    def churn(self, n):
        """Starts and ends n programs (churn.exe, waited for on their
        handles); the counts it reports."""
        exes = ["Z:" + os.path.join(b, "churn.exe").replace("/", "\\") for b in (BIN32, BIN64)]
        r = self.env.run([os.path.join(BIN64, "churn.exe"), "run", str(n), str(CHURN_PARALLEL)] + exes,
                         timeout=60 + n)
        out = r.stdout.decode("latin-1").strip()
        self.assertEqual(0, r.returncode, "churn.exe: %s %s" % (out, r.stderr.decode("latin-1")[-500:]))
        got = dict(w.partition("=")[::2] for w in out.split())
        return dict((k, v if k == "failures" else int(v)) for k, v in got.items())

    def back_to(self, sizes):
        """The tables once their sweeps have taken the ended threads out."""
        wait_until(lambda: self.tables() == sizes, SWEEP_LIMIT, step=0.1)
        return self.tables()

    def test_thousand_programs_leave_no_entry_and_no_handle(self):
        sizes = self.tables()
        # Once through first: Wine's first process starts load and make
        # what stays.
        self.churn(20)
        self.assertEqual(sizes, self.back_to(sizes), "the tables after the first 20 programs")
        handles = self.handles()
        got = self.churn(CHURN_PROGRAMS)
        after = self.back_to(sizes)
        handles_after = self.handles()
        lost = got["notstarted"] + got["timedout"]
        print("\n    %d programs, %d at once, in %.1f s: hooked %d (32-bit) and %d (64-bit), unhooked %d, "
              "not started %d, timed out %d, crashed %d (%s); tables %s -> %s; handles %s -> %s"
              % (got["started"], CHURN_PARALLEL, got["ms"] / 1000.0, got["hooked0"], got["hooked1"], got["unhooked"],
                 got["notstarted"], got["timedout"], got["crashed"], got["failures"], sizes, after, handles,
                 handles_after), file=sys.stderr)
        self.assertEqual((CHURN_PROGRAMS, 0, 0), (got["started"], got["unhooked"], got["crashed"]),
                         "programs started, not hooked, crashed (%s)" % got["failures"])
        self.assertLessEqual(lost, CHURN_LOST, "programs not started or not ended in time (%s)" % got["failures"])
        self.assertEqual(CHURN_PROGRAMS - lost, got["hooked0"] + got["hooked1"], "programs hooked")
        self.assertGreaterEqual(min(got["hooked0"], got["hooked1"]), CHURN_PROGRAMS // 2 - CHURN_LOST,
                                "programs hooked of each bitness")
        self.assertEqual(sizes, after, "threads in the tables before and %.0f s after the programs" % SWEEP_LIMIT)
        self.assertEqual({"controller": 0, "companion": 0}, self.tables(1), "threads refused, the tables full")
        for k in handles:
            self.assertLessEqual(handles_after[k], handles[k] + HANDLE_SLACK, "the %s's handles grew" % k)


TRACE_RE = r"^[0-9a-f]+:trace:hook:NtUserSetWindowsHookEx (WH_\w+) \S+ (\S+) -> 0x[0-9a-f]+"


def traced_hooks(path):
    """(hook type, thread id) of every SetWindowsHookEx in Wine's trace."""
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    return [(kind, int(tid, 16)) for kind, tid in re.findall(TRACE_RE, text, re.M)]


class CompanionHooks(CompanionMixin, Win64Case):
    """Wine's own trace of SetWindowsHookEx (WINEDEBUG=+hook) for both
    processes (the companion writes to the controller's standard error):
    the library's two hooks only ever for a thread, and no low-level hook
    while the companion runs."""

    def start_controller(self, **popen):
        self.trace = os.path.join(self.env.root, "hooktrace-c-%d.txt" % os.getpid())
        self.addCleanup(lambda: os.path.exists(self.trace) and os.remove(self.trace))
        err = open(self.trace, "wb")
        self.addCleanup(err.close)
        return super().start_controller(env={"WINEDEBUG": "+hook"}, stderr=err)

    def test_thread_hooks_only(self):
        # A window of each bitness made after the start, and served.
        for probe, win in ((self.pother, "wother"), (self.probe, "wown")):
            served_once(self, probe, win, 5, WM_MOUSEWHEEL, SB_LINEDOWN, "notch over %s" % win)
        hooks = traced_hooks(self.trace)
        kinds = [k for k, _ in hooks]
        self.assertNotIn("WH_MOUSE_LL", kinds, "a low-level hook beside the companion")
        self.assertEqual([], [(k, t) for k, t in hooks if t == 0], "system-wide hooks")
        # At least the two probes and the two processes of ours.
        self.assertGreaterEqual(kinds.count("WH_GETMESSAGE"), 4, "message hooks: %s" % hooks)
        self.assertEqual(kinds.count("WH_GETMESSAGE"), kinds.count("WH_CALLWNDPROC"), "one pair a thread")


class AdjustCompanion(CompanionMixin, adjust_dialog.AdjustCase):
    test_notch_shows_the_class_and_its_switches = \
        adjust_dialog.AdjustCapture.test_notch_shows_the_class_and_its_switches
    test_switched_off_class_is_not_scrolled_by_the_next_notch = \
        adjust_dialog.AdjustApply.test_switched_off_class_is_not_scrolled_by_the_next_notch

    def start_probe(self, **kw):
        kw.setdefault("bits", OTHER_BITS)
        return super().start_probe(**kw)
