"""The controller on a named desktop of its own, in a 64-bit prefix (where
the flavors put thread hooks from a thread of their own): a notch over a
probe window on that desktop, of the flavor's own bitness and of the other,
gets the lines per notch as line requests, once.

    NamedDesktop   the controller started on the desktop by a program that
                   is not on it (STARTUPINFO.lpDesktop, as scripts/run starts
                   it in its virtual desktop), alone (the other bitness by
                   the fallback) and from the package with its companion;
                   and started as explorer's program (explorer /desktop=NAME)

The desktop has no size in the prefix, so Wine shows it without a window
of its own: its windows stand on the display as the default desktop's do,
and nothing of it covers the display once its programs are gone.
"""

import os
import shutil
import subprocess

from harness import (BIN, FLAVOR, OTHER_BITS, SB_LINEDOWN, WM_CLOSE, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_VSCROLL,
                     E2ECase, Probe, bin_of, runs_32bit_code, wait_until)
from test_companion import make_package

NAME = "RolvikNamed"
START_LIMIT = 20.0
QUIET = 0.5
OWN = dict(x=100, y=150, w=400, h=300)
OTHER = dict(x=600, y=150, w=400, h=300)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class NamedDesktop(E2ECase):

    ARCH = "win64"
    NEEDS_BOTH = FLAVOR == 32

    def probe_on_desktop(self, bits):
        """A probe started on the desktop as RolvikRun starts programs, its
        pipes this process's."""
        run = os.path.join(bin_of(bits), "RolvikRun.exe")
        proc = self.env.spawn([run, "start", windows_path(os.path.join(bin_of(bits), "probe.exe")), "--lifetime=120"],
                              env=dict(self.env.env, ROLVIK_RUN_DESKTOP=NAME), stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        probe = Probe(self.env, proc=proc)
        self.addCleanup(probe.exit)
        return probe

    def start_controller(self, way, exe):
        self.way = way
        if way == "lpDesktop":
            argv = [os.path.join(BIN, "RolvikRun.exe"), "start", windows_path(exe)]
            env = dict(self.env.env, ROLVIK_RUN_DESKTOP=NAME)
        else:
            argv = ["explorer", "/desktop=" + NAME, windows_path(exe)]
            env = self.env.env
        proc = self.env.spawn(argv, env=env)
        self.addCleanup(self.env.kill, proc)
        hwnd = wait_until(lambda: self.probes[0].find(cls="RolvikClass", title="Rolvik"), START_LIMIT)
        self.assertTrue(hwnd, "no controller window on the desktop (%s)" % way)
        # Closed, so that its hooks go; its process by its id if that fails.
        self.addCleanup(self.close_controller, hwnd, proc)
        # Its hooks are in before its message loop answers.
        self.probes[0].send(hwnd, 0)

    def close_controller(self, hwnd, proc):
        """explorer does not wait for its program: the controller is known
        by its window and ended by its process id when Close fails."""
        pid = int(self.probes[0].info(hwnd)["pid"], 0)
        self.probes[0].post(hwnd, WM_CLOSE)
        if not wait_until(lambda: not self.probes[0].find(cls="RolvikClass", title="Rolvik"), 10.0):
            self.env.run(["taskkill", "/F", "/PID", str(pid)], timeout=30)
        # RolvikRun ends with its program; explorer stays for seconds with
        # the desktop, which nothing needs once the controller has gone.
        try:
            proc.wait(10 if self.way == "lpDesktop" else 0)
        except subprocess.TimeoutExpired:
            self.env.kill(proc)

    def line_requests_of_a_notch(self, probe, win):
        x, y = probe.center(win)
        self.x.mousemove(x, y)
        self.require_input(probe.wait_for(lambda log: any(e.msg == WM_MOUSEMOVE for e in log)),
                           "pointer move over %s" % win)
        probe.settle()
        probe.clear()
        self.x.wheel_down()
        self.require_input(probe.wait_for(lambda log: any(e.msg in (WM_VSCROLL, WM_MOUSEWHEEL) for e in log)),
                           "notch over %s" % win)
        probe.settle(quiet=QUIET)
        return len([e for e in probe.take(wins=[win], msgs=(WM_VSCROLL,)) if e.wparam == SB_LINEDOWN])

    def served_there(self, way, package):
        """The probes first, as applications that run before the controller;
        then a notch over each."""
        self.env.reg("delete", r"HKCU\SOFTWARE\Quarnel", "/f")
        self.addCleanup(self.env.reg, "delete", r"HKCU\SOFTWARE\Quarnel", "/f")
        self.probes = [self.probe_on_desktop(FLAVOR)]
        self.probes[0].window("own", cls="DesktopOwn", **OWN)
        if runs_32bit_code():
            self.probes.append(self.probe_on_desktop(OTHER_BITS))
            self.probes[1].window("other", cls="DesktopOther", **OTHER)
        exe = os.path.join(BIN, "Rolvik.exe")
        if package:
            pkg = make_package(self.env.root)
            self.addCleanup(shutil.rmtree, pkg, True)
            exe = os.path.join(pkg, "x64" if FLAVOR == 64 else "", "Rolvik.exe")
        self.start_controller(way, exe)
        lines = self.probes[0].osinfo()["wheellines"]
        for probe, win, bits in zip(self.probes, ("own", "other"), (FLAVOR, OTHER_BITS)):
            with self.subTest(bits=bits):
                self.assertEqual(lines, self.line_requests_of_a_notch(probe, win),
                                 "line requests of a notch over a %d-bit window (%s)" % (bits, way))

    def test_started_on_it_alone(self):
        self.served_there("lpDesktop", package=False)

    def test_started_on_it_with_the_companion(self):
        if not runs_32bit_code():
            self.skipTest("no companion where the machine runs no 32-bit code")
        self.served_there("lpDesktop", package=True)

    def test_explorers_program(self):
        self.served_there("explorer", package=False)


if __name__ == "__main__":
    import unittest
    unittest.main()
