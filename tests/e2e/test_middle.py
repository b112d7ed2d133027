"""Middle-button press actions, end to end with the real controller and real
input: with Shift, Ctrl or both (Alt or not) the controller is asked to
start the program of that combination, seen as the program's own record of
its command line; without them the "DoubleClick" setting gives a left double
click at the pointer (not with Alt), and the neutral pan cursor shows where
panning is on. The press always reaches the application unchanged; the
middle button's own double-click message does nothing."""

import time

from harness import (END, LPARAM, MK_CONTROL, MK_LBUTTON, MK_MBUTTON, MK_SHIFT, POSTED, SENT,
                     WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MBUTTONDBLCLK, WM_MBUTTONDOWN,
                     WM_MBUTTONUP, WM_MOUSEMOVE, WM_SYSKEYDOWN, WPARAM, Msg, ok_sequence)
from pan_support import (DOUBLECLICK_KEY, EXE_KEYS, IDCUR_PAN, PAN_KEY, PAN_MSGS, QUIET, REST_SECONDS,
                         UM_GETHOOK, PanCase, R, count_steps, rest_table)

VK_MENU = 0x12
MK_BITS = {"shift": MK_SHIFT, "ctrl": MK_CONTROL, "alt": 0}
LAUNCH_LIMIT = 10.0

TAGS = {1: "/shift-program", 2: "/ctrl-program", 3: "/shift-ctrl-program"}


def press_release(win, lp, mk, cursor):
    """The press (with the cursor after it), the move the hook sends at the
    button-up, the button-up."""
    return [
        Msg(WM_MBUTTONDOWN, POSTED | WPARAM | LPARAM, MK_MBUTTON | mk, lp, win=win, cursor=cursor),
        Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, mk, lp, win=win),
        Msg(WM_MBUTTONUP, POSTED | WPARAM | LPARAM, mk, lp, win=win),
    ]


def left_double_click(win, lp, held=MK_MBUTTON):
    """The four synthesized left events, at the pointer, while the middle
    button is still held (held)."""
    return [
        Msg(WM_LBUTTONDOWN, POSTED | WPARAM | LPARAM, MK_LBUTTON | held, lp, win=win),
        Msg(WM_LBUTTONUP, POSTED | WPARAM | LPARAM, held, lp, win=win),
        Msg(WM_LBUTTONDBLCLK, POSTED | WPARAM | LPARAM, MK_LBUTTON | held, lp, win=win),
        Msg(WM_LBUTTONUP, POSTED | WPARAM | LPARAM, held, lp, win=win),
    ]


