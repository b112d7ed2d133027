"""scripts/run as a user runs it, in the run's prefix and display instead of
the user's (ROLVIK_RUN_STATE, ROLVIK_BIN, WINEPREFIX, DISPLAY):

    scripts/run -- PROGRAM   the program gets Rolvik's hooks: a probe started
                             so receives the requests of a real notch; a
                             program that does not exist gets one line and a
                             non-zero exit, and the controller runs on
    scripts/run --demo       the demo window scrolls by the lines per notch
                             and pans, all by Rolvik: with Rolvik's scrolling
                             off for its class, a notch does nothing there;
                             notepad beside it shows the long text and
                             scrolls by its own handling and by Rolvik's

Everything the script started is ended by the process ids it reported; the
controller with WM_CLOSE, so that its hooks go.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import harness
from harness import (BIN, ROOT, SB_LINEDOWN, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_VSCROLL, E2ECase,
                     Probe, ProbeError, makelong, wait_until, wheel_wparam)
from test_wheel import arrival, delivery

RUN = os.path.join(ROOT, "scripts", "run")
SCRIPT_LIMIT = 60.0
WINDOW_LIMIT = 20.0
QUIET = 0.5

WM_CLOSE = 0x0010
EM_GETFIRSTVISIBLELINE = 0x00CE
UM_GETHOOK, UM_GETCURSOR = 1034, 1116
IDCUR_PAN = 108
SCROLL_KEY = r"SOFTWARE\Quarnel\Rolvik\Class\Scroll"

# The demo's title: "Rolvik demo - line L of N, column C".
DEMO_TITLE = re.compile(rb"line (\d+) of \d+, column (\d+)")
STARTED = re.compile(r"^run: started (.*) \(process (\d+)\)$")

# Where the witness window stands: a notch over it, recorded, shows that X
# delivers wheel input before the same is expected of the demo.
WITNESS = dict(x=700, y=690, w=200, h=60)


def running(pid):
    """The process exists and is no zombie (ended processes that the
    script left behind may wait long for their reaper)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, IndexError):
        return False


class RunScriptCase(E2ECase):

    def setUp(self):
        super().setUp()
        self.state = tempfile.mkdtemp(prefix="run-state-", dir=self.env.root)
        self.run_env = dict(self.env.env, ROLVIK_RUN_STATE=self.state, ROLVIK_BIN=BIN)
        self.started = []       # process ids the script reported
        # Run last to first: programs, controller, prefix settings, state.
        self.addCleanup(shutil.rmtree, self.state, True)
        self.addCleanup(self.undo_prefix_settings)
        self.addCleanup(self.close_controller)
        self.addCleanup(self.end_started)
        self.watcher = self.start_probe()
        # A fresh profile: the controller makes its first settings.
        self.env.reg("delete", "HKCU\\" + self.scratch_key(r"SOFTWARE\Quarnel"), "/f")

    # --- the script ---------------------------------------------------
    def run_script(self, *args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL):
        """scripts/run ARGS; returns (exit code, its lines on stderr, Popen).
        The programs it reports are ended at the case's end."""
        err_path = os.path.join(self.state, "stderr-%d.txt" % len(os.listdir(self.state)))
        with open(err_path, "wb") as err:
            p = subprocess.Popen([RUN] + list(args), env=self.run_env, stdin=stdin, stdout=stdout,
                                 stderr=err, start_new_session=True)
            try:
                rc = p.wait(SCRIPT_LIMIT)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait(10)
                self.fail("scripts/run %s did not return in %.0f s" % (" ".join(args), SCRIPT_LIMIT))
        with open(err_path, "rb") as f:
            lines = f.read().decode("utf-8", "replace").splitlines()
        for line in lines:
            m = STARTED.match(line)
            if m:
                self.started.append(int(m.group(2)))
        return rc, lines, p

    def started_pid(self, lines, name):
        for line in lines:
            m = STARTED.match(line)
            if m and m.group(1).lower().endswith(name.lower()):
                return int(m.group(2))
        self.fail("scripts/run reported no start of %s: %s" % (name, lines))

    def controller_pid(self):
        with open(os.path.join(self.state, "rolvik.pid")) as f:
            return int(f.read())

    def controller_answers(self):
        """The controller's window, once it answers with its message hook
        (installed before its message loop runs); 0 when none does."""
        hwnd = wait_until(lambda: self.watcher.find(title="Rolvik"), WINDOW_LIMIT)
        if not hwnd:
            return 0
        try:
            return hwnd if self.watcher.send(hwnd, UM_GETHOOK, 0) else 0
        except ProbeError:
            return 0

    # --- cleanups -----------------------------------------------------
    def end_started(self):
        for pid in self.started:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                if not running(pid):
                    break
                try:
                    os.killpg(pid, sig)
                except ProcessLookupError:
                    break
                wait_until(lambda: not running(pid), 5.0)

    def close_controller(self):
        try:
            pid = self.controller_pid()
        except FileNotFoundError:
            return
        hwnd = self.watcher.find(title="Rolvik")
        if hwnd:
            self.watcher.post(hwnd, WM_CLOSE)
        if not wait_until(lambda: not running(pid), 10.0):
            os.killpg(pid, signal.SIGKILL)

    def undo_prefix_settings(self):
        # What the script sets in a prefix for its fonts and for notepad.
        self.env.reg("delete", r"HKCU\Software\Wine\Fonts\Replacements", "/v", "ＭＳ Ｐゴシック", "/f")
        self.env.reg("delete", r"HKCU\Software\Wine\Fonts", "/v", "Path", "/f")
        self.env.reg("delete", r"HKCU\Software\Microsoft\Notepad", "/f")

    # --- input --------------------------------------------------------
    def witness_notch(self, witness):
        """A real notch over the witness window, which records it: X input
        reaches Wine's windows (SKIP otherwise)."""
        self.x.mousemove(*self.watcher.center(witness))
        self.watcher.clear()
        self.x.wheel_down()
        self.require_input(self.watcher.wait_for(lambda log: any(e.msg == WM_MOUSEWHEEL for e in log), 5.0),
                           "wheel notch over the witness window")


