"""64-bit applications in a 64-bit prefix (wine64 beside wine32): the
64-bit probe runs beside the 32-bit one, and real input reaches both."""

import os
import re
import subprocess

from harness import (BIN, END, LPARAM, POSTED, WPARAM, E2ECase, Msg, WM_CLOSE, WM_MOUSEMOVE, WM_MOUSEWHEEL,
                     wait_until)

UM_GETHOOK = 1034


class Win64Prefix(E2ECase):
    ARCH = "win64"

    def test_probes_of_both_bitnesses(self):
        p64 = self.start_probe(bits=64)
        p32 = self.start_probe()
        self.assertEqual(64, p64.osinfo()["bits"])
        self.assertEqual(32, p32.osinfo()["bits"])
        p64.window("w64", cls="Probe64", x=100, y=100, w=300, h=200)
        x, y = p64.center("w64")
        self.x.mousemove(x, y)
        self.require_input(p64.wait_for(lambda log: any(e.msg == WM_MOUSEMOVE for e in log)),
                           "pointer move over the 64-bit probe")
        p64.settle()
        p64.clear()
        self.x.wheel_down()
        got = p64.wait_for(lambda log: any(e.msg == WM_MOUSEWHEEL for e in log))
        self.require_input(got, "wheel notch over the 64-bit probe")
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
        return re.findall(r"^[0-9a-f]+:trace:hook:NtUserSetWindowsHookEx (WH_\w+) \S+ \S+ -> 0x[0-9a-f]+",
                          text, re.M)


class LowLevelHookWin64(ControllerHooks, E2ECase):
    ARCH = "win64"

    def test_installed_after_the_others(self):
        self.assertEqual(["WH_GETMESSAGE", "WH_CALLWNDPROC", "WH_MOUSE_LL"], self.run_controller(),
                         "hooks installed, in order")


class LowLevelHookWin32(ControllerHooks, E2ECase):
    def test_none_in_a_32bit_prefix(self):
        for version, expected in (("nt40", ["WH_GETMESSAGE", "WH_CALLWNDPROC"]),
                                  ("win95", ["WH_GETMESSAGE"])):
            with self.subTest(version):
                self.set_version(version)
                self.assertEqual(expected, self.run_controller(), "hooks installed on %s" % version)
                self.end_programs()
