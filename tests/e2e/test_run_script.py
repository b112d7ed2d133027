"""scripts/run as a user runs it, in the run's prefix and display instead of
the user's (ROLVIK_RUN_STATE, ROLVIK_BIN, WINEPREFIX, DISPLAY):

    scripts/run -- PROGRAM   the program gets Rolvik's hooks: a probe started
                             so receives the requests of a real notch; a
                             program that does not exist gets one line and a
                             non-zero exit before anything starts, and a
                             controller that runs runs on
    scripts/run --demo       the demo window scrolls by the lines per notch
                             and pans, all by Rolvik: with Rolvik's scrolling
                             off for its class, a notch does nothing there;
                             notepad beside it shows the long text and
                             scrolls by its own handling and by Rolvik's;
                             on the script's own display, in a virtual
                             desktop, with frames, beside the tray and the
                             about box
    scripts/run --stop       closes them and the controller by close requests,
                             in under 3 s, and its own display with them; a
                             program that asks to save runs on, and so does
                             the display; finds the run of either flavor;
                             ends everything also right after a first demo
    scripts/run again        while a run runs, keeps its prefix and says why
    ROLVIK_LOCALE, LANG      pick the interface's language (English, or
                             Japanese where the locale is not installed)
    scripts/run --help, and wrong command lines: the usage alone; a line
                             that names --help, or -- for a program name
    scripts/run --demo with no display, as a newcomer runs it: in the
                             script's own virtual desktop three notches move
                             the demo three times the lines per notch, a
                             notch scrolls notepad once, a pan moves the
                             demo, a window of the other bitness gets the
                             lines per notch; --stop leaves nothing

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
import types

import harness
from harness import (BIN, OTHER_BITS, ROOT, SB_LINEDOWN, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_VSCROLL,
                     E2ECase, Probe, ProbeError, XInput, bin_of, makelong, runs_32bit_code, wait_until,
                     wheel_wparam)
from test_wheel import arrival, delivery

RUN = os.path.join(ROOT, "scripts", "run")
SCRIPT_LIMIT = 60.0
WINDOW_LIMIT = 20.0
QUIET = 0.5

WM_CLOSE, WM_COMMAND = 0x0010, 0x0111
EM_GETMODIFY, EM_SETMODIFY, WM_GETTEXTLENGTH = 0x00B8, 0x00B9, 0x000E
IDOK, IDNO = 1, 7
IDM_ABOUT = 105
# The Wine virtual desktop that the script shows on its own display.
DESKTOP = "Rolvik"
# A stop that nothing asks about is done in this time (wall clock, on a
# loaded machine too: it measured 0.3-2.1 s).
STOP_LIMIT = 3.0
EM_GETFIRSTVISIBLELINE = 0x00CE
UM_GETHOOK, UM_GETCURSOR = 1034, 1116
IDCUR_PAN = 108
SCROLL_KEY = r"SOFTWARE\Quarnel\Rolvik\Class\Scroll"

# The demo's title: "Rolvik demo - line L of N, column C".
DEMO_TITLE = re.compile(rb"line (\d+) of \d+, column (\d+)")
STARTED = re.compile(r"^run: started (.*) \(process (\d+)\)$")

# Where the witness window stands: a notch over it, recorded, shows that X
# delivers wheel input before the same is expected of the demo.
WITNESS = dict(x=700, y=60, w=200, h=60)


def usage_of_script():
    """The comment at the top of scripts/run, as --help is to print it."""
    out = []
    with open(RUN, encoding="utf-8") as f:
        for line in f.read().splitlines()[1:]:
            if not line.startswith("#"):
                break
            line = line[1:]
            out.append(line[1:] if line.startswith(" ") else line)
    return out


def processes_with(var, value):
    """Ids of the processes whose environment has var=value: all that
    scripts/run starts carries its ROLVIK_RUN_STATE."""
    want = ("%s=%s" % (var, value)).encode()
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if want in f.read().split(b"\0") and running(int(pid)):
                    found.append(int(pid))
        except OSError:
            pass
    return found


def command_of(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode("utf-8", "replace").strip()
    except OSError:
        return "?"


def overlap(a, b):
    """Two (left, top, right, bottom) rectangles share some area."""
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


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
        self.flavor_state = os.path.join(self.state, str(harness.FLAVOR))
        self.run_env = dict(self.env.env, ROLVIK_RUN_STATE=self.state, ROLVIK_BIN=BIN,
                            ROLVIK_FLAVOR=str(harness.FLAVOR))
        # Without a display the script starts its own Xvfb and desktop.
        self.own_display_env = dict(self.run_env)
        self.own_display_env.pop("DISPLAY", None)
        self.started = []       # process ids the script reported
        self.runs = []
        # Run last to first: programs, controller, own display, prefix
        # settings, state.
        self.addCleanup(shutil.rmtree, self.state, True)
        self.addCleanup(self.undo_prefix_settings)
        self.addCleanup(self.end_own_display)
        self.addCleanup(self.close_controller)
        self.addCleanup(self.end_started)
        self.watcher = self.start_probe()
        # A fresh profile: the controller makes its first settings.
        self.env.reg("delete", "HKCU\\" + self.scratch_key(r"SOFTWARE\Quarnel"), "/f")

    # --- the script ---------------------------------------------------
    def run_script(self, *args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, env=None):
        """scripts/run ARGS; returns (exit code, its lines on stderr, Popen).
        The programs it reports are ended at the case's end."""
        err_path = os.path.join(self.env.root, "run-stderr-%d.txt" % len(self.started + self.runs))
        self.runs.append(args)
        with open(err_path, "wb") as err:
            p = subprocess.Popen([RUN] + list(args), env=env or self.run_env, stdin=stdin, stdout=stdout,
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
        with open(os.path.join(self.flavor_state, "rolvik.pid")) as f:
            return int(f.read())

    def own_display(self):
        with open(os.path.join(self.flavor_state, "display")) as f:
            return f.read().strip()

    def own_xvfb(self):
        with open(os.path.join(self.flavor_state, "xvfb.pid")) as f:
            return int(f.read())

    def desktop_probe(self, bits=harness.FLAVOR):
        """A probe on the script's own display and desktop, where it sees
        the windows of the programs there; not one the script started."""
        env = dict(self.env.env, DISPLAY=self.own_display(), ROLVIK_RUN_DESKTOP=DESKTOP)
        exe = "Z:" + os.path.join(bin_of(bits), "probe.exe").replace("/", "\\")
        proc = self.env.spawn([os.path.join(bin_of(bits), "RolvikRun.exe"), "start", exe, "--lifetime=120"],
                              env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        probe = Probe(self.env, proc=proc)
        self.addCleanup(self.end_probe, probe)
        return probe

    @staticmethod
    def end_probe(probe):
        """Probe.exit once more, for a case that failed before its own."""
        if not probe.proc.stdin.closed:
            probe.exit()

    def nothing_left(self, limit=15.0):
        """No process of the script's is left: all carry its state folder.
        In a prefix that other programs use (the harness's), Wine's process
        of the script's desktop was seen to end up to 10 s after its display;
        in a prefix of its own the stop ends it at once."""
        left = wait_until(lambda: not processes_with("ROLVIK_RUN_STATE", self.state), limit) or \
            processes_with("ROLVIK_RUN_STATE", self.state)
        return [] if left is True else [command_of(p) for p in left]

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
        if not running(pid):
            return
        hwnd = self.watcher.find(title="Rolvik")
        if hwnd:
            self.watcher.post(hwnd, WM_CLOSE)
        if not wait_until(lambda: not running(pid), 10.0):
            os.killpg(pid, signal.SIGKILL)

    def end_own_display(self):
        """What a case left on the script's own display: ended by the ids the
        script wrote, the Xvfb last."""
        programs = os.path.join(self.flavor_state, "programs")
        pids = []
        for name in sorted(os.listdir(programs)) if os.path.isdir(programs) else []:
            if name.endswith(".pid"):
                with open(os.path.join(programs, name)) as f:
                    pids.append(int(f.read()))
        try:
            pids.append(self.controller_pid())
            xvfb = self.own_xvfb()
        except (FileNotFoundError, ValueError):
            xvfb = None
        for pid in pids + ([xvfb] if xvfb else []):
            if running(pid):
                try:
                    os.killpg(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                wait_until(lambda: not running(pid), 5.0)

    def undo_prefix_settings(self):
        # What the script sets in a prefix for its fonts and for notepad.
        self.env.reg("delete", r"HKCU\Software\Wine\Fonts\Replacements", "/v", "ＭＳ Ｐゴシック", "/f")
        self.env.reg("delete", r"HKCU\Software\Wine\Fonts", "/v", "Path", "/f")
        self.env.reg("delete", r"HKCU\Software\Microsoft\Notepad", "/f")
        self.env.reg("delete", r"HKCU\Software\Wine\Explorer\Desktops", "/v", DESKTOP, "/f")

    # --- input --------------------------------------------------------
    def witness_notch(self, witness, probe=None, x=None):
        """A real notch over the witness window, which records it: X input
        reaches Wine's windows (SKIP otherwise)."""
        probe, x = probe or self.watcher, x or self.x
        x.mousemove(*probe.center(witness))
        probe.clear()
        x.wheel_down()
        self.require_input(probe.wait_for(lambda log: any(e.msg == WM_MOUSEWHEEL for e in log), 5.0),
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

    def missing_program_lines(self, name, env=None):
        rc, lines, _ = self.run_script("--", name, env=env)
        self.assertEqual(127, rc, lines)
        errors = [l for l in lines if name in l]
        self.assertEqual(1, len(errors), lines)
        self.assertTrue(errors[0].startswith("run: no program '%s'" % name), errors)
        # Nothing but the script's own lines: no loader or shell noise.
        self.assertEqual([], [l for l in lines if not l.startswith("run: ")], lines)
        self.assertEqual([], self.started, lines)

    def test_missing_program_is_reported_before_anything_starts(self):
        # Without a display: a start would show as an Xvfb of its own.
        for name in ("notpad", "no-such-program", r"C:\no\such\program.exe", "/no/such/program.exe", "a&b"):
            with self.subTest(name=name):
                self.missing_program_lines(name, env=self.own_display_env)
                for f in ("rolvik.pid", "xvfb.pid", "display"):
                    self.assertFalse(os.path.exists(os.path.join(self.flavor_state, f)), f)
                self.assertEqual([], self.nothing_left(limit=0.0), "left running")

    def test_missing_program_beside_a_running_controller_leaves_it_running(self):
        rc, lines, _ = self.run_script()
        self.assertEqual(0, rc, lines)
        controller = self.controller_pid()
        self.assertTrue(self.controller_answers(), "no controller after scripts/run: %s" % lines)
        self.missing_program_lines("notpad")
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


class RunMessages(RunScriptCase):

    def test_help_prints_the_usage_alone(self):
        out_path = os.path.join(self.env.root, "run-help.txt")
        with open(out_path, "wb") as out:
            rc, lines, _ = self.run_script("--help", stdout=out)
        with open(out_path, encoding="utf-8") as f:
            text = f.read().splitlines()
        self.assertEqual(0, rc)
        self.assertEqual([], lines)
        usage = usage_of_script()
        self.assertEqual(usage, text)
        self.assertIn("  scripts/run --stop", "\n".join(text))
        self.assertFalse([l for l in text if l.startswith(("set ", "root=", "case ", "#"))], text)

    def test_wrong_command_lines_name_the_way(self):
        for args, hint in ((["--frob"], "(see scripts/run --help)"),
                           (["-x"], "(see scripts/run --help)"),
                           (["--stop", "now"], "(see scripts/run --help)"),
                           (["--"], "scripts/run -- notepad"),
                           (["notepad"], "scripts/run -- notepad"),
                           (["winemine", "-x", "a b"], "scripts/run -- winemine -x a b")):
            with self.subTest(args=args):
                rc, lines, _ = self.run_script(*args, env=self.own_display_env)
                self.assertEqual(2, rc, lines)
                self.assertEqual(1, len(lines), lines)
                self.assertTrue(lines[0].startswith("run: ") and lines[0].endswith(hint), lines)
                self.assertFalse(os.path.exists(self.flavor_state), "state made for %s" % args)
                self.assertEqual([], self.nothing_left(limit=0.0))


class RunStop(RunScriptCase):
    """scripts/run on a display of its own, as on a machine without one."""

    def start_demo(self):
        rc, lines, _ = self.run_script("--demo", env=self.own_display_env)
        self.assertEqual(0, rc, lines)
        self.assertTrue(any(l.startswith("run: no usable X display: started Xvfb on ") for l in lines), lines)
        self.demo_pid = self.started_pid(lines, "RolvikDemo.exe")
        self.notepad_pid = self.started_pid(lines, "notepad.exe")
        self.xvfb = self.own_xvfb()
        return lines

    def stop(self, env=None):
        t0 = time.monotonic()
        rc, lines, _ = self.run_script("--stop", env=env or self.own_display_env)
        return rc, lines, time.monotonic() - t0

    def test_demo_has_frames_beside_the_tray_and_about_box_and_stop_ends_all_in_time(self):
        self.start_demo()
        display = self.own_display()
        probe = self.desktop_probe()
        demo = wait_until(lambda: probe.find(cls="RolvikDemo"), WINDOW_LIMIT)
        notepad = wait_until(lambda: probe.find(cls="Notepad"), WINDOW_LIMIT)
        tray = wait_until(lambda: probe.find(cls="Shell_TrayWnd"), WINDOW_LIMIT)
        self.assertTrue(demo and notepad and tray, "demo %s, notepad %s, taskbar %s" % (demo, notepad, tray))
        wait_until(lambda: b"rolvik-demo.txt" in probe.info(notepad)["title"], WINDOW_LIMIT)
        # The about box, opened as the command menu opens it.
        controller = probe.find(title="Rolvik")
        probe.post(controller, WM_COMMAND, IDM_ABOUT)
        about = wait_until(lambda: probe.find(cls="#32770"), WINDOW_LIMIT)
        self.assertTrue(about, "no about box")
        about_rect = probe.rect(about)
        probe.post(about, WM_COMMAND, IDOK)
        self.assertTrue(wait_until(lambda: not probe.find(cls="#32770"), WINDOW_LIMIT), "the about box stays")
        for name, win in (("demo", demo), ("notepad", notepad)):
            rect, client = probe.rect(win), probe.client_rect(win)
            # A frame drawn: a caption above the client area.
            self.assertGreaterEqual(client[1] - rect[1], 15, "%s: no title bar (%s, client %s)" % (name, rect, client))
            self.assertFalse(overlap(rect, probe.rect(tray)), "%s over the taskbar: %s" % (name, rect))
            self.assertFalse(overlap(rect, about_rect), "%s over the about box %s: %s" % (name, about_rect, rect))
        probe.exit()

        rc, lines, took = self.stop()
        self.assertEqual(0, rc, lines)
        self.assertLess(took, STOP_LIMIT, lines)
        for line in ("run: Rolvik.exe ended (its command menu's Close)", "run: RolvikDemo.exe closed",
                     "run: notepad.exe closed", "run: stopped the Xvfb on %s" % display):
            self.assertTrue(any(l.startswith(line) for l in lines), "%r not in %s" % (line, lines))
        self.assertFalse(running(self.xvfb), "the Xvfb runs on")
        self.assertEqual([], self.nothing_left())

    def test_stop_right_after_a_first_demo_ends_everything(self):
        # In a virtual desktop made moments before, a new process's first
        # look at the windows saw none of them: the stop found no window of
        # the controller to close, and left it running.
        self.start_demo()
        rc, lines, _ = self.stop()
        self.assertEqual(0, rc, lines)
        self.assertIn("run: Rolvik.exe ended (its command menu's Close)", lines)
        self.assertTrue(any(l.startswith("run: stopped the Xvfb on ") for l in lines), lines)
        self.assertEqual([], self.nothing_left())

    def test_the_locale_picks_the_language(self):
        have = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
        if "en_us.utf8" not in have:
            self.skipTest("no en_US.UTF-8 locale here (scripts/setup generates it)")
        japanese = "バージョン情報".encode("cp932")    # the about box's title
        for what, change, title, says in (
                ("ROLVIK_LOCALE", {"ROLVIK_LOCALE": "en_US.UTF-8"}, b"About Rolvik", "locale en_US.UTF-8"),
                ("the user's LANG", {"LANG": "en_US.UTF-8", "LC_ALL": None}, b"About Rolvik", "locale en_US.UTF-8"),
                ("a LANG not installed", {"LANG": "xx_YY.UTF-8", "LC_ALL": None}, japanese,
                 "LANG=xx_YY.UTF-8 is not a UTF-8 locale installed here")):
            with self.subTest(what):
                env = dict(self.own_display_env, **{k: v for k, v in change.items() if v is not None})
                for k in [k for k, v in change.items() if v is None]:
                    env.pop(k, None)
                rc, lines, _ = self.run_script(env=env)
                try:
                    self.assertEqual(0, rc, lines)
                    self.assertTrue(any(says in l for l in lines), lines)
                    probe = self.desktop_probe()
                    controller = wait_until(lambda: probe.find(cls="RolvikClass"), WINDOW_LIMIT)
                    self.assertTrue(controller, "no controller window")
                    probe.post(controller, WM_COMMAND, IDM_ABOUT)
                    about = wait_until(lambda: probe.find(cls="#32770"), WINDOW_LIMIT)
                    self.assertTrue(about, "no about box")
                    self.assertEqual(title, probe.info(about)["title"])
                    probe.post(about, WM_COMMAND, IDOK)
                    self.assertTrue(wait_until(lambda: not probe.find(cls="#32770"), WINDOW_LIMIT),
                                    "the about box stays")
                    probe.exit()
                finally:
                    rc, lines, _ = self.stop(env=env)
                self.assertEqual(0, rc, lines)

    def test_a_second_start_keeps_the_running_prefix_and_says_why(self):
        rc, lines, _ = self.run_script(env=self.own_display_env)
        self.assertEqual(0, rc, lines)
        controller = self.controller_pid()
        other = os.path.join(self.state, "other-prefix")
        rc, lines, _ = self.run_script(env=dict(self.own_display_env, WINEPREFIX=other))
        self.assertEqual(0, rc, lines)
        self.assertIn("run: Rolvik.exe still runs in the prefix %s, so that one is used, not WINEPREFIX=%s; "
                      "to use that, scripts/run --stop first" % (self.env.prefix, other), lines)
        self.assertFalse(os.path.exists(other), "a second prefix was made")
        self.assertEqual(controller, self.controller_pid(), "a second controller was started")

    def test_a_program_that_asks_to_save_survives_stop(self):
        rc, lines, _ = self.run_script("--", "notepad", env=self.own_display_env)
        self.assertEqual(0, rc, lines)
        notepad_pid = self.started_pid(lines, "notepad.exe")
        self.xvfb = self.own_xvfb()
        probe = self.desktop_probe()
        notepad = wait_until(lambda: probe.find(cls="Notepad"), WINDOW_LIMIT)
        self.assertTrue(notepad, "no notepad")
        def edit_control():
            l, t, r, b = probe.client_rect(notepad)
            word, cls = probe.window_at((l + r) // 2, (t + b) // 2)
            return int(word, 16) if cls == b"Edit" else 0
        edit = wait_until(edit_control, WINDOW_LIMIT)
        self.assertTrue(edit, "no edit control in notepad")
        # As after typing: notepad asks about a changed text that is not
        # empty. Again until it holds: notepad may still be setting itself up.
        def changed():
            probe.settext(edit, "unsaved")
            probe.send(edit, EM_SETMODIFY, 1)
            time.sleep(0.3)
            return probe.send(edit, EM_GETMODIFY) and probe.send(edit, WM_GETTEXTLENGTH)
        self.assertTrue(wait_until(changed, WINDOW_LIMIT), "notepad's text does not stay changed")
        probe.exit()

        rc, lines, _ = self.stop()
        self.assertNotEqual(0, rc, lines)
        asks = [l for l in lines if l.startswith("run: notepad.exe did not close: it asks ")]
        self.assertEqual(1, len(asks), lines)
        self.assertIn("run: Rolvik.exe ended (its command menu's Close)", lines)
        self.assertTrue(running(notepad_pid), "notepad was ended")
        self.assertTrue(running(self.xvfb), "its display was ended")
        self.assertFalse(any("stopped the Xvfb" in l for l in lines), lines)

        # Answered "no", it ends; the next stop takes the display.
        probe = self.desktop_probe()
        box = wait_until(lambda: probe.find(cls="#32770"), WINDOW_LIMIT)
        self.assertTrue(box, "no question on the display")
        probe.post(box, WM_COMMAND, IDNO)
        self.assertTrue(wait_until(lambda: not running(notepad_pid), WINDOW_LIMIT), "notepad runs on after no")
        probe.exit()
        rc, lines, took = self.stop()
        self.assertEqual(0, rc, lines)
        self.assertLess(took, STOP_LIMIT, lines)
        self.assertTrue(any(l.startswith("run: stopped the Xvfb on ") for l in lines), lines)
        self.assertEqual([], self.nothing_left())

    def test_state_is_kept_per_flavor_and_found_without_it(self):
        other = str(harness.OTHER_BITS)
        rc, lines, _ = self.run_script()
        self.assertEqual(0, rc, lines)
        self.assertTrue(self.controller_answers(), lines)
        controller = self.controller_pid()
        self.assertFalse(os.path.exists(os.path.join(self.state, other)))
        without = dict(self.run_env)
        without.pop("ROLVIK_FLAVOR")
        rc, lines, _ = self.run_script("--status", env=without)
        self.assertEqual(0, rc, lines)
        self.assertTrue(lines[0].startswith("run: Rolvik.exe (%d-bit) runs (process %d)" % (harness.FLAVOR, controller)),
                        lines)
        for args in (["--status"], ["--stop"]):
            rc, lines, _ = self.run_script(*args, env=dict(without, ROLVIK_FLAVOR=other))
            self.assertEqual(["run: Rolvik.exe is not running"], lines, args)
        self.assertTrue(running(controller), "a stop of the other flavor ended it")
        # Not timed: on a display without a window manager Wine's own tray
        # window holds the controller's last call for 2 s.
        rc, lines, _ = self.stop(env=without)
        self.assertEqual(0, rc, lines)
        self.assertEqual(["run: Rolvik.exe ended (its command menu's Close)"], lines)
        self.assertTrue(wait_until(lambda: not running(controller), 5.0), "the controller runs on")


class RunHeadless(RunScriptCase):
    """scripts/run --demo with no display, as a newcomer runs it: in the
    script's own Xvfb and virtual desktop, on which RolvikRun, itself on the
    default desktop, starts the controller and the programs."""

    def demo_position(self, probe, demo):
        m = DEMO_TITLE.search(probe.info(demo)["title"])
        self.assertTrue(m, "demo title %r" % probe.info(demo)["title"])
        return int(m.group(1)), int(m.group(2))

    def settled(self, probe, demo):
        last = self.demo_position(probe, demo)
        while True:
            time.sleep(QUIET)
            now = self.demo_position(probe, demo)
            if now == last:
                return now
            last = now

    def test_demo_notepad_and_the_other_bitness_are_served_and_stop_leaves_nothing(self):
        rc, lines, _ = self.run_script("--demo", env=self.own_display_env)
        self.assertEqual(0, rc, lines)
        self.assertTrue(any(l.startswith("run: no usable X display: started Xvfb on ") for l in lines), lines)
        xvfb = self.own_xvfb()
        # xdotool on the script's display.
        x = XInput(types.SimpleNamespace(env=dict(self.env.env, DISPLAY=self.own_display())))
        probe = self.desktop_probe()
        demo = wait_until(lambda: probe.find(cls="RolvikDemo"), WINDOW_LIMIT)
        notepad = wait_until(lambda: probe.find(cls="Notepad"), WINDOW_LIMIT)
        controller = wait_until(lambda: probe.find(cls="RolvikClass", title="Rolvik"), WINDOW_LIMIT)
        self.assertTrue(demo and notepad and controller,
                        "demo %s, notepad %s, controller %s" % (demo, notepad, controller))
        probe.send(controller, 0)   # its message loop runs: its hooks are in
        lines_per_notch = probe.osinfo()["wheellines"]
        probe.window("witness", cls="RunWitness", **WITNESS)
        self.witness_notch("witness", probe, x)

        self.assertEqual((1, 1), self.demo_position(probe, demo))
        x.mousemove(*probe.center(demo))
        time.sleep(0.2)
        x.wheel_down(3)
        wait_until(lambda: self.demo_position(probe, demo)[0] >= 1 + 3 * lines_per_notch, 5.0)
        self.assertEqual((1 + 3 * lines_per_notch, 1), self.settled(probe, demo), "three notches over the demo")

        wait_until(lambda: b"rolvik-demo.txt" in probe.info(notepad)["title"], WINDOW_LIMIT)
        l, t, r, b = probe.client_rect(notepad)
        point = ((l + r) // 2, (t + b) // 2)
        word, cls = probe.window_at(*point)
        self.assertEqual(b"Edit", cls)
        edit = int(word, 16)
        self.assertEqual(0, probe.send(edit, EM_GETFIRSTVISIBLELINE))
        x.mousemove(*point)
        time.sleep(0.2)
        x.wheel_down()
        wait_until(lambda: probe.send(edit, EM_GETFIRSTVISIBLELINE) != 0, 5.0)
        time.sleep(QUIET)
        self.assertEqual(lines_per_notch, probe.send(edit, EM_GETFIRSTVISIBLELINE),
                         "first line after one notch over notepad")

        # A pan down and right from where the notches left the demo.
        before = self.demo_position(probe, demo)
        cx, cy = probe.center(demo)
        x.mousemove(cx, cy)
        time.sleep(0.2)
        x.mousedown(2)
        try:
            x.mousemove(cx + 2, cy + 2)     # the pan starts at the first move held
            time.sleep(0.3)
            for d in (10, 20, 30, 40):
                x.mousemove(cx + d, cy + d)
                time.sleep(0.05)
            moved = wait_until(lambda: all(a > b for a, b in zip(self.demo_position(probe, demo), before)), 10.0)
        finally:
            x.mouseup(2)
        self.assertTrue(moved, "the pan did not move the demo down and right from %s: %s"
                        % (before, self.demo_position(probe, demo)))

        # A window of the other bitness, where the prefix runs both.
        if harness.FLAVOR == 64 and runs_32bit_code():
            other = self.desktop_probe(bits=OTHER_BITS)
            other.window("other", cls="RunOther", x=700, y=200, w=400, h=300)
            ox, oy = other.center("other")
            x.mousemove(ox, oy)
            self.require_input(other.wait_for(lambda log: any(e.msg == WM_MOUSEMOVE for e in log)),
                               "pointer move over the other bitness's window")
            other.settle()
            other.clear()
            x.wheel_down()
            other.wait_for(lambda log: any(e.msg in (WM_VSCROLL, WM_MOUSEWHEEL) for e in log))
            other.settle(quiet=QUIET)
            got = [e for e in other.take(wins=["other"], msgs=(WM_VSCROLL,)) if e.wparam == SB_LINEDOWN]
            self.assertEqual(lines_per_notch, len(got), "line requests of a notch over a %d-bit window" % OTHER_BITS)
            other.exit()
        probe.exit()

        rc, lines = self.run_script("--stop", env=self.own_display_env)[:2]
        self.assertEqual(0, rc, lines)
        self.assertFalse(running(xvfb), "the Xvfb runs on")
        self.assertEqual([], self.nothing_left())


if __name__ == "__main__":
    import unittest
    unittest.main()
