"""The hook library under load and with a controller that fails: a storm of
wheel notches over an application in another process, a long pan and rapid
middle clicks with the launcher configured (handles and memory of the
controller and the application before and after), the controller killed
while applications run and started again, the controller suspended (its
Wine process stopped with SIGSTOP), and launched programs that hang, end at
once or have no window.

How long an application thread waits is measured from the harness: a
message is posted to the probe, then "ping" is sent; the probe answers once
its thread has retrieved the message, which is when the hook has done its
work. The same round trip without a posted message is the baseline.

Handles are counted by duplicating every handle value of the process
(launchtool's scan; Wine 8 answers 0 to GetProcessHandleCount); memory is
read from /proc of the Wine process (VmRSS, VmData), since
GetProcessMemoryInfo of another process is not served by this Wine.

The fault cases run in a Wine prefix of their own: Wine keeps the hooks of
a killed controller in the prefix for good, and every later case in the
run's prefix would otherwise run under them."""

import os
import signal
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "launchee"))

import harness  # noqa: E402
from harness import (BIN, END, LPARAM, MK_MBUTTON, POSTED, SENT, WPARAM, Msg,  # noqa: E402
                     SB_ENDSCROLL, SB_LINEDOWN, WM_HSCROLL, WM_KEYDOWN, WM_MBUTTONDOWN, WM_MOUSEMOVE,
                     WM_MOUSEWHEEL, WM_USER, WM_VSCROLL, makelong, ok_sequence, wheel_wparam)
from support import (ADJUST_TITLE, DOUBLECLICK_KEY, EXE_KEYS, IDC_CLASSNAME, IDD_ADJUST,  # noqa: E402
                     MODIFIERS, ControllerCase, wait_until)
from winenv import WineEnv  # noqa: E402

UM_GETHOOK, UM_GETCURSOR = 1034, 1116
WM_MBUTTONUP = 0x0208

STORM_NOTCHES = 2500
STORM_DELAY_MS = 1
LINES = 3                     # WheelScrollLines as Wine's prefix has it
WHEEL_MSGS = (WM_VSCROLL, WM_MOUSEMOVE, WM_MOUSEWHEEL)
WIN = dict(x=40, y=60, w=320, h=220)
LAUNCHEE = r"C:\rolvik-test\launchee.exe"

# Every request of the hook library to the controller gives up after
# 250 ms; a message makes at most a handful of them. Far above what a
# bounded request can cost, far below what an unbounded one does.
WAIT_BOUND = 2.5


def wine_pids(env, exe_name):
    """Unix pids of the Wine processes running exe_name in env's prefix."""
    want = ("WINEPREFIX=" + env.prefix).encode()
    pids = []
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % d, "rb") as f:
                argv0 = f.read().split(b"\0")[0]
            if not argv0.lower().endswith(exe_name.lower().encode()):
                continue
            with open("/proc/%s/environ" % d, "rb") as f:
                if want not in f.read().split(b"\0"):
                    continue
        except OSError:
            continue
        pids.append(int(d))
    return pids


def memory_kib(unix_pid):
    """(VmRSS, VmData) of a Unix process in KiB."""
    out = {}
    with open("/proc/%d/status" % unix_pid) as f:
        for line in f:
            k, _, v = line.partition(":")
            if k in ("VmRSS", "VmData"):
                out[k] = int(v.split()[0])
    return out["VmRSS"], out["VmData"]


def notch_table(code, lparam, wparam):
    """One notch with three lines per notch: requests and end-scrolls, the
    closing move echoing the wheel message's lParam, the wheel message."""
    seq = []
    for _ in range(LINES):
        seq.append(Msg(WM_VSCROLL, SENT | WPARAM | LPARAM, code, 0))
        seq.append(Msg(WM_VSCROLL, SENT | WPARAM | LPARAM, SB_ENDSCROLL, 0))
    seq.append(Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, 0, lparam))
    seq.append(Msg(WM_MOUSEWHEEL, POSTED | WPARAM | LPARAM, wparam, lparam))
    return seq + [END]


