"""The pan's pace and its release, over a real multi-line Edit of 20000
lines (each line request repaints, some 5 to 18 ms under Xvfb), over a
probe window that takes a request at once, and over probe windows that take
a fixed time for every request (5 and 10 ms, as a repaint would) or for
the repaint after them (70 ms, longer than a step's period): the
button-up ends the pan at once at every distance, the distance sets the
speed (20 lines a second near the anchor, 60 beyond 48 px, by the clock,
whatever a request costs), moving the pointer about is no faster than
resting, and the application sleeps between steps.

Times come from the probe's log (GetTickCount on arrival), set against the
moment xdotool released the button through the offset between the probe's
clock and this process's, read while the probe is idle. The bounds here are
generous (CI may be a loaded 2-core machine); scripts/bench measures the
figures."""

import os
import re
import sys
import time

from harness import BIN, SB_LINEDOWN, WM_MBUTTONUP, WM_VSCROLL, wait_until
from pan_support import PAN_MSGS, QUIET, PanCase

RELEASE_BOUND_MS = 300      # the pan promises 100 ms; the old repeat took 2.5 s
REST = 2.0                  # seconds of rest for a speed figure


def host_ms():
    return time.monotonic() * 1000.0


class PaceCase(PanCase):
    """One probe frame: the 20000-line Edit on the left, a window that
    scrolls at once, two that take 5 and 10 ms a request, and one that
    takes 70 ms to repaint, all children (so the button held over one keeps
    its moves in it)."""

    def setUp(self):
        super().setUp()
        p = self.probe
        p.window("frame", cls="PaceFrame", title="pace frame", x=10, y=60, w=1000, h=640)
        p.control("edit", cls="Edit", parent="frame", x=0, y=0, w=196, h=640, items=20000)
        p.window("quick", cls="PaceQuick", parent="frame", x=200, y=0, w=196, h=640)
        p.window("cost5", cls="PaceCost5", parent="frame", x=400, y=0, w=196, h=640, cost=5)
        p.window("cost10", cls="PaceCost10", parent="frame", x=600, y=0, w=196, h=640, cost=10)
        p.window("paint70", cls="PacePaint70", parent="frame", x=800, y=0, w=196, h=640, paintcost=70)
        p.foreground("frame")
        self.offset = self.clock_offset()

    def clock_offset(self):
        """The probe's clock minus this process's, in ms, from the quickest
        of a few round trips."""
        best = None
        for _ in range(5):
            t0 = host_ms()
            probe_now, _ = self.probe.clock()
            t1 = host_ms()
            if best is None or t1 - t0 < best[0]:
                best = (t1 - t0, probe_now - (t0 + t1) / 2)
        return best[1]

    def anchor_of(self, win):
        l, t, r, _ = self.probe.client_rect(win)
        return (l + r) // 2, t + 80

    def rest_at(self, win, dy):
        """A pan started over win, the pointer dy px below the anchor."""
        ax, ay = self.anchor_of(win)
        self.begin_pan((ax, ay))
        self.move_held(ax, ay + dy)

    def release(self):
        """Lets go; returns the probe-clock time of the release."""
        t = host_ms()
        self.x.mouseup(2)
        return t + self.offset

    def requests(self, log, win):
        return [e for e in log if e.win == win and e.msg == WM_VSCROLL and e.wparam == SB_LINEDOWN]


class PanRelease(PaceCase):

    def test_button_up_ends_the_pan_at_once_at_every_distance(self):
        figures = []
        for win in ("edit", "quick", "cost10"):
            for dy in (20, 60, 200):
                with self.subTest(win=win, dy=dy):
                    ctx = "%s, %d px below the anchor" % (win, dy)
                    self.rest_at(win, dy)
                    time.sleep(0.6)
                    t_up = self.release()
                    self.probe.settle(quiet=QUIET, limit=10.0)
                    log = self.probe.take(msgs=PAN_MSGS)
                    reqs = self.requests(log, win)
                    ups = [i for i, e in enumerate(log) if e.msg == WM_MBUTTONUP]
                    self.assertEqual(1, len(ups), "%s: one button-up: %s" % (ctx, log))
                    self.assertGreaterEqual(len(reqs), 3, "%s: the pan did not run" % ctx)
                    after = [e for e in log[ups[0]:] if e.msg == WM_VSCROLL]
                    self.assertEqual([], after, "%s: requests after the button-up" % ctx)
                    up_ms = log[ups[0]].t - t_up
                    last_ms = reqs[-1].t - t_up
                    figures.append("%s: button-up %+.0f ms, last request %+.0f ms" % (ctx, up_ms, last_ms))
                    self.assertLess(up_ms, RELEASE_BOUND_MS, "%s: the button-up came %.0f ms late" % (ctx, up_ms))
                    self.assertLess(last_ms, RELEASE_BOUND_MS,
                                    "%s: a request %.0f ms after the release" % (ctx, last_ms))
                    self.assertTrue(self.quiet(), "%s: the pan went on" % ctx)
        sys.stdout.write("    note: release under Wine: %s\n" % "; ".join(figures))


