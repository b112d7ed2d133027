"""Middle-button pan, end to end: the real controller, a probe window in
another process and real input from xdotool. The first move with the button
held starts the pan where the pointer is; every later move shows the cursor
of its offset from that anchor, and the move out of the dead zone steps at
once; while the pointer rests outside the dead zone the pan's own wake-ups
repeat the step at a fixed pace, unseen by the application; a move without
the button or the button-up ends it; the pan switch of a class only prevents
the start."""

import sys
import time

from harness import (END, LPARAM, MK_MBUTTON, MK_SHIFT, POSTED, SENT, WM_MBUTTONDOWN,
                     WM_MBUTTONUP, WM_MOUSEMOVE, WPARAM, Msg, ok_sequence)
from pan_support import (IDCUR_PAN, PAN_KEY, PAN_MSGS, QUIET, REST_SECONDS, SCROLL_KEY, D, L, MainWindowCase,
                         PanCase, R, U, count_steps, rest_table, step_table)

# Offset from the anchor -> cursor id, horizontal and vertical requests as
# (code, count). Per axis more than 16 pixels moves, more than 48 moves by
# three; both bounds strict.
OFFSETS = [
    # dx, dy, cursor, horizontal, vertical
    (16, -16, 108, None, None),       # corners of the dead zone
    (-16, 16, 108, None, None),
    (17, 0, 111, (R, 1), None),
    (48, 0, 111, (R, 1), None),
    (49, 0, 111, (R, 3), None),
    (-17, 0, 113, (L, 1), None),
    (-48, 0, 113, (L, 1), None),
    (-49, 0, 113, (L, 3), None),
    (0, -17, 110, None, (U, 1)),
    (0, -49, 110, None, (U, 3)),
    (0, 17, 112, None, (D, 1)),
    (0, 48, 112, None, (D, 1)),
    (0, 49, 112, None, (D, 3)),
    (-16, -60, 110, None, (U, 3)),    # x still inside: vertical only
    (17, -17, 114, (R, 1), (U, 1)),
    (60, 17, 115, (R, 3), (D, 1)),
    (-17, 17, 116, (L, 1), (D, 1)),
    (-49, -20, 117, (L, 3), (U, 1)),
]


class PanStart(MainWindowCase):

    def test_first_move_starts_the_pan_where_the_pointer_is(self):
        ax, ay = self.anchor
        press = (ax - 40, ay)
        log = self.begin_pan(self.anchor, press_at=press)
        neutral = self.cur[IDCUR_PAN]
        ok_sequence(log, [
            Msg(WM_MBUTTONDOWN, POSTED | WPARAM | LPARAM, MK_MBUTTON, self.lp(*press), cursor=neutral),
            # the first move only starts the pan, 40 px from the press
            Msg(WM_MOUSEMOVE, POSTED | WPARAM | LPARAM, MK_MBUTTON, self.lp(ax, ay), cursor=neutral),
            END], "press, then the first move with the button held")
        self.assertTrue(self.quiet(), "the pointer was re-set after the start")

        # 10 px from the first move but 50 px from the press: the anchor is
        # the first move's position, so this is inside the dead zone.
        self.move_held(ax + 10, ay)
        self.probe.settle(quiet=QUIET)
        ok_sequence(self.probe.take(msgs=PAN_MSGS), self.dead_step(self.lp(ax + 10, ay)),
                    "10 px right of the anchor, 50 px right of the press")
        self.assertTrue(self.quiet(), "the pointer was re-set in the dead zone")

        self.x.mouseup(2)
        self.probe.settle(quiet=QUIET)
        lp = self.lp(ax + 10, ay)
        ok_sequence(self.probe.take(msgs=PAN_MSGS), [
            Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, 0, lp),
            Msg(WM_MBUTTONUP, POSTED | WPARAM | LPARAM, 0, lp),
            END], "button-up")

    def test_each_offset_sends_its_requests_and_shows_its_cursor(self):
        ax, ay = self.anchor
        self.begin_pan(self.anchor)
        home = self.lp(ax, ay)
        for dx, dy, cursor, h, v in OFFSETS:
            with self.subTest(dx=dx, dy=dy):
                ctx = "offset (%d, %d)" % (dx, dy)
                x, y = ax + dx, ay + dy
                self.probe.clear()
                self.move_held(x, y)
                if h is None and v is None:
                    self.probe.settle(quiet=QUIET)
                    ok_sequence(self.probe.take(msgs=PAN_MSGS), self.dead_step(self.lp(x, y)), ctx)
                    self.assertTrue(self.quiet(), "%s: the pointer was re-set in the dead zone" % ctx)
                    self.move_held(ax, ay)
                    self.probe.settle(quiet=QUIET)
                    ok_sequence(self.probe.take(msgs=PAN_MSGS), self.dead_step(home), ctx + ", back")
                    continue
                time.sleep(REST_SECONDS)
                self.x.mousemove(ax, ay)
                self.probe.settle(quiet=QUIET, limit=5.0)
                log = self.probe.take(msgs=PAN_MSGS)
                self.check_excursion(log, h, v, self.lp(x, y), self.cur[cursor], home, ctx)
                self.assertTrue(self.quiet(), "%s: steps went on at the anchor" % ctx)

    def test_requests_name_the_scroll_bars_beside_the_window(self):
        # A view with a vertical scroll bar control just right of it and a
        # horizontal one just below: each axis names its own bar.
        p = self.probe
        p.window("view", cls="PanView", parent="main", x=20, y=20, w=400, h=300)
        p.scrollbar("vbar", "main", vertical=True, x=424, y=20, w=16, h=300)
        p.scrollbar("hbar", "main", vertical=False, x=20, y=324, w=400, h=16)
        bars = (p.hwnds["hbar"], p.hwnds["vbar"])
        cx, cy = p.center("view")
        self.begin_pan((cx, cy))
        x, y = cx + 30, cy + 60
        self.move_held(x, y)
        time.sleep(REST_SECONDS)
        self.x.mousemove(cx, cy)
        p.settle(quiet=QUIET, limit=5.0)
        lp = self.lp(x, y, "view")
        n = self.check_excursion(p.take(msgs=PAN_MSGS, wins=["view"]), (R, 1), (D, 3), lp, self.cur[115],
                                 self.lp(cx, cy, "view"), "offset (30, 60) over a view with scroll bars",
                                 win="view", bars=bars)
        self.assertEqual((min(100, 3 * n), min(100, n)), p.scrollpos("view"),
                         "the view's positions (0 to 100) after %d steps" % n)