class RunProgram(RunScriptCase):

    def test_probe_started_by_run_receives_the_requests_of_a_notch(self):
        rc, lines, proc = self.run_script("--", os.path.join(BIN, "probe.exe"), "--lifetime=120",
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.assertEqual(rc, 0, lines)
        pid = self.started_pid(lines, "probe.exe")
        self.assertTrue(self.controller_answers(), "no controller after scripts/run: %s" % lines)
        probe = Probe(self.env, proc=proc)
        self.addCleanup(probe.exit)
        self.assertTrue(running(pid))

        lines_per_notch = probe.osinfo()["wheellines"]
        probe.window("main", cls="RunProbe", x=200, y=150, w=400, h=300)
        x, y = probe.center("main")
        self.x.mousemove(x, y)
        self.require_input(probe.wait_for(lambda log: any(e.msg == WM_MOUSEMOVE for e in log)), "pointer move")
        probe.settle()
        probe.clear()
        self.x.wheel_down()
        self.require_input(probe.wait_for(lambda log: any(e.msg == WM_MOUSEWHEEL for e in log)), "wheel notch")
        probe.settle()
        lp = makelong(x, y)
        self.ok_sequence(probe.take(wins=["main"], msgs=(WM_VSCROLL, WM_MOUSEMOVE, WM_MOUSEWHEEL)),
                         delivery("main", SB_LINEDOWN, lines_per_notch, lp)
                         + arrival("main", WM_MOUSEWHEEL, wheel_wparam(-120), lp) + [harness.END],
                         "a notch over a probe started by scripts/run --")

    def test_missing_program_is_one_line_and_the_controller_runs_on(self):
        controller = None
        for name in ("no-such-program", r"C:\no\such\program.exe", "/no/such/program.exe", "a&b"):
            with self.subTest(name=name):
                rc, lines, _ = self.run_script("--", name)
                self.assertNotEqual(rc, 0, lines)
                errors = [l for l in lines if name in l]
                self.assertEqual(1, len(errors), lines)
                self.assertTrue(errors[0].startswith("run: no program '%s'" % name), errors)
                # Nothing but the script's own lines: no loader or shell noise.
                self.assertEqual([], [l for l in lines if not l.startswith("run: ")], lines)
                self.assertEqual([], self.started, lines)
                if controller is None:
                    controller = self.controller_pid()
                self.assertEqual(controller, self.controller_pid(), "a second controller was started")
                self.assertTrue(running(controller), "the controller ended")
                self.assertTrue(self.controller_answers(), "the controller does not answer")


class RunDemo(RunScriptCase):

    def setUp(self):
        super().setUp()
        rc, lines, _ = self.run_script("--demo")
        self.assertEqual(rc, 0, lines)
        self.started_pid(lines, "RolvikDemo.exe")
        self.started_pid(lines, "notepad.exe")
        self.assertTrue(self.controller_answers(), "no controller after scripts/run --demo: %s" % lines)
        self.demo = wait_until(lambda: self.watcher.find(cls="RolvikDemo"), WINDOW_LIMIT)
        self.notepad = wait_until(lambda: self.watcher.find(cls="Notepad"), WINDOW_LIMIT)
        self.assertTrue(self.demo and self.notepad, "demo %s, notepad %s" % (self.demo, self.notepad))
        self.lines_per_notch = self.watcher.osinfo()["wheellines"]
        self.watcher.window("witness", cls="RunWitness", **WITNESS)

    def demo_position(self):
        """(first line, first column) that the demo shows, 1-based."""
        m = DEMO_TITLE.search(self.watcher.info(self.demo)["title"])
        self.assertTrue(m, "demo title %r" % self.watcher.info(self.demo)["title"])
        return int(m.group(1)), int(m.group(2))

    def settled_position(self):
        """The demo's position once it has not changed for QUIET seconds."""
        last = self.demo_position()
        while True:
            time.sleep(QUIET)
            now = self.demo_position()
            if now == last:
                return now
            last = now

    def notch_over(self, win, point=None):
        self.x.mousemove(*(point or self.watcher.center(win)))
        time.sleep(0.2)
        self.x.wheel_down()

    def test_notch_scrolls_by_the_lines_per_notch_and_only_by_rolvik(self):
        self.witness_notch("witness")
        self.assertEqual((1, 1), self.demo_position())

        self.notch_over(self.demo)
        wait_until(lambda: self.demo_position() != (1, 1), 5.0)
        self.assertEqual((1 + self.lines_per_notch, 1), self.settled_position(), "one notch")

        # Rolvik's scrolling off for the demo's class: the wheel does nothing
        # there, so nothing but Rolvik scrolls the demo on a notch.
        self.watcher.regset(SCROLL_KEY + r"\RolvikDemo", "", "FALSE")
        self.notch_over(self.demo)
        self.witness_notch("witness")   # after the demo's notch in X's order
        self.assertEqual((1 + self.lines_per_notch, 1), self.settled_position(), "a notch with scrolling off")

        self.watcher.regdelkey(SCROLL_KEY + r"\RolvikDemo")
        self.notch_over(self.demo)
        wait_until(lambda: self.demo_position()[0] != 1 + self.lines_per_notch, 5.0)
        self.assertEqual((1 + 2 * self.lines_per_notch, 1), self.settled_position(), "scrolling on again")

    def test_pan_moves_the_demo_down_and_right(self):
        self.witness_notch("witness")
        # The cursor on screen is that of the foreground window's thread.
        self.watcher.foreground(self.demo)
        neutral = self.watcher.send(self.watcher.find(title="Rolvik"), UM_GETCURSOR, IDCUR_PAN)
        x, y = self.watcher.center(self.demo)
        self.x.mousemove(x, y)
        time.sleep(0.2)
        self.addCleanup(self.x.mouseup, 2)
        self.x.mousedown(2)
        self.require_input(wait_until(lambda: self.watcher.cmd("cursorinfo").split()[0] == "0x%x" % neutral, 5.0),
                           "middle button press over the demo (its neutral pan cursor)")
        self.x.mousemove(x + 2, y + 2)      # the pan starts at the first move held
        time.sleep(0.3)
        self.assertEqual((1, 1), self.demo_position(), "starting the pan scrolls nothing")
        # Down and right, one line and column a step; by stages, so that the
        # pan's start stays behind even when the first move was taken late.
        for d in (10, 20, 30, 40):
            self.x.mousemove(x + d, y + d)
            time.sleep(0.05)
        moved = wait_until(lambda: min(self.demo_position()) >= 4, 10.0)
        self.x.mouseup(2)
        self.assertTrue(moved, "the pan did not move the demo down and right: %s" % (self.demo_position(),))
        line, column = self.settled_position()
        self.assertGreater(line, 1)
        self.assertGreater(column, 1)
        time.sleep(QUIET)
        self.assertEqual((line, column), self.demo_position(), "the pan went on after the release")

    def test_notepad_beside_shows_the_long_text_and_scrolls(self):
        title = lambda: self.watcher.info(self.notepad)["title"]
        wait_until(lambda: b"rolvik-demo.txt" in title(), WINDOW_LIMIT)
        self.assertIn(b"rolvik-demo.txt", title())
        l, t, r, b = self.watcher.client_rect(self.notepad)
        point = ((l + r) // 2, (t + b) // 2)
        word, cls = self.watcher.window_at(*point)
        self.assertEqual(b"Edit", cls)
        edit = int(word, 16)
        self.assertEqual(0, self.watcher.send(edit, EM_GETFIRSTVISIBLELINE))
        self.witness_notch("witness")
        self.notch_over(edit, point)
        wait_until(lambda: self.watcher.send(edit, EM_GETFIRSTVISIBLELINE) != 0, 5.0)
        time.sleep(QUIET)
        # The edit control's own wheel handling alone: on a fresh profile
        # Rolvik leaves the class Edit to it.
        self.assertEqual(self.lines_per_notch, self.watcher.send(edit, EM_GETFIRSTVISIBLELINE),
                         "first line after one notch over notepad")


if __name__ == "__main__":
    import unittest
    unittest.main()