class PanSpeed(PaceCase):

    def setUp(self):
        super().setUp()
        self.busy = {}   # (win, dy): the share of the rest the window spent taking requests

    def lines_per_second(self, win, dy):
        """Lines requested per second over a rest of REST seconds (from the
        log's own times), the Edit's first visible line before and after,
        and the probe's CPU share over the rest."""
        self.rest_at(win, dy)
        time.sleep(0.3)
        top0 = self.probe.topline("edit")
        self.probe.clear()
        w0, c0 = self.probe.clock()
        time.sleep(REST)
        w1, c1 = self.probe.clock()
        log = self.probe.take(msgs=PAN_MSGS)
        top1 = self.probe.topline("edit")
        self.release()
        self.probe.settle(quiet=QUIET, limit=10.0)
        self.probe.clear()
        reqs = [e for e in self.requests(log, win) if w0 <= e.t <= w1]
        self.assertGreaterEqual(len(reqs), 10, "%s, %d px: the pan did not repeat: %s" % (win, dy, log))
        rate = 1000.0 * len(reqs) / (w1 - w0)
        # The steps: lines, and from the first request to the closing move.
        steps, n, t = [], 0, None
        for e in log:
            if e.win == win and e.msg == WM_VSCROLL and e.wparam == SB_LINEDOWN:
                n += 1
                t = e.t if t is None else t
            elif e.win == win and e.msg == 0x0200 and e.sent and n:
                steps.append((n, t, e.t))
                n, t = 0, None
        busy = sum(min(end, w1) - max(start, w0) for _, start, end in steps if end > w0 and start < w1)
        self.busy[win, dy] = busy / float(w1 - w0)
        if os.environ.get("PACE_DEBUG"):
            sys.stdout.write("    steps %s %d: %s\n" % (win, dy, " ".join(
                "%d@%d-%d" % (k, a - w0, b - w0) for k, a, b in steps)))
        return rate, top1 - top0, (c1 - c0) / float(w1 - w0)

    def figures_of(self, wins, distances):
        figures = {}
        for win in wins:
            for dy in distances:
                figures[win, dy] = self.lines_per_second(win, dy)
        return figures, "; ".join("%s %d px: %.1f lines/s (CPU %.0f %%)" % (w, d, f[0], 100 * f[2])
                                  for (w, d), f in sorted(figures.items()))

    def test_distance_sets_the_speed_whatever_a_request_costs(self):
        figures, note = self.figures_of(("quick", "cost5", "cost10"), (20, 60))
        sys.stdout.write("    note: resting pan under Wine: %s\n" % note)
        # 20 steps a second, a line a step near the anchor, three far out:
        # the clock sets the pace, so a window that takes 5 or 10 ms for a
        # request scrolls as fast as one that takes none.
        for win, least in (("quick", 2.8), ("cost5", 2.8), ("cost10", 2.5)):
            ratio = figures[win, 60][0] / figures[win, 20][0]
            self.assertGreaterEqual(ratio, least, "%s, 60 px / 20 px: %.2f (%s)" % (win, ratio, note))
            self.assertLessEqual(ratio, 3.6, "%s, 60 px / 20 px: %.2f (%s)" % (win, ratio, note))
            self.assertTrue(12 <= figures[win, 20][0] <= 26, "%s at 20 px (%s)" % (win, note))
        # The application sleeps between steps.
        self.assertLess(figures["quick", 60][2], 0.5, note)

    def test_a_slow_repaint_keeps_the_pace(self):
        # Each step is followed by a repaint longer than the period: the next
        # step comes late and sends the lines of the periods it missed.
        figures, note = self.figures_of(("paint70",), (20, 60))
        sys.stdout.write("    note: resting pan, 70 ms repaints, under Wine: %s\n" % note)
        self.assertTrue(16 <= figures["paint70", 20][0] <= 24, note)
        self.assertTrue(50 <= figures["paint70", 60][0] <= 66, note)

    def test_a_real_edit_pans_faster_far_out(self):
        # The Edit's cost per line is the machine's (5 to 50 ms seen here,
        # by the load): far out the pan sends it 60 lines a second, or keeps
        # it busy taking them when it cannot take that many.
        figures, note = self.figures_of(("edit",), (20, 60))
        busy = self.busy["edit", 60]
        note += "; busy with requests %.0f %% of the rest at 60 px" % (100 * busy)
        sys.stdout.write("    note: resting pan over an Edit under Wine: %s\n" % note)
        edit = figures["edit", 60][0] / figures["edit", 20][0]
        # (The window of 70 ms repaints above is the case that holds on any
        # machine; this one allows for the machine's load.)
        self.assertTrue(edit >= 1.8 or busy >= 0.6, "Edit, 60 px / 20 px: %.2f (%s)" % (edit, note))
        for dy in (20, 60):
            rate, lines, _ = figures["edit", dy]
            self.assertGreater(lines, 0.6 * rate * REST, "the Edit scrolled %d lines at %d px" % (lines, dy))

    def test_moving_about_is_no_faster_than_resting(self):
        ax, ay = self.anchor_of("quick")
        self.begin_pan((ax, ay))
        self.move_held(ax, ay + 25)
        w0, _ = self.probe.clock()
        # Real moves, one after another, all in the one-line band below.
        deadline = time.monotonic() + REST
        n = 0
        while time.monotonic() < deadline:
            self.x.mousemove(ax + (n % 7) * 3, ay + 25 + (n % 5) * 4)
            n += 1
        w1, _ = self.probe.clock()
        log = self.probe.take(msgs=PAN_MSGS)
        self.release()
        self.probe.settle(quiet=QUIET, limit=5.0)
        moves = [e for e in log if e.win == "quick" and e.msg == 0x0200 and not e.sent]
        self.require_input(len(moves) > 20, "pointer moves with the button held (%d)" % len(moves))
        reqs = [e for e in self.requests(log, "quick") if w0 <= e.t <= w1]
        rate = 1000.0 * len(reqs) / (w1 - w0)
        sys.stdout.write("    note: moving about: %d moves, %.0f lines/s\n" % (len(moves), rate))
        self.assertLess(rate, 30, "%d moves in %.1f s gave %.0f lines a second" % (len(moves), REST, rate))
        self.assertGreater(rate, 8, "the pan did not keep its pace while the pointer moved")