class PanRest(MainWindowCase):

    def test_pan_repeats_while_resting_outside_the_dead_zone(self):
        """With no input at all the pan's wake-ups repeat the step; the
        application retrieves nothing for them. The rate is reported here and
        bounded in test_pan_pace."""
        ax, ay = self.anchor
        self.begin_pan(self.anchor)
        figures = []
        for dx, dy, cursor, h, v in ((30, 0, 111, (R, 1), None), (60, 60, 115, (R, 3), (D, 3))):
            ctx = "resting at (%d, %d)" % (dx, dy)
            x, y = ax + dx, ay + dy
            self.move_held(x, y)
            time.sleep(0.2)
            self.probe.clear()
            t0 = time.monotonic()
            time.sleep(1.0)
            log = self.probe.take(msgs=PAN_MSGS)
            t1 = time.monotonic()
            n = count_steps(log, h, v)
            self.assertGreaterEqual(n, 3, "%s: the pan did not repeat by itself" % ctx)
            ok_sequence(log, rest_table("main", h, v, self.lp(x, y), self.cur[cursor], n, moved=False) + [END],
                        "%s, %d steps with no input" % (ctx, n))
            figures.append("%s: %d steps in %.2f s (%.0f/s)" % (ctx, n, t1 - t0, n / (t1 - t0)))
            self.x.mousemove(ax, ay)
            self.probe.settle(quiet=QUIET, limit=5.0)
            self.probe.clear()
            self.assertTrue(self.quiet(), "%s: steps went on in the dead zone" % ctx)
        sys.stdout.write("    note: resting pan under Wine: %s\n" % "; ".join(figures))


