"""With GetMsgProc installed system-wide by another process (hookhost.exe),
a probe still receives every message exactly as it would without the hook,
and a wheel notch over it is turned into line scroll requests once, also
when the application peeks at the message before it retrieves it."""

import unittest

from harness import (END, HTCLIENT, LPARAM, POSTED, SENT, WPARAM, E2ECase, Msg,
                     SB_ENDSCROLL, SB_LINEDOWN, SB_LINEUP, WM_APP, WM_MOUSEMOVE,
                     WM_MOUSEWHEEL, WM_NCHITTEST, WM_SETCURSOR, WM_USER, WM_VSCROLL,
                     makelong, wheel_wparam)

DESKTOP_KEY = r"Control Panel\Desktop"

# A window away from the screen's centre, where the pointer starts.
WIN = dict(x=40, y=60, w=320, h=220)

PRIVATE = [
    (WM_USER + 1, 0, 0),
    (WM_USER + 100, 0xFFFFFFFF, 0x80000000),
    (WM_APP + 5, 0x12345678, 0x9ABCDEF0),
    (0xC123, 0x00010002, 0xFFFF0000),  # the registered-message range
]

# What reaches the window on a wheel notch besides the wheel message itself
# (hit tests and the title read of the hook, which vary) is left out.
WHEEL_MSGS = (WM_VSCROLL, WM_MOUSEMOVE, WM_MOUSEWHEEL)


def wheel_notch_with_hook(code, wparam, lparam):
    """One notch on platform 400 with WheelScrollLines 3: three requests,
    each followed by SB_ENDSCROLL, all without a scroll bar (lParam 0), then
    a mouse move without buttons that echoes the wheel message's lParam; the
    wheel message itself arrives last, unchanged."""
    seq = []
    for _ in range(3):
        seq.append(Msg(WM_VSCROLL, SENT | WPARAM | LPARAM, code, 0))
        seq.append(Msg(WM_VSCROLL, SENT | WPARAM | LPARAM, SB_ENDSCROLL, 0))
    seq.append(Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, 0, lparam))
    seq.append(Msg(WM_MOUSEWHEEL, POSTED | WPARAM | LPARAM, wparam, lparam))
    return seq + [END]


def wheel_notch_plain(wparam, lparam):
    return [
        Msg(WM_NCHITTEST, SENT | LPARAM, 0, lparam),
        Msg(WM_SETCURSOR, SENT | LPARAM, 0, makelong(HTCLIENT, WM_MOUSEWHEEL)),
        Msg(WM_MOUSEWHEEL, POSTED | WPARAM | LPARAM, wparam, lparam),
        END,
    ]