def check_notches(entries, n_expected, context):
    """The log, cut after each wheel message, is n_expected complete
    notches in order."""
    groups, cur = [], []
    for e in entries:
        cur.append(e)
        if e.msg == WM_MOUSEWHEEL:
            groups.append(cur)
            cur = []
    if cur:
        raise AssertionError("%s: %d entries after the last wheel message: %s" % (context, len(cur), cur[:10]))
    if len(groups) != n_expected:
        raise AssertionError("%s: %d notches delivered, %d sent" % (context, len(groups), n_expected))
    for i, g in enumerate(groups):
        wheel = g[-1]
        ok_sequence(g, notch_table(SB_LINEDOWN, wheel.lparam, wheel_wparam(-120)),
                    "%s, notch %d of %d" % (context, i + 1, n_expected))


class ReliabilityCase(ControllerCase):
    """The controller, a probe application in another process with one
    window under the pointer, launchee.exe installed."""

    def setUp(self):
        super().setUp()
        self.install_launchee(LAUNCHEE[3:])
        self.start_controller()
        self.probe = self.start_probe()
        self._regprobe = self.probe  # the settings are written through it too
        self.probe.window("main", cls="ProbeReliable", title="reliable", **WIN)
        self.x_c, self.y_c = self.probe.center("main")
        self.pointer_onto_probe()

    def pointer_onto_probe(self):
        self.x.mousemove(self.x_c, self.y_c)
        got = self.probe.wait_for(lambda es: any(e.msg == WM_MOUSEMOVE for e in es), 3.0)
        self.probe.settle()
        self.probe.clear()
        return got

    # --- waits of the application thread ------------------------------
    def ping(self):
        t0 = time.monotonic()
        self.probe.cmd("ping", timeout=30)
        return time.monotonic() - t0

    def wait_on(self, *posts):
        """Seconds until the probe's thread has retrieved the posted
        messages (the hook included) and answers."""
        for msg, wp, lp in posts:
            self.probe.post("main", msg, wp, lp)
        return self.ping()

    def notch_post(self):
        return (WM_MOUSEWHEEL, wheel_wparam(-120), makelong(self.x_c, self.y_c))

    def pan_post(self):
        return (WM_MOUSEMOVE, MK_MBUTTON, makelong(self.x_c - WIN["x"], self.y_c - WIN["y"]))

    def click_post(self):
        return (WM_MBUTTONDOWN, MK_MBUTTON, makelong(self.x_c - WIN["x"], self.y_c - WIN["y"]))

    def end_pan(self):
        self.probe.post("main", WM_MOUSEMOVE, 0, makelong(5, 5))
        self.probe.post("main", WM_MBUTTONUP, 0, makelong(5, 5))
        self.ping()

    def waits(self):
        """Longest wait on a notch, a pan step and a middle click (the pan
        started first, so the step is a real step), each measured three times."""
        w = {"wheel": 0.0, "pan step": 0.0, "middle click": 0.0}
        for _ in range(3):
            w["wheel"] = max(w["wheel"], self.wait_on(self.notch_post()))
            self.wait_on(self.pan_post())
            w["pan step"] = max(w["pan step"], self.wait_on(self.pan_post()))
            self.end_pan()
            w["middle click"] = max(w["middle click"], self.wait_on(self.click_post()))
            self.end_pan()
        return w

    def launch_wait(self, code):
        """Seconds the application's thread is held by a middle click with
        the code's keys really held (the probe has seen them go down)."""
        keys = MODIFIERS[code]
        self.probe.foreground("main")
        self.pointer_onto_probe()
        for k in keys:
            self.x.keydown(k)
        try:
            got = self.probe.wait_for(lambda es: sum(1 for e in es if e.msg == WM_KEYDOWN) >= len(keys), 3.0)
            self.require_input(got, "modifier keys %s" % "+".join(keys))
            return self.wait_on(self.click_post())
        finally:
            for k in reversed(keys):
                self.x.keyup(k)
            self.probe.settle()
            self.probe.clear()

    def start_pan(self, dx):
        """Middle button down over the probe, a first small move starts the
        pan there, then the pointer goes dx to the right."""
        self.pointer_onto_probe()
        self.x.mousedown(2)
        self.x.mousemove(self.x_c + 1, self.y_c)
        self.probe.wait_for(lambda es: any(e.msg == WM_MOUSEMOVE and e.wparam & MK_MBUTTON for e in es), 3.0)
        self.x.mousemove(self.x_c + dx, self.y_c)

    def one_notch(self, context):
        self.probe.settle()
        self.probe.clear()
        self.x.wheel_down(1)
        got = self.probe.wait_for(lambda es: any(e.msg == WM_MOUSEWHEEL for e in es), 3.0)
        self.require_input(got, "wheel notch (%s)" % context)
        self.probe.settle()
        check_notches(self.probe.take(wins=["main"], msgs=WHEEL_MSGS), 1, context)

    # --- the controller's process -------------------------------------
    def controller_unix_pid(self):
        pids = wine_pids(self.env, "Rolvik.exe")
        self.assertEqual(1, len(pids), "Wine processes of Rolvik.exe in this prefix: %s" % pids)
        return pids[0]

    def figures(self, title, rows):
        print("\n    %s:" % title, flush=True)
        for k, v in rows:
            print("      %-34s %s" % (k, v), flush=True)


