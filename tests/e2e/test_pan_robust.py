"""The pan and the middle click where things go away: no controller at all
(cursor requests give 0, and 0 is what gets set), the window under the
pointer destroyed while the pan repeats, the button released where no window
of the panning process is, a button-up that belongs to no window. Nothing
hangs, nothing crashes, and the pan state comes out right."""

import sys
import time

from harness import (END, HTCLIENT, LPARAM, MK_MBUTTON, MK_SHIFT, POSTED, SENT, WM_MBUTTONDOWN, WM_MBUTTONUP,
                     WM_MOUSEMOVE, WM_NCDESTROY, WM_SETCURSOR, WPARAM, Msg, makelong, ok_sequence)
from pan_support import (MAIN, PAN_MSGS, QUIET, REST_SECONDS, D, L, MainWindowCase, PanCase, R, count_steps,
                         rest_table)

PING_LIMIT = 3.0


class NoController(PanCase):
    """RolvikD's hooks installed by the hook host; no window titled
    "Rolvik" exists."""
    WITH_CONTROLLER = False

    def setUp(self):
        super().setUp()
        self.host = self.start_hookhost(callwndproc=True)
        self.probe.window("main", cls="PanMain", title="pan main", **MAIN)
        self.probe.foreground("main")
        self.assertEqual(0, self.probe.find(title="Rolvik"))

    def test_pan_and_press_without_controller(self):
        p = self.probe
        ax, ay = p.center("main")
        lp = lambda x, y: self.client_lp("main", x, y)  # noqa: E731
        log = self.begin_pan((ax, ay))
        # SetCursor(0): the cursor request went nowhere and gave 0
        ok_sequence(log, [
            Msg(WM_MBUTTONDOWN, POSTED | WPARAM | LPARAM, MK_MBUTTON, lp(ax - 20, ay), cursor="0"),
            Msg(WM_MOUSEMOVE, POSTED | WPARAM | LPARAM, MK_MBUTTON, lp(ax, ay), cursor="0"),
            END], "press and first move without a controller")

        # CallWndProc: the pan cursor it asks for is 0 as well.
        hwnd = p.hwnds["main"]
        slp = makelong(HTCLIENT, WM_MBUTTONUP)
        p.send("main", WM_SETCURSOR, hwnd, slp, cursor="ibeam")
        ok_sequence([e for e in p.take(wins=["main"]) if e.msg == WM_SETCURSOR and e.lparam == slp],
                    [Msg(WM_SETCURSOR, SENT | WPARAM | LPARAM, hwnd, slp, cursor_in="0"), END],
                    "WM_SETCURSOR during a pan without a controller")

        # Steps still deliver their requests, and repeat.
        x = ax + 30
        self.move_held(x, ay)
        time.sleep(0.2)
        p.clear()
        t0 = time.monotonic()
        time.sleep(1.0)
        log = p.take(msgs=PAN_MSGS)
        t1 = time.monotonic()
        n = count_steps(log, (R, 1), None)
        self.assertGreaterEqual(n, 3, "the pan did not repeat")
        ok_sequence(log, rest_table("main", (R, 1), None, lp(x, ay), "0", n, moved=False) + [END],
                    "%d steps at rest without a controller" % n)
        sys.stdout.write("    note: resting pan without a controller: %d steps in %.2f s (%.0f/s)\n"
                         % (n, t1 - t0, n / (t1 - t0)))
        self.x.mousemove(ax, ay)
        p.settle(quiet=QUIET, limit=5.0)
        self.x.mouseup(2)
        p.settle(quiet=QUIET)
        p.clear()

        # A Shift press asks a controller that is not there: nothing
        # happens, nothing waits.
        self.place_pointer(ax, ay)
        self.x.keydown("shift")
        self.x.click(2)
        self.x.keyup("shift")
        got = p.wait_for(lambda log: any(e.msg == WM_MBUTTONUP for e in log))
        self.require_input(got, "Shift middle click")
        p.settle(quiet=QUIET)
        log = p.take(msgs=PAN_MSGS)
        self.require_input(log and log[0].wparam & MK_SHIFT, "Shift at the press")
        ok_sequence(log, [
            Msg(WM_MBUTTONDOWN, POSTED | WPARAM | LPARAM, MK_MBUTTON | MK_SHIFT, lp(ax, ay)),
            Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, MK_SHIFT, lp(ax, ay)),
            Msg(WM_MBUTTONUP, POSTED | WPARAM | LPARAM, MK_SHIFT, lp(ax, ay)),
            END], "Shift middle click without a controller")
        t = time.monotonic()
        p.cmd("ping", timeout=PING_LIMIT)
        self.assertLess(time.monotonic() - t, PING_LIMIT)