class HookPassThrough(E2ECase):

    def start(self, hooked, version=None):
        self.doCleanups()
        self.end_programs()
        if version:
            self.set_version(version)
        if hooked:
            self.start_hookhost()
        probe = self.start_probe()
        probe.window("main", cls="ProbeMain", title="probe main", **WIN)
        probe.foreground("main")
        probe.settle()
        probe.clear()
        return probe

    def ensure_wheel_lines(self, probe, lines="3"):
        old = probe.regget(DESKTOP_KEY, "WheelScrollLines")
        want = lines.encode() + b"\0"
        if old != (1, want):
            probe.regset(DESKTOP_KEY, "WheelScrollLines", lines)
            if old is None:
                self.addCleanup(probe.regdelvalue, DESKTOP_KEY, "WheelScrollLines")
            else:
                self.addCleanup(probe.regset, DESKTOP_KEY, "WheelScrollLines",
                                old[1].rstrip(b"\0").decode("cp932"))

    def move_pointer_into(self, probe, win, dx=0, dy=0):
        """Real pointer move to the window's centre (+dx, +dy); returns the
        screen point, or skips when the move never arrived."""
        cx, cy = probe.center(win)
        x, y = cx + dx, cy + dy
        if probe.cursor_pos() == (x, y):
            self.x.mousemove(x + 7, y + 5)
            probe.settle()
        probe.clear()
        self.x.mousemove(x, y)
        got = probe.wait_for(lambda log: any(e.msg == WM_MOUSEMOVE for e in log))
        self.require_input(got, "pointer move to (%d, %d)" % (x, y))
        probe.settle()
        probe.clear()
        return x, y

    def test_posted_private_messages_unchanged(self):
        expected = [Msg(m, POSTED | WPARAM | LPARAM, wp, lp) for m, wp, lp in PRIVATE] + [END]
        for hooked in (False, True):
            with self.subTest(hooked=hooked):
                probe = self.start(hooked)
                for m, wp, lp in PRIVATE:
                    probe.post("main", m, wp, lp)
                probe.settle()
                self.ok_sequence(probe.take(wins=["main"]), expected,
                                 "private messages posted, hook %s" % ("on" if hooked else "off"))

    def test_pointer_moves_unchanged(self):
        for hooked in (False, True):
            with self.subTest(hooked=hooked):
                probe = self.start(hooked)
                l, t, r, b = probe.client_rect("main")
                hwnd = probe.hwnds["main"]
                self.move_pointer_into(probe, "main", -50, -40)
                for dx, dy in ((10, 0), (20, 15), (75, 60)):
                    x, y = probe.center("main")
                    x, y = x + dx, y + dy
                    self.x.mousemove(x, y)
                    got = probe.wait_for(lambda log: any(e.msg == WM_MOUSEMOVE for e in log))
                    self.require_input(got, "pointer move")
                    probe.settle()
                    expected = [
                        Msg(WM_NCHITTEST, SENT | LPARAM, 0, makelong(x, y)),
                        Msg(WM_SETCURSOR, SENT | WPARAM | LPARAM, hwnd, makelong(HTCLIENT, WM_MOUSEMOVE)),
                        Msg(WM_MOUSEMOVE, POSTED | WPARAM | LPARAM, 0, makelong(x - l, y - t)),
                        END,
                    ]
                    self.ok_sequence(probe.take(wins=["main"]), expected,
                                     "pointer to (%d, %d), hook %s" % (x, y, "on" if hooked else "off"))

    def test_real_wheel_unchanged_and_scrolled_once(self):
        for hooked in (False, True):
            with self.subTest(hooked=hooked):
                probe = self.start(hooked)
                self.ensure_wheel_lines(probe)
                x, y = self.move_pointer_into(probe, "main")
                lp = makelong(x, y)
                for button, delta, code, pos in ((5, -120, SB_LINEDOWN, 3), (4, 120, SB_LINEUP, 0)):
                    self.x.click(button)
                    got = probe.wait_for(lambda log: any(e.msg == WM_MOUSEWHEEL for e in log))
                    self.require_input(got, "xdotool click %d" % button)
                    probe.settle()
                    ctx = "click %d, hook %s" % (button, "on" if hooked else "off")
                    log = probe.take(wins=["main"])
                    if hooked:
                        self.ok_sequence([e for e in log if e.msg in WHEEL_MSGS],
                                         wheel_notch_with_hook(code, wheel_wparam(delta), lp), ctx)
                        self.assertEqual((pos, 0), probe.scrollpos("main"), ctx)
                    else:
                        self.ok_sequence(log, wheel_notch_plain(wheel_wparam(delta), lp), ctx)
                        self.assertEqual((0, 0), probe.scrollpos("main"), ctx)

    def test_peeked_wheel_message_routed_once(self):
        """The hook acts when a message is removed from the queue, not when it
        is only looked at: a posted WM_MOUSEWHEEL peeked with PM_NOREMOVE and
        then retrieved gives one set of requests, on NT 4.0 and on a current
        version alike."""
        for version in ("nt40", "win10"):
            with self.subTest(version=version):
                probe = self.start(True, version)
                self.assertEqual(2, probe.osinfo()["platform"])
                self.ensure_wheel_lines(probe)
                x, y = self.move_pointer_into(probe, "main")
                lp = makelong(x, y)
                for delta, code in ((120, SB_LINEUP), (-120, SB_LINEDOWN)):
                    wp = wheel_wparam(delta)
                    self.assertTrue(probe.post_peek("main", WM_MOUSEWHEEL, wp, lp))
                    probe.settle()
                    log = [e for e in probe.take(wins=["main"]) if e.msg in WHEEL_MSGS]
                    self.ok_sequence(log, wheel_notch_with_hook(code, wp, lp),
                                     "%s: posted wheel %+d peeked, then retrieved" % (version, delta))

    def test_real_wheel_in_peeking_loops_routed_once(self):
        """Applications whose loop peeks before every GetMessage, or retrieves
        only with PeekMessage(PM_REMOVE), get one set of requests per notch."""
        for mode in ("peek", "peekremove"):
            with self.subTest(loop=mode):
                probe = self.start(True)
                self.ensure_wheel_lines(probe)
                probe.loop(mode)
                x, y = self.move_pointer_into(probe, "main")
                self.x.click(5)
                got = probe.wait_for(lambda log: any(e.msg == WM_MOUSEWHEEL for e in log))
                self.require_input(got, "xdotool click 5")
                probe.settle()
                log = [e for e in probe.take(wins=["main"]) if e.msg in WHEEL_MSGS]
                self.ok_sequence(log, wheel_notch_with_hook(SB_LINEDOWN, wheel_wparam(-120), makelong(x, y)),
                                 "loop %s, real notch down" % mode)
                self.assertEqual((3, 0), probe.scrollpos("main"))


if __name__ == "__main__":
    unittest.main()