def hold_at(case, ax, ay, dy):
    """The middle button down 20 px left of (ax, ay), the pan started there,
    then the pointer left dy px below it (above when negative)."""
    case.x.mousemove(ax - 20, ay)
    time.sleep(0.3)
    case.x.mousedown(2)
    time.sleep(0.2)
    case.x.mousemove(ax, ay)
    time.sleep(0.3)
    case.x.mousemove(ax, ay + dy)
    time.sleep(0.3)


class PanNotepad(PanCase):
    """Wine's own notepad with a text file of 20000 lines: a real program
    whose Edit repaints on every line. Its view is read from outside
    (EM_GETFIRSTVISIBLELINE through the probe)."""

    def open_notepad(self):
        path = os.path.join(self.env.root, "pan-lines-%d.txt" % os.getpid())
        with open(path, "w", newline="") as f:
            f.write("\r\n".join("line %d" % i for i in range(20000)))
        self.addCleanup(os.remove, path)
        self.start_program("notepad.exe", ["Z:" + path.replace("/", "\\")])
        top = wait_until(lambda: self.probe.find(cls="Notepad"), 30.0)
        self.assertTrue(top, "notepad's window did not appear")
        seen = []

        def view():
            # The frame shows before its Edit has been made and laid out.
            l, t, r, b = self.probe.rect(top)
            anchor = ((l + r) // 2, t + 120)
            word, cls = self.probe.window_at(*anchor)
            seen[:] = [(l, t, r, b), cls]
            return (int(word, 16), anchor) if cls == b"Edit" and b - t > 300 else None
        got = wait_until(view, 15.0)
        self.assertTrue(got, "no notepad view of some height under the anchor: %s" % seen)
        edit, anchor = got
        self.assertTrue(wait_until(lambda: self.probe.cmd("topline", hex(edit)) == "0", 10.0))
        return edit, anchor

    def topline(self, edit):
        return int(self.probe.cmd("topline", hex(edit)))

    def test_notepad_pans_by_distance_and_stops_at_the_release(self):
        edit, (ax, ay) = self.open_notepad()
        figures, rates, takes = [], {}, {}
        for dy in (20, 60):
            hold_at(self, ax, ay, dy)
            top0, t0 = self.topline(edit), host_ms()
            time.sleep(REST)
            top1, t1 = self.topline(edit), host_ms()
            self.require_input(top1 > top0, "a pan in notepad at %d px (line %d to %d)" % (dy, top0, top1))
            rates[dy] = 1000.0 * (top1 - top0) / (t1 - t0)
            released = host_ms()
            self.x.mouseup(2)
            # When the view last moved, polled until it has been still for 0.5 s.
            last_top, last_change = self.topline(edit), host_ms()
            while host_ms() - last_change < 500 and host_ms() - released < 5000:
                time.sleep(0.01)
                now = self.topline(edit)
                if now != last_top:
                    last_top, last_change = now, host_ms()
            late_ms = max(0.0, last_change - released)
            past = last_top - top1
            # How fast notepad takes lines at all, under the machine's load
            # of the moment.
            n, ms = (int(w) for w in self.probe.cmd("linerate", hex(edit), 1000).split())
            takes[dy] = 1000.0 * n / max(ms, 1)
            figures.append("%d px: %.0f lines/s, view still %.0f ms after the release, %d lines after the last "
                           "reading before it; notepad takes %.0f lines/s sent back to back"
                           % (dy, rates[dy], late_ms, past, takes[dy]))
            self.assertLess(late_ms, RELEASE_BOUND_MS, "notepad at %d px: %s" % (dy, figures[-1]))
            # Before the release the pan went on at its pace for a moment.
            self.assertLess(past, 0.6 * rates[dy] + 10, "notepad at %d px: %s" % (dy, figures[-1]))
            self.x.mousemove(ax - 20, ay)
            time.sleep(0.3)
        sys.stdout.write("    note: notepad under Wine: %s\n" % "; ".join(figures))
        # At least twice the near pace far out (the promise is three times),
        # or, where a loaded machine lets notepad take fewer lines than
        # that, most of what it takes.
        self.assertGreaterEqual(rates[60], min(2.0 * rates[20], 0.7 * takes[60]), "; ".join(figures))


class PanDemo(PanCase):
    """The demo window of scripts/run --demo, a program of our own that
    scrolls only by requests and paints as a well-behaved program does: the
    lines it moves in a rest of REST seconds at 20, 60 and 200 px (the last
    one upwards, so that the text does not run out), read from its title."""

    TITLE = re.compile(rb"line (\d+) of \d+, column (\d+)")

    def test_the_demo_moves_by_the_distance(self):
        self.start_program(os.path.join(BIN, "RolvikDemo.exe"), ["40", "60", "490", "600"])
        demo = wait_until(lambda: self.probe.find(cls="RolvikDemo"), 30.0)
        self.assertTrue(demo, "the demo window did not appear")

        def line():
            m = self.TITLE.search(self.probe.info(demo)["title"])
            return int(m.group(1)) if m else None
        self.assertTrue(wait_until(lambda: line() == 1, 10.0), "the demo does not show line 1")
        l, t, r, b = self.probe.rect(demo)
        ax, ay = (l + r) // 2, (t + b) // 2
        moved = {}
        for dy in (20, 60, -200):
            hold_at(self, ax, ay, dy)
            top0 = line()
            time.sleep(REST)
            top1 = line()
            self.x.mouseup(2)
            self.require_input(top1 != top0, "a pan in the demo at %d px" % dy)
            moved[dy] = abs(top1 - top0)
            self.x.mousemove(ax - 20, ay)
            time.sleep(0.5)
        note = ", ".join("%d px: %d lines" % (abs(dy), n) for dy, n in moved.items())
        sys.stdout.write("    note: the demo under Wine, lines moved in %.0f s: %s\n" % (REST, note))
        # 40, 120 and 120 on a quiet machine; the demo's painting is the
        # machine's, so the bounds allow for load.
        self.assertTrue(0.6 * 40 <= moved[20] <= 1.2 * 40, note)
        self.assertGreaterEqual(moved[60], 1.5 * moved[20], note)
        self.assertGreaterEqual(moved[-200], 1.5 * moved[20], note)
        self.assertLessEqual(max(moved[60], moved[-200]), 1.2 * 120, note)