class WindowsGoAway(MainWindowCase):

    def ping(self):
        self.assertEqual("pong", self.probe.cmd("ping", timeout=PING_LIMIT))

    def test_window_under_the_pointer_destroyed_while_the_pan_repeats(self):
        p = self.probe
        p.window("victim", cls="PanVictim", parent="main", x=100, y=100, w=300, h=200)
        ax, ay = p.center("victim")
        self.begin_pan((ax, ay))
        x = ax + 30
        lp_victim, lp_main = self.client_lp("victim", x, ay), self.client_lp("main", x, ay)
        self.move_held(x, ay)
        time.sleep(REST_SECONDS)
        p.destroy("victim")
        time.sleep(REST_SECONDS)
        self.ping()
        self.x.mousemove(ax, ay)
        p.settle(quiet=QUIET, limit=5.0)
        log = p.take(msgs=PAN_MSGS + (WM_NCDESTROY,))
        gone = [i for i, e in enumerate(log) if e.msg == WM_NCDESTROY and e.win == "victim"]
        self.assertEqual(1, len(gone), "victim destroyed once")
        before, after = log[:gone[0]], log[gone[0] + 1:]
        n = count_steps(before, (R, 1), None)
        self.assertGreaterEqual(n, 2, "the pan did not repeat over the victim")
        ok_sequence(before, rest_table("victim", (R, 1), None, lp_victim, self.cur[111], n) + [END],
                    "over the victim, %d steps" % n)
        # From then on the steps go to the window now under the pointer,
        # their closing moves placed in it; then the move back.
        n = count_steps(after, (R, 1), None)
        self.assertGreaterEqual(n, 2, "the pan did not go on over the parent: %s" % after)
        ok_sequence(after, rest_table("main", (R, 1), None, lp_main, self.cur[111], n, moved=False)
                    + self.dead_step(self.client_lp("main", ax, ay)), "victim gone, over its parent, %d steps" % n)
        p.clear()
        self.x.mouseup(2)
        p.settle(quiet=QUIET)
        lp = self.client_lp("main", ax, ay)
        ok_sequence(p.take(msgs=PAN_MSGS), [
            Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, 0, lp, win="main"),
            Msg(WM_MBUTTONUP, POSTED | WPARAM | LPARAM, 0, lp, win="main"),
            END], "button-up after the victim went")

    def test_top_level_window_destroyed_during_a_pan(self):
        p = self.probe
        # beside the main window, over nothing else
        p.window("top", cls="PanTop", title="pan top", x=760, y=120, w=250, h=250)
        p.foreground("top")
        ax, ay = p.center("top")
        mx, my = p.center("main")
        # X gives the button-up to the window that had the press; once that
        # is destroyed a release over the bare desktop reaches no Wine window
        # and Wine would think the button held from then on. This case
        # releases over the main window; should it fail before, a click
        # there puts Wine's button state right for the cases after it.
        self.addCleanup(self.x.run, "click", 2)
        self.addCleanup(self.x.mousemove, mx, my)
        self.begin_pan((ax, ay))
        self.move_held(ax + 30, ay)
        time.sleep(REST_SECONDS)
        p.destroy("top")
        time.sleep(REST_SECONDS)
        self.ping()
        # The pan goes on where the pointer arrives next, against the anchor
        # it had: far to the left and below, three requests per axis.
        p.clear()
        self.move_held(mx, my)
        time.sleep(REST_SECONDS)
        p.clear()
        time.sleep(REST_SECONDS)
        lp = self.client_lp("main", mx, my)
        log = p.take(msgs=PAN_MSGS)
        n = count_steps(log, (L, 3), (D, 3))
        self.assertGreaterEqual(n, 2, "the pan did not go on over the main window")
        ok_sequence(log, rest_table("main", (L, 3), (D, 3), lp, self.cur[116], n, moved=False) + [END],
                    "top-level window gone, resting over main, %d steps" % n)
        self.x.mouseup(2)
        p.settle(quiet=QUIET, limit=5.0)
        self.assertTrue(self.quiet(), "the pan went on after the button-up")
        self.ping()
        log = p.take(msgs=PAN_MSGS)
        ups = [i for i, e in enumerate(log) if e.msg == WM_MBUTTONUP]
        self.assertEqual(1, len(ups), "one button-up: %s" % log)
        ok_sequence(log[ups[0] - 1:], [
            Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, 0, lp, win="main"),
            Msg(WM_MBUTTONUP, POSTED | WPARAM | LPARAM, 0, lp, win="main"),
            END], "button-up over main")

    def test_button_released_outside_every_window(self):
        p = self.probe
        ax, ay = self.anchor
        self.begin_pan(self.anchor)
        # Beyond the probe's window, over no window of any program but the
        # desktop.
        l, t, r, b = p.rect("main")
        ox, oy = r + 100, b + 100
        self.assertEqual("0x", p.window_at(ox, oy)[0][:2], "a window of the probe at (%d, %d)" % (ox, oy))
        p.clear()
        self.x.mousemove(ox, oy)
        p.settle(quiet=QUIET, limit=5.0)
        self.x.mouseup(2)
        time.sleep(QUIET)
        self.ping()
        # Under Xvfb Wine delivers nothing to the probe while the pointer is
        # outside its windows; what it had before is the move to the edge.
        left = p.take(msgs=PAN_MSGS)
        self.assertTrue(all(e.msg == WM_MOUSEMOVE for e in left), "%s" % left)
        # Back without the button: the pan ends without a request.
        p.clear()
        self.x.mousemove(ax + 30, ay)
        p.settle(quiet=QUIET)
        ok_sequence(p.take(msgs=PAN_MSGS),
                    [Msg(WM_MOUSEMOVE, POSTED | WPARAM | LPARAM, 0, self.lp(ax + 30, ay)), END],
                    "back over the window, 30 px from the old anchor, no button")
        self.assertTrue(self.quiet())
        # The next press and move start a new pan.
        log = self.begin_pan((ax + 30, ay), press_at=(ax + 10, ay))
        ok_sequence(log, [
            Msg(WM_MBUTTONDOWN, POSTED | WPARAM | LPARAM, MK_MBUTTON, self.lp(ax + 10, ay)),
            Msg(WM_MOUSEMOVE, POSTED | WPARAM | LPARAM, MK_MBUTTON, self.lp(ax + 30, ay)),
            END], "a new pan")

    def test_button_up_of_no_window_ends_the_pan(self):
        p = self.probe
        ax, ay = self.anchor
        self.begin_pan(self.anchor)
        # A WM_MBUTTONUP posted to the thread: the move re-sent to its window
        # (none) goes nowhere, and the pan ends.
        p.post_thread(WM_MBUTTONUP, 0, self.lp(ax, ay))
        p.settle(quiet=QUIET)
        self.ping()
        self.assertEqual([], p.take(msgs=PAN_MSGS))
        self.move_held(ax + 35, ay)
        p.settle(quiet=QUIET)
        ok_sequence(p.take(msgs=PAN_MSGS), self.dead_step(self.lp(ax + 35, ay)),
                    "35 px from the old anchor after the button-up: a new start")