class MiddleCase(PanCase):

    def setUp(self):
        super().setUp()
        p = self.probe
        # CS_DBLCLKS, so that a double click shows as such
        p.window("main", cls="MidMain", title="middle main", x=150, y=120, w=500, h=400, flags=("dblclks",))
        p.window("nopan", cls="MidNoPan", title="middle no pan", x=680, y=120, w=300, h=400, flags=("dblclks",))
        self.set_value(PAN_KEY + "MidNoPan", "FALSE")
        for code, tag in TAGS.items():
            self.set_value(EXE_KEYS[code], self.launch_command(tag))
        self.spot = 0

    def next_point(self, win="main"):
        """A fresh pointer position for each press, so that two presses of
        one case never make a double click by accident."""
        l, t, r, b = self.probe.client_rect(win)
        self.spot += 1
        return l + 40 + 25 * (self.spot % 14), t + 60 + 25 * (self.spot // 14)

    def set_double_click(self, text):
        if text is None:
            self.probe.regdelkey(DOUBLECLICK_KEY)
        else:
            self.set_value(DOUBLECLICK_KEY, text)

    def press(self, win, keys=(), release=True, clicks=1):
        """A real middle click (or press) with keys held, at a fresh point
        over win, which is made the foreground window for the keys. SKIPs
        when the press or a key never arrived. Returns (point, lParam)."""
        self.probe.foreground(win)
        x, y = self.next_point(win)
        self.place_pointer(x, y)
        for k in keys:
            self.x.keydown(k)
        try:
            if clicks > 1:
                self.x.click(2, clicks)
            elif release:
                self.x.click(2)
            else:
                self.x.mousedown(2)
        finally:
            for k in reversed(keys):
                self.x.keyup(k)
        want = WM_MBUTTONUP if release else WM_MBUTTONDOWN
        got = self.probe.wait_for(lambda log: sum(e.msg == want for e in log) >= clicks)
        self.require_input(got, "middle %s" % ("click" if release else "press"))
        down = [e for e in got if e.msg == WM_MBUTTONDOWN][0]
        mk = sum(MK_BITS[k] for k in keys)
        self.require_input(down.wparam & (MK_SHIFT | MK_CONTROL) == mk,
                           "keys %s at the press (wParam 0x%x)" % ("+".join(keys), down.wparam))
        if "alt" in keys:
            self.require_input(any(e.msg == WM_SYSKEYDOWN and e.wparam == VK_MENU for e in got),
                               "Alt before the press")
        self.probe.settle(quiet=QUIET)
        return (x, y), self.client_lp(win, x, y)

    def wait_launches(self, before, n=1, watch=QUIET):
        """The programs started after `before` had been, once n of them have
        been seen (or the limit ran out) and `watch` seconds more passed."""
        deadline = time.monotonic() + LAUNCH_LIMIT
        while len(self.launches()) < before + n and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(watch)
        # the controller's thread is free again (the probe waits up to 3 s)
        self.probe.send(self.ctl_hwnd, UM_GETHOOK, 0)
        return self.launches()[before:]

    def expected_command(self, code):
        return self.launch_command(TAGS[code]).encode("latin-1")


class MiddleLaunch(MiddleCase):

    def test_shift_ctrl_and_both_launch_their_programs_alt_or_not(self):
        # The double click is on: a launching press does not consult it.
        self.set_double_click("TRUE")
        cases = [
            (("shift",), 1), (("ctrl",), 2), (("shift", "ctrl"), 3),
            (("alt", "shift"), 1), (("alt", "ctrl"), 2), (("alt", "shift", "ctrl"), 3),
        ]
        for keys, code in cases:
            with self.subTest(keys="+".join(keys)):
                before = len(self.launches())
                self.probe.clear()
                _, lp = self.press("main", keys)
                started = self.wait_launches(before)
                self.assertEqual([self.expected_command(code)], started,
                                 "%s: programs started" % "+".join(keys))
                mk = sum(MK_BITS[k] for k in keys)
                # no pan cursor (the arrow of the class stays), no double click
                ok_sequence(self.probe.take(msgs=PAN_MSGS), press_release("main", lp, mk, "arrow") + [END],
                            "%s middle click" % "+".join(keys))

    def test_middle_double_click_message_triggers_nothing(self):
        # With Shift: one program for the press, none for the double click.
        before = len(self.launches())
        self.probe.clear()
        _, lp = self.press("main", ("shift",), clicks=2)
        started = self.wait_launches(before, watch=2.0)
        self.assertEqual([self.expected_command(1)], started, "Shift double click: programs started")
        seq = press_release("main", lp, MK_SHIFT, "arrow")
        ok_sequence(self.probe.take(msgs=PAN_MSGS), seq + [
            Msg(WM_MBUTTONDBLCLK, POSTED | WPARAM | LPARAM, MK_MBUTTON | MK_SHIFT, lp, cursor="arrow"),
            seq[1], seq[2], END], "Shift double click")

        # Plain: the press shows the neutral pan cursor, the double click
        # leaves the class's arrow.
        self.probe.clear()
        _, lp = self.press("main", clicks=2)
        seq = press_release("main", lp, 0, self.cur[IDCUR_PAN])
        ok_sequence(self.probe.take(msgs=PAN_MSGS), seq + [
            Msg(WM_MBUTTONDBLCLK, POSTED | WPARAM | LPARAM, MK_MBUTTON, lp, cursor="arrow"),
            seq[1], seq[2], END], "plain double click")
        self.assertEqual([], self.wait_launches(before + 1, n=0), "a plain double click started a program")


class MiddleDoubleClick(MiddleCase):

    def test_double_click_setting(self):
        cases = [("TRUE", True), (None, False), ("FALSE", False), ("true", False), ("TRUE ", False), ("", False)]
        for text, on in cases:
            with self.subTest(value=text):
                self.set_double_click(text)
                self.probe.clear()
                (x, y), lp = self.press("main", release=False)
                self.probe.settle(quiet=QUIET)
                self.x.mouseup(2)
                self.probe.settle(quiet=QUIET)
                down, move, up = press_release("main", lp, 0, self.cur[IDCUR_PAN])
                expected = [down] + (left_double_click("main", lp) if on else []) + [move, up, END]
                ok_sequence(self.probe.take(msgs=PAN_MSGS), expected, "DoubleClick %r" % text)
        self.assertEqual([], self.launches(), "a plain press started a program")

    def test_alt_gives_no_double_click_but_the_pan_cursor(self):
        self.set_double_click("TRUE")
        self.probe.clear()
        _, lp = self.press("main", ("alt",))
        ok_sequence(self.probe.take(msgs=PAN_MSGS), press_release("main", lp, 0, self.cur[IDCUR_PAN]) + [END],
                    "Alt middle click, DoubleClick TRUE")
        # Panning off for the class: Alt shows nothing.
        self.probe.clear()
        _, lp = self.press("nopan", ("alt",))
        ok_sequence(self.probe.take(msgs=PAN_MSGS), press_release("nopan", lp, 0, "arrow") + [END],
                    "Alt middle click over a class with panning off")
        self.assertEqual([], self.launches(), "Alt alone started a program")

    def test_double_click_where_panning_is_off_shows_no_pan_cursor(self):
        self.set_double_click("TRUE")
        self.probe.clear()
        _, lp = self.press("nopan", release=False)
        self.x.mouseup(2)
        self.probe.settle(quiet=QUIET)
        down, move, up = press_release("nopan", lp, 0, "arrow")
        ok_sequence(self.probe.take(msgs=PAN_MSGS), [down] + left_double_click("nopan", lp) + [move, up, END],
                    "plain press over a class with panning off")


class MiddlePressThenDrag(MiddleCase):

    def drag(self, start, lp_press, context):
        """Continue a held press: first move (the pan starts), a rest 30 px
        to the right (steps), back, release."""
        x0, y0 = start
        ax, ay = x0 + 20, y0
        self.move_held(ax, ay)
        self.probe.settle(quiet=QUIET)
        x = ax + 30
        self.move_held(x, ay)
        time.sleep(REST_SECONDS)
        self.x.mousemove(ax, ay)
        self.probe.settle(quiet=QUIET, limit=5.0)
        self.x.mouseup(2)
        self.probe.settle(quiet=QUIET)
        return (ax, ay), (x, ay)

    def check_drag(self, log, anchor, out, context):
        lp_anchor, lp_out = self.client_lp("main", *anchor), self.client_lp("main", *out)
        n = count_steps(log, (R, 1), None)
        self.assertGreaterEqual(n, 2, "%s: no pan: %s" % (context, log))
        ok_sequence(log,
                    # the first move only starts the pan
                    self.dead_step(lp_anchor)[:-1]
                    + rest_table("main", (R, 1), None, lp_out, self.cur[111], n)
                    + self.dead_step(lp_anchor)[:-1]
                    + [Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, 0, lp_anchor),
                       Msg(WM_MBUTTONUP, POSTED | WPARAM | LPARAM, 0, lp_anchor), END],
                    "%s: start, %d steps 30 px right, back, release" % (context, n))

    def test_double_click_and_pan_from_one_press(self):
        self.set_double_click("TRUE")
        self.probe.clear()
        start, lp = self.press("main", release=False)
        self.probe.settle(quiet=QUIET)
        log = self.probe.take(msgs=PAN_MSGS)
        ok_sequence(log, [Msg(WM_MBUTTONDOWN, POSTED | WPARAM | LPARAM, MK_MBUTTON, lp, cursor=self.cur[IDCUR_PAN])]
                    + left_double_click("main", lp) + [END], "press with DoubleClick TRUE")
        anchor, out = self.drag(start, lp, "drag")
        self.check_drag(self.probe.take(msgs=PAN_MSGS), anchor, out, "drag after a double-clicking press")

    def test_launching_press_then_drag_still_pans(self):
        before = len(self.launches())
        self.probe.clear()
        start, lp = self.press("main", ("ctrl",), release=False)
        ok_sequence(self.probe.take(msgs=PAN_MSGS),
                    [Msg(WM_MBUTTONDOWN, POSTED | WPARAM | LPARAM, MK_MBUTTON | MK_CONTROL, lp, cursor="arrow"), END],
                    "Ctrl press: no pan cursor")
        self.assertEqual([self.expected_command(2)], self.wait_launches(before), "Ctrl press: programs started")
        anchor, out = self.drag(start, lp, "drag")
        self.check_drag(self.probe.take(msgs=PAN_MSGS), anchor, out, "drag after a launching press")