class WheelStorm(ReliabilityCase):

    def test_every_notch_of_a_storm_arrives_complete_and_in_order(self):
        self.one_notch("before the storm")
        base = self.ping()
        t0 = time.monotonic()
        # xdotool's own bound: the clicks plus generous time for the X server.
        subprocess.run(["xdotool", "click", "--repeat", str(STORM_NOTCHES), "--delay", str(STORM_DELAY_MS), "5"],
                       env=self.env.env, check=True, timeout=120, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sent_in = time.monotonic() - t0
        entries = []
        # Taken in pieces while the probe catches up, so its log never fills.
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            got = self.probe.take(wins=["main"], msgs=WHEEL_MSGS)
            entries += got
            done = sum(1 for e in entries if e.msg == WM_MOUSEWHEEL)
            if done >= STORM_NOTCHES:
                break
            if not got:
                time.sleep(0.2)
        absorbed_in = time.monotonic() - t0
        self.probe.settle()
        entries += self.probe.take(wins=["main"], msgs=WHEEL_MSGS)
        wheels = sum(1 for e in entries if e.msg == WM_MOUSEWHEEL)
        self.require_input(wheels > 0, "the storm's notches")
        requests = sum(1 for e in entries if e.msg == WM_VSCROLL and e.wparam == SB_LINEDOWN)
        ends = sum(1 for e in entries if e.msg == WM_VSCROLL and e.wparam == SB_ENDSCROLL)
        longest = max(self.wait_on(self.notch_post()) for _ in range(50))
        ok, _, ms = self.controller_answers()
        self.figures("wheel storm", [
            ("notches sent (xdotool)", STORM_NOTCHES),
            ("wheel messages delivered", wheels),
            ("line requests / end-scrolls", "%d / %d (%d expected each)" % (requests, ends, LINES * wheels)),
            ("sent in / absorbed in", "%.1f s / %.1f s" % (sent_in, absorbed_in)),
            ("longest wait on a notch after it", "%.1f ms (ping alone %.1f ms)" % (longest * 1000, base * 1000)),
            ("controller answers afterwards", "%s in %d ms" % (ok, ms)),
        ])
        check_notches(entries, STORM_NOTCHES, "storm of %d notches" % STORM_NOTCHES)
        self.assertLess(longest, WAIT_BOUND, "a notch after the storm held the application")
        self.assertTrue(ok, "the controller does not answer after the storm")


class NoLeakUnderLoad(ReliabilityCase):

    # Half a minute of panning at the pan's pace of 20 steps a second.
    PAN_STEPS = 600
    PLAIN_CLICKS = 100
    LAUNCHES = 4
    # Wine 8 hands the caller of WaitForInputIdle a new handle to the
    # program's idle event on every call and never closes it (server request
    # get_process_idle_event); the launcher calls it twice for a program that
    # is ready at once. Nothing else may grow.
    WINE_IDLE_EVENT_HANDLES_PER_LAUNCH = 2

    def measure(self, probe_pid):
        ctl_pid = self.controller_unix_pid()
        probe_unix = wine_pids(self.env, "probe.exe")
        self.assertEqual(1, len(probe_unix), "probe processes: %s" % probe_unix)
        return {
            "controller handles": self.tool.handles_on(self.controller_pid, 0)[1],
            "probe handles": self.tool.handles_on(probe_pid, 0)[1],
            "controller memory": memory_kib(ctl_pid),
            "probe memory": memory_kib(probe_unix[0]),
        }

    def pan(self, steps):
        """A real pan to the right, far outside the fast zone, repeating by
        itself until `steps` steps have been taken; the number taken."""
        taken = 0
        try:
            self.start_pan(100)
            deadline = time.monotonic() + 2 * steps * 0.05 + 10
            while taken < steps and time.monotonic() < deadline:
                log = self.probe.take(wins=["main"], msgs=(WM_HSCROLL,))
                taken += sum(1 for e in log if e.wparam == SB_LINEDOWN) // 3
                time.sleep(0.1)
        finally:
            self.x.mouseup(2)
        self.probe.settle()
        self.probe.clear()
        return taken

    def clicks(self, plain, launches):
        before = len(self.log.starts())
        self.pointer_onto_probe()
        if plain:
            self.x.click(2, plain)
        for _ in range(launches):
            self.middle_click(self.probe, "main", 1)
            self.wait_start(len(self.log.starts()))
        wait_until(lambda: len(self.log.starts()) - before >= launches, 15.0)
        self.probe.settle()
        self.probe.clear()
        return len(self.log.starts()) - before

    def test_long_pan_and_rapid_middle_clicks_leak_no_handles_or_memory(self):
        self.reg_set(EXE_KEYS[1], LAUNCHEE + " /exit")
        self.reg_set(DOUBLECLICK_KEY, "TRUE")
        probe_pid = self.tool.pid(self.probe.hwnd("main"))[0]
        # Once through everything first: the first pan, click and launch
        # load cursors, code pages and the process start-up of Wine.
        self.require_input(self.pan(50) > 0, "pan steps")
        self.clicks(5, 1)
        time.sleep(1.0)
        before = self.measure(probe_pid)
        steps = self.pan(self.PAN_STEPS)
        self.clicks(self.PLAIN_CLICKS, 0)
        time.sleep(1.0)
        panned = self.measure(probe_pid)
        started = self.clicks(0, self.LAUNCHES)
        time.sleep(2.0)  # the launched programs end and their handles go
        after = self.measure(probe_pid)
        ok, _, ms = self.controller_answers()
        self.figures("long pan and rapid clicks", [
            ("pan steps taken", steps),
            ("plain middle clicks (double click on)", self.PLAIN_CLICKS),
            ("Shift middle clicks / programs started", "%d / %d" % (self.LAUNCHES, started)),
        ] + [("%s before -> pan+clicks -> launches" % k, "%s -> %s -> %s" % (before[k], panned[k], after[k]))
             for k in before] + [
            ("controller answers afterwards", "%s in %d ms" % (ok, ms)),
        ])
        self.assertGreaterEqual(steps, self.PAN_STEPS, "the pan stopped repeating")
        self.assertEqual(self.LAUNCHES, started, "launches")
        self.assertTrue(ok)
        # A few handles come and go with Wine's own work (timers, the last
        # launch's wait); a leak per step or per click would be thousands.
        for who in ("controller handles", "probe handles"):
            self.assertLessEqual(panned[who], before[who] + 2, "%s grew over the pan and the clicks" % who)
        self.assertLessEqual(after["probe handles"], panned["probe handles"] + 2, "probe handles grew")
        self.assertLessEqual(after["controller handles"],
                             panned["controller handles"] + 2 + self.LAUNCHES * self.WINE_IDLE_EVENT_HANDLES_PER_LAUNCH,
                             "controller handles grew by more than Wine's idle events")
        for who in ("controller memory", "probe memory"):
            grown = after[who][0] - before[who][0]
            self.assertLess(grown, 8 * 1024, "%s (VmRSS) grew by %d KiB" % (who, grown))


class PrivatePrefixCase(ReliabilityCase):
    """A Wine prefix and display for this class alone."""

    @classmethod
    def setUpClass(cls):
        cls.private_env = WineEnv.create(arch="win%d" % harness.FLAVOR)

    @classmethod
    def tearDownClass(cls):
        cls.private_env.teardown()

    def setUp(self):
        saved = harness._env
        harness._env = self.private_env
        try:
            super().setUp()
        finally:
            harness._env = saved


class ControllerKilled(PrivatePrefixCase):

    def kill_controller(self):
        os.kill(self.controller_unix_pid(), signal.SIGKILL)
        self.assertTrue(wait_until(lambda: not wine_pids(self.env, "Rolvik.exe"), 10.0), "still running")
        try:
            self.controller.wait(10)
        except subprocess.TimeoutExpired:
            self.env.kill(self.controller)
        self.controller_hwnd = 0

    def launches_once(self, context):
        before = len(self.log.starts())
        self.middle_click(self.probe, "main", 1)
        self.assertIsNotNone(self.wait_start(before), "%s: nothing started" % context)
        time.sleep(1.5)
        self.assertEqual(1, len(self.log.starts()) - before, "%s: programs started by one click" % context)
        self.pointer_onto_probe()

    def pan_cursor_shows(self, context):
        """A real pan step shows the controller's cursor for its direction."""
        want = self.tool.send(self.controller_hwnd, UM_GETCURSOR, 111, 0)[1]
        self.assertNotEqual(0, want)
        try:
            self.start_pan(30)
            got = self.probe.wait_for(lambda es: any(e.msg == WM_HSCROLL for e in es), 3.0)
        finally:
            self.x.mouseup(2)
        self.require_input(got, "pan (%s)" % context)
        cursors = {e.cursor for e in got if e.msg == WM_MOUSEMOVE and not e.sent}
        self.assertIn("0x%x" % want, cursors, "%s: the east cursor never showed (%s)" % (context, cursors))
        self.pointer_onto_probe()

    def capture_works(self, context):
        dlg = self.open_dialog(IDD_ADJUST, ADJUST_TITLE)
        try:
            # Opened at the screen's top left, it would cover the probe.
            l, t, r, b = self.tool.rect(dlg)
            self.probe.move(dlg, 500, 400, r - l, b - t)
            # X may still deliver a notch to where the dialog stood just
            # before the move; a later notch must then show the probe.
            shown = False
            for _ in range(3):
                self.pointer_onto_probe()
                self.x.wheel_down(1)
                shown = wait_until(lambda: self.tool.text(dlg, IDC_CLASSNAME) == b"ProbeReliable", 2.0)
                if shown:
                    break
            self.assertTrue(shown, "%s: the dialog shows %r" % (context, self.tool.text(dlg, IDC_CLASSNAME)))
        finally:
            self.tool.command(dlg, 2)
            wait_until(lambda: not self.tool.exists(dlg), 5.0)
        self.pointer_onto_probe()

    def test_applications_survive_a_killed_controller_and_work_with_a_new_one(self):
        self.reg_set(EXE_KEYS[1], LAUNCHEE + " /exit")
        # The application fills its cache from the first controller.
        self.one_notch("first controller")
        self.pan_cursor_shows("first controller")
        self.launches_once("first controller")

        self.kill_controller()
        self.one_notch("controller killed")
        self.probe.settle()
        self.probe.clear()
        self.probe.post("main", WM_USER + 7, 0x1234, 0x5678)
        self.probe.settle()
        ok_sequence(self.probe.take(wins=["main"], msgs=(WM_USER + 7,)),
                    [Msg(WM_USER + 7, POSTED | WPARAM | LPARAM, 0x1234, 0x5678), END],
                    "a private message with the controller gone")
        dead = self.waits()
        self.pointer_onto_probe()

        self.start_controller()
        self.one_notch("second controller")
        self.pan_cursor_shows("second controller")
        self.capture_works("second controller")
        self.launches_once("second controller")
        again = self.waits()
        self.figures("controller killed and started again", [
            ("longest wait, controller dead", ", ".join("%s %.1f ms" % (k, v * 1000) for k, v in dead.items())),
            ("longest wait, new controller", ", ".join("%s %.1f ms" % (k, v * 1000) for k, v in again.items())),
        ])
        for k, v in dead.items():
            self.assertLess(v, WAIT_BOUND, "%s waited for the dead controller" % k)


class ControllerSuspended(PrivatePrefixCase):

    @staticmethod
    def resume(pid):
        try:
            os.kill(pid, signal.SIGCONT)
        except ProcessLookupError:
            pass

    def test_waits_of_applications_are_bounded_while_the_controller_is_stopped(self):
        base = self.waits()
        pid = self.controller_unix_pid()
        os.kill(pid, signal.SIGSTOP)
        self.addCleanup(self.resume, pid)
        t0 = time.monotonic()
        samples = []
        # Through Wine's five seconds after which it takes a window whose
        # thread takes no messages as hung.
        while time.monotonic() - t0 < 7.0:
            samples.append((time.monotonic() - t0, self.waits()))
        # Real input meanwhile: notches still arrive whole.
        self.pointer_onto_probe()
        self.one_notch("controller stopped")
        os.kill(pid, signal.SIGCONT)
        ok = wait_until(lambda: self.controller_answers()[0], 5.0)
        after = self.waits()
        longest = {k: max(s[1][k] for s in samples) for k in base}
        early = [s for s in samples if s[0] < 4.0]
        self.figures("controller stopped (SIGSTOP)", [
            ("samples (each kind three times)", len(samples)),
            ("longest wait while stopped", ", ".join("%s %.0f ms" % (k, v * 1000) for k, v in longest.items())),
            ("first sample", ", ".join("%s %.0f ms" % (k, v * 1000) for k, v in samples[0][1].items())),
            ("last sample (after 5 s)", ", ".join("%s %.0f ms" % (k, v * 1000) for k, v in samples[-1][1].items())),
            ("before / after", "%s / %s" % (
                ", ".join("%.1f" % (v * 1000) for v in base.values()),
                ", ".join("%.1f" % (v * 1000) for v in after.values()))),
            ("controller answers after SIGCONT", ok),
        ])
        self.assertTrue(early, "no sample in the first seconds")
        # Each request really waited for the stopped controller (the bound
        # was reached), and none waited longer than the bound allows.
        self.assertGreater(samples[0][1]["wheel"], 0.2, "the first notch did not ask the controller")
        for k, v in longest.items():
            self.assertLess(v, WAIT_BOUND, "%s waited %.2f s for the stopped controller" % (k, v))
        self.assertTrue(ok, "the controller does not answer after SIGCONT")


class LaunchedProgramsMisbehave(ReliabilityCase):

    def test_controller_answers_within_its_bound_whatever_the_program_does(self):
        cases = [
            ("hangs before it is idle", LAUNCHEE + " /hang=20000 /stay=30000", 1),
            ("ends at once", LAUNCHEE + " /exit", 2),
            ("has no window", LAUNCHEE + " /none /stay=20000", 3),
        ]
        rows = []
        for what, command, code in cases:
            with self.subTest(what):
                self.reg_set(EXE_KEYS[code], command)
                before = len(self.log.starts())
                handles = self.tool.handles_on(self.controller_pid, 0)[1]
                t0 = time.monotonic()
                held = self.launch_wait(code)
                answers = []
                while time.monotonic() - t0 < 6.0:
                    answers.append(self.controller_answers())
                    time.sleep(0.2)
                start = self.wait_start(before)
                self.assertIsNotNone(start, what)
                self.assertTrue(all(a[0] for a in answers), "%s: the controller missed a request" % what)
                slowest = max(a[2] for a in answers)
                grown = self.tool.handles_on(self.controller_pid, 0)[1] - handles
                rows.append((what, "application held %.0f ms after the click; controller answered %d "
                                   "requests, slowest %d ms; controller handles %+d (Wine's idle events)"
                             % (held * 1000, len(answers), slowest, grown)))
                self.assertLess(held, WAIT_BOUND, what)
                self.tool.kill(start["pid"])
        self.figures("launched programs that misbehave", rows)


if __name__ == "__main__":
    unittest.main()