class PanEnd(MainWindowCase):

    def test_move_without_the_button_ends_the_pan(self):
        ax, ay = self.anchor
        self.begin_pan(self.anchor)
        # Quiet in the dead zone, then a retrieved move without MK_MBUTTON.
        self.probe.post("main", WM_MOUSEMOVE, 0, self.lp(ax, ay))
        self.probe.settle(quiet=QUIET)
        ok_sequence(self.probe.take(msgs=PAN_MSGS),
                    [Msg(WM_MOUSEMOVE, POSTED | WPARAM | LPARAM, 0, self.lp(ax, ay)), END],
                    "posted move without the button")
        # With the button still held the next move starts a new pan, here.
        self.move_held(ax + 35, ay)
        self.probe.settle(quiet=QUIET)
        ok_sequence(self.probe.take(msgs=PAN_MSGS), self.dead_step(self.lp(ax + 35, ay)),
                    "35 px right of the old anchor: a new start, nothing sent")
        self.assertTrue(self.quiet(), "the pointer was re-set at the new start")
        # 35 px from the new anchor: one request (70 px from the old: three).
        x = ax + 70
        self.move_held(x, ay)
        time.sleep(REST_SECONDS)
        self.x.mousemove(ax + 35, ay)
        self.probe.settle(quiet=QUIET, limit=5.0)
        self.check_excursion(self.probe.take(msgs=PAN_MSGS), (R, 1), None, self.lp(x, ay), self.cur[111],
                             self.lp(ax + 35, ay), "35 px right of the new anchor")

    def test_move_without_the_button_stops_a_repeating_pan(self):
        ax, ay = self.anchor
        self.begin_pan(self.anchor)
        x = ax + 30
        self.move_held(x, ay)
        time.sleep(REST_SECONDS)
        self.probe.post("main", WM_MOUSEMOVE, 0, self.lp(x, ay))
        self.probe.settle(quiet=QUIET, limit=5.0)
        self.assertTrue(self.quiet(), "the pan went on after a move without the button")
        log = self.probe.take(msgs=PAN_MSGS)
        n = count_steps(log, (R, 1), None)
        self.assertGreaterEqual(n, 2, "the pan did not repeat before the buttonless move")
        lp = self.lp(x, ay)
        ok_sequence(log, rest_table("main", (R, 1), None, lp, self.cur[111], n) + [
            Msg(WM_MOUSEMOVE, POSTED | WPARAM | LPARAM, 0, lp),  # the buttonless move: nothing after it
            END], "resting 30 px right, then a move without the button")

    def test_button_up_ends_the_pan_and_resends_the_move(self):
        ax, ay = self.anchor
        self.begin_pan(self.anchor)
        self.move_held(ax + 5, ay + 5)
        self.probe.settle(quiet=QUIET)
        self.probe.clear()
        self.x.mouseup(2)
        self.probe.settle(quiet=QUIET)
        lp = self.lp(ax + 5, ay + 5)
        ok_sequence(self.probe.take(msgs=PAN_MSGS), [
            # sent by the hook to the button-up's window, with its wParam
            # and lParam, before the application retrieves the button-up
            Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, 0, lp, win="main"),
            Msg(WM_MBUTTONUP, POSTED | WPARAM | LPARAM, 0, lp, win="main"),
            END], "button-up in the dead zone")
        # Pressed again without a move: had the pan survived, this move would
        # be 35 px from its anchor and scroll; it is a new start instead.
        self.press_middle()
        self.probe.settle(quiet=QUIET)
        self.probe.clear()
        self.move_held(ax + 35, ay)
        self.probe.settle(quiet=QUIET)
        ok_sequence(self.probe.take(msgs=PAN_MSGS), self.dead_step(self.lp(ax + 35, ay)),
                    "first move after a new press")

    def test_button_up_with_shift_during_a_repeating_pan(self):
        ax, ay = self.anchor
        self.begin_pan(self.anchor)
        x = ax - 30
        self.move_held(x, ay)
        time.sleep(REST_SECONDS)
        self.x.keydown("shift")
        self.x.mouseup(2)
        self.probe.settle(quiet=QUIET, limit=5.0)
        self.x.keyup("shift")
        self.assertTrue(self.quiet(), "the pan went on after the button-up")
        log = self.probe.take(msgs=PAN_MSGS)
        ups = [i for i, e in enumerate(log) if e.msg == WM_MBUTTONUP]
        self.assertEqual(1, len(ups), "one button-up: %s" % log)
        up = log[ups[0]]
        self.require_input(up.wparam == MK_SHIFT, "Shift held at the button-up (wParam 0x%x)" % up.wparam)
        lp = self.lp(x, ay)
        n = count_steps(log, (L, 1), None)
        self.assertGreaterEqual(n, 2, "the pan did not repeat before the button-up")
        ok_sequence(log, rest_table("main", (L, 1), None, lp, self.cur[113], n) + [
            Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, MK_SHIFT, lp, win="main"),
            Msg(WM_MBUTTONUP, POSTED | WPARAM | LPARAM, MK_SHIFT, lp, win="main"),
            END], "resting 30 px left, then the button-up with Shift")

    def test_button_up_without_a_pan_resends_the_move(self):
        ax, ay = self.anchor
        self.place_pointer(ax, ay)
        self.x.click(2)
        got = self.probe.wait_for(lambda log: any(e.msg == WM_MBUTTONUP for e in log))
        self.require_input(got, "middle click")
        self.probe.settle(quiet=QUIET)
        lp = self.lp(ax, ay)
        ok_sequence(self.probe.take(msgs=PAN_MSGS), [
            Msg(WM_MBUTTONDOWN, POSTED | WPARAM | LPARAM, MK_MBUTTON, lp, cursor=self.cur[IDCUR_PAN]),
            Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, 0, lp, win="main"),
            Msg(WM_MBUTTONUP, POSTED | WPARAM | LPARAM, 0, lp, win="main"),
            END], "click without a move")


class PanSwitch(PanCase):
    """Two windows side by side; the pan switch (and the scroll switch) of
    the right one's class is off. They are children of one frame: under
    Xvfb without a window manager, X holds the pointer for the top-level
    window where the button went down, and Wine delivers no move with the
    button held over another top-level window."""

    def setUp(self):
        super().setUp()
        p = self.probe
        p.window("frame", cls="PanFrame", title="pan frame", x=100, y=150, w=600, h=400)
        p.window("on", cls="PanOn", parent="frame", x=0, y=0, w=300, h=400)
        p.window("off", cls="PanOff", parent="frame", x=300, y=0, w=300, h=400)
        p.foreground("frame")
        self.set_value(PAN_KEY + "PanOff", "FALSE")
        self.set_value(SCROLL_KEY + "PanOff", "FALSE")

    def test_switch_off_prevents_the_start_over_its_class_only(self):
        p = self.probe
        ox, oy = p.center("off")
        self.place_pointer(ox, oy)
        self.press_middle()
        for x in (ox + 10, ox + 40, ox + 80):
            self.move_held(x, oy)
        self.probe.settle(quiet=QUIET)
        log = p.take(msgs=PAN_MSGS)
        expected = [Msg(WM_MBUTTONDOWN, POSTED | WPARAM | LPARAM, MK_MBUTTON, self.client_lp("off", ox, oy),
                        win="off", cursor="arrow")]  # no neutral pan cursor either
        for x in (ox + 10, ox + 40, ox + 80):
            expected.append(Msg(WM_MOUSEMOVE, POSTED | WPARAM | LPARAM, MK_MBUTTON,
                                self.client_lp("off", x, oy), win="off", cursor="arrow"))
        ok_sequence(log, expected + [END], "moves over a class with the pan switched off")
        self.assertTrue(self.quiet(), "something happened over the switched-off class")

        # Into the other class with the button still held: the pan starts
        # there, at the first move.
        cx, cy = p.center("on")
        self.move_held(cx, cy)
        self.probe.settle(quiet=QUIET)
        ok_sequence(p.take(msgs=PAN_MSGS), step_table("on", None, None, self.client_lp("on", cx, cy),
                                                      self.cur[IDCUR_PAN]), "first move over a class with panning on")
        x = cx - 30
        self.move_held(x, cy)
        time.sleep(REST_SECONDS)
        self.x.mousemove(cx, cy)
        p.settle(quiet=QUIET, limit=5.0)
        self.check_excursion(p.take(msgs=PAN_MSGS), (L, 1), None, self.client_lp("on", x, cy), self.cur[113],
                             self.client_lp("on", cx, cy), "30 px left of the anchor over 'on'", win="on")

    def test_no_switch_is_consulted_during_a_pan(self):
        p = self.probe
        l, t, r, b = p.client_rect("on")
        anchor = (r - 20, (t + b) // 2)
        self.begin_pan(anchor)
        # 80 px right: over the switched-off class; the requests go to the
        # window under the pointer, scroll switch or not.
        x, y = anchor[0] + 80, anchor[1]
        self.move_held(x, y)
        time.sleep(REST_SECONDS)
        self.x.mousemove(*anchor)
        p.settle(quiet=QUIET, limit=5.0)
        n = self.check_excursion(p.take(msgs=PAN_MSGS), (R, 3), None, self.client_lp("off", x, y), self.cur[111],
                                 self.client_lp("on", *anchor), "80 px right of the anchor, over 'off'", win="off")
        self.assertEqual((0, min(100, 3 * n)), p.scrollpos("off"))

    def test_press_and_release_over_switched_off_class_resend_the_move(self):
        p = self.probe
        ox, oy = p.center("off")
        self.place_pointer(ox, oy)
        self.press_middle()
        self.move_held(ox + 30, oy)
        self.x.mouseup(2)
        p.settle(quiet=QUIET)
        lp = self.client_lp("off", ox + 30, oy)
        ok_sequence(p.take(msgs=PAN_MSGS), [
            Msg(WM_MBUTTONDOWN, POSTED | WPARAM | LPARAM, MK_MBUTTON, self.client_lp("off", ox, oy), cursor="arrow"),
            Msg(WM_MOUSEMOVE, POSTED | WPARAM | LPARAM, MK_MBUTTON, lp, cursor="arrow"),
            Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, 0, lp, win="off"),
            Msg(WM_MBUTTONUP, POSTED | WPARAM | LPARAM, 0, lp, win="off"),
            END], "no pan: the button-up still re-sends the move")
