"""Watch, then decide: over a class with no stored scroll switch the library
lets the application handle the wheel message first and sends its requests
only when the window's scroll position did not move by itself; it
remembers the answer per process and class.

Windows of our own, each of a class of its own, in one probe process with
the real controller resident:
    ignores     knows nothing of the wheel (DefWindowProcA): the first notch's
                requests come after the wheel message, later ones before it
    itself      scrolls itself on the wheel: no request, ever
    atend       scrolls itself, but starts at the end of its range: the notch
                that cannot move teaches nothing (requests as always), the
                next one that can shows that it scrolls by itself
    animates    scrolls itself later, from a timer: one doubled notch at most
    forced      scrolls itself, switch "TRUE": requests at once, every notch
    never       switch "FALSE": nothing
and the same for the horizontal wheel (real tilts) and, on generation 95,
for the wheel driver's registered message.
"""

import time

from harness import END, SB_LINEDOWN, SB_LINEUP, WM_HSCROLL, WM_MOUSEHWHEEL, WM_MOUSEWHEEL, WM_VSCROLL, makelong, \
    wait_until, wheel_wparam
from test_wheel import SB_LINELEFT, SB_LINERIGHT, SCROLL_KEY, SCROLL_MAX, WheelGroup, arrival, delivery

LINES = 3
# The probe's own wheel handling moves 3 lines per notch, as the setting does.
OWN_LINES = 3
# An animated window moves 1 line per 30 ms tick: done well within this.
ANIMATION_S = 0.3


class WatchGroupNt40(WheelGroup):
    VERSION = "nt40"
    GEN = 400
    WHEEL_LINES = str(LINES)

    # name -> (class, flags, switch text or None, start at the end)
    WINDOWS = {
        "ignores": ("WatchIgnores", ("vscroll",), None),
        "itself": ("WatchItself", ("vscroll", "wheelscroll"), None),
        "atend": ("WatchAtEnd", ("vscroll", "wheelscroll"), None),
        "animates": ("WatchAnimates", ("vscroll", "animate"), None),
        "forced": ("WatchForced", ("vscroll", "wheelscroll"), "TRUE"),
        "never": ("WatchNever", ("vscroll",), "FALSE"),
        "hignores": ("WatchHIgnores", ("hscroll",), None),
        "hitself": ("WatchHItself", ("hscroll", "wheelscroll"), None),
    }

    @classmethod
    def build(cls):
        super().build()
        # The driver's messages are known on NT too (and mean nothing there).
        cls.start_driver(LINES)
        for i, (name, (wcls, flags, _)) in enumerate(cls.WINDOWS.items()):
            col, row = i % 4, i // 4
            cls.app.window(name, cls=wcls, parent="frame", x=10 + 215 * col, y=10 + 210 * row, w=200, h=190,
                           flags=flags)

    def setUp(self):
        super().setUp()
        self._at = None
        self.addCleanup(self.clear_class_switches)
        for name, (wcls, _, switch) in self.WINDOWS.items():
            if switch:
                self.set_class_switch(SCROLL_KEY, wcls, switch)

    def ctx(self, text):
        return "%s (%s): %s" % (self.VERSION, self.GEN, text)

    # --- one notch --------------------------------------------------------
    def turn(self, win, down, horizontal=False):
        """One notch over win (the focus window too): a real notch or tilt on
        NT, the driver's message posted on 95. Returns (message, wParam,
        lParam) of the wheel message."""
        x, y = self.app.center(win)
        lp = makelong(x, y)
        if self.GEN == 95:
            msg, wp = self.wheel(-120 if down else 120)
            self.post_notch(win, msg, wp, lp)
            return msg, wp, lp
        if horizontal:
            # down stands for right here; Wine gives the tilt's lParam in
            # client coordinates: take what came.
            self.x.click(7 if down else 6)
            msg, wp = WM_MOUSEHWHEEL, wheel_wparam(120 if down else -120)
        else:
            self.real_notch(win, down)
            msg, wp = WM_MOUSEWHEEL, wheel_wparam(-120 if down else 120)
        got = self.app.wait_for(lambda es: any(e.win == win and e.msg == msg for e in es))
        self.require_input(got, "wheel over %s" % win)
        lp = [e for e in self.app.log() if e.win == win and e.msg == msg][0].lparam
        return msg, wp, lp

    def expect(self, win, msg, wp, lp, requests, code, smsg):
        """requests: None (none), "before" or "after" the wheel message."""
        arrive = arrival(win, msg, wp, lp, "frame")
        if self.WINDOWS[win][1][-1] in ("wheelscroll", "animate"):
            arrive = arrive[:1]   # handled there, not handed on to the frame
        if requests is None:
            return arrive
        seq = delivery(win, code, LINES, lp, msg=smsg)
        return seq + arrive if requests == "before" else arrive + seq

    def check(self, win, down, requests, ctx, horizontal=False):
        """One notch (down: or right) over win, and its whole outcome. The
        pointer stays where it is between notches over one window, so that
        they follow as closely as a user's do."""
        if getattr(self, "_at", None) != win:
            self.arrange(win)
            self.point(win)
            self._at = win
        msg, wp, lp = self.turn(win, down, horizontal)
        if horizontal:
            code, smsg = (SB_LINERIGHT if down else SB_LINELEFT), WM_HSCROLL
        else:
            code, smsg = (SB_LINEDOWN if down else SB_LINEUP), WM_VSCROLL
        self.ok_sequence(self.seen(), self.expect(win, msg, wp, lp, requests, code, smsg) + [END], self.ctx(ctx))

    def pos(self, win, horizontal=False):
        return self.app.barpos(win)[1 if horizontal else 0]

    def to(self, win, where):
        self.app.send(win, WM_VSCROLL, 7 if where == "end" else 6, 0)   # SB_BOTTOM / SB_TOP
        self.quiet()

    # --- the cases ----------------------------------------------------------
    def test_window_that_ignores_the_wheel_gets_the_requests_every_notch(self):
        """The first notch is watched (requests after the wheel message), the
        next ones decided at once; every notch moves exactly the lines."""
        self.to("ignores", "top")
        for i, (down, requests) in enumerate(((True, "after"), (True, "before"), (False, "before"))):
            with self.subTest(notch=i + 1):
                self.check("ignores", down, requests, "notch %d over a window that ignores the wheel" % (i + 1))
        self.assertEqual(LINES, self.pos("ignores"), self.ctx("down, down, up: the lines of one notch"))

    def test_window_that_scrolls_itself_gets_nothing(self):
        self.to("itself", "top")
        for i, down in enumerate((True, True, False, True)):
            with self.subTest(notch=i + 1):
                self.check("itself", down, None, "notch %d over a window that scrolls itself" % (i + 1))
        self.assertEqual(2 * OWN_LINES, self.pos("itself"), self.ctx("its own lines only"))

    def test_end_of_range_teaches_nothing(self):
        self.to("atend", "end")
        self.check("atend", True, "before", "notch down at the end of the range: as always")
        self.assertEqual(SCROLL_MAX, self.pos("atend"))
        self.check("atend", False, None, "notch up from the end: it scrolls by itself")
        self.check("atend", False, None, "and the next")
        self.assertEqual(SCROLL_MAX - 2 * OWN_LINES, self.pos("atend"), self.ctx("its own lines only"))

    def test_smooth_scroller_scrolls_twice_once_at_most(self):
        """It moves only after the look: the first notch gets the requests
        too; the next notch sees that it went on by itself, and from then on
        the class gets none."""
        self.to("animates", "top")
        start = self.pos("animates")
        self.check("animates", True, "after", "first notch over a window that animates")
        time.sleep(ANIMATION_S)
        self.assertEqual(start + OWN_LINES + LINES, self.pos("animates"), self.ctx("the one doubled notch"))
        for i in range(3):
            with self.subTest(notch=i + 2):
                self.check("animates", True, None, "notch %d over a window that animates" % (i + 2))
                time.sleep(ANIMATION_S)
        self.assertEqual(start + 4 * OWN_LINES + LINES, self.pos("animates"),
                         self.ctx("after the first, its own lines only"))

    def test_stored_switch_rules(self):
        """"TRUE": the requests at once, every notch, whether or not the
        window scrolls itself; "FALSE": nothing."""
        self.to("forced", "top")
        for i in range(2):
            self.check("forced", True, "before", "notch %d over a class switched on" % (i + 1))
        self.assertEqual(2 * (OWN_LINES + LINES), self.pos("forced"), self.ctx("as it always was: twice"))
        for i in range(2):
            self.check("never", True, None, "notch %d over a class switched off" % (i + 1))

    def test_horizontal_wheel(self):
        self.app.send("hignores", WM_HSCROLL, 6, 0)
        self.app.send("hitself", WM_HSCROLL, 6, 0)
        self.quiet()
        self.check("hignores", True, "after", "first tilt right over a window that ignores it", horizontal=True)
        self.check("hignores", True, "before", "second tilt right", horizontal=True)
        self.assertEqual(2 * LINES, self.pos("hignores", True))
        self.check("hitself", True, None, "tilt right over a window that scrolls itself", horizontal=True)
        self.check("hitself", False, None, "tilt left", horizontal=True)
        self.assertEqual(0, self.pos("hitself", True))


class WatchGroup95(WatchGroupNt40):
    """The wheel driver's registered message follows the same rule."""
    VERSION = "win95"
    GEN = 95
    WHEEL_LINES = "7"   # the system setting, which 95 must not read

    # Generation 95 has no horizontal wheel (test_wheel shows a tilt does
    # nothing there).
    test_horizontal_wheel = None


WM_MBUTTONDOWN = 0x0207
WM_MBUTTONUP = 0x0208
WM_MOUSEMOVE = 0x0200
# A pan far enough from its anchor to step 3 lines at a time, briefly.
PAN_OFFSET = 80
PAN_S = 0.35


class WatchSequencesNt40(WheelGroup):
    """Ordinary sequences of a user's actions over windows that each behave
    like a common program, one class per case: the watch learns only from
    what the window itself did with a plain notch, per axis, once the
    handler has returned, so every notch moves the window's own lines."""
    VERSION = "nt40"
    GEN = 400
    WHEEL_LINES = str(LINES)

    WINDOWS = {
        "panned": ("WatchPanned", ("vscroll",)),
        "vfirst": ("WatchVFirst", ("vscroll", "hscroll", "wheelscroll", "notilt")),
        "tfirst": ("WatchTFirst", ("vscroll", "hscroll", "wheelscroll", "notilt")),
        "zoom": ("WatchZoom", ("vscroll", "wheelscroll", "ctrlzoom")),
        "nested": ("WatchNested", ("vscroll", "wheelscroll", "wheelloop")),
        "slow": ("WatchSlow", ("vscroll", "animate")),
        "fast": ("WatchFast", ("vscroll", "animate")),
    }

    @classmethod
    def build(cls):
        super().build()
        for i, (name, (wcls, flags)) in enumerate(cls.WINDOWS.items()):
            col, row = i % 4, i // 4
            cls.app.window(name, cls=wcls, parent="frame", x=10 + 215 * col, y=10 + 210 * row, w=200, h=190,
                           flags=flags)

    def ctx(self, text):
        return "%s (%s): %s" % (self.VERSION, self.GEN, text)

    def pos(self, win, horizontal=False):
        return self.app.barpos(win)[1 if horizontal else 0]

    def ready(self, win):
        """Both positions at the start, the window focused and under the pointer."""
        self.app.send(win, WM_VSCROLL, 6, 0)   # SB_TOP
        self.app.send(win, WM_HSCROLL, 6, 0)   # SB_LEFT
        self.arrange(win)
        self.point(win)

    def turn(self, win, down, horizontal=False):
        if horizontal:
            self.x.click(7 if down else 6)
            msg = WM_MOUSEHWHEEL
        else:
            self.x.wheel_down() if down else self.x.wheel_up()
            msg = WM_MOUSEWHEEL
        got = self.app.wait_for(lambda es: any(e.win == win and e.msg == msg for e in es))
        self.require_input(got, "wheel over %s" % win)

    def moves(self, win, down=True, horizontal=False, wait=0.0):
        """One notch (or tilt) over win: how far it moved the position of its
        axis, once everything it started is done."""
        before = self.pos(win, horizontal)
        self.turn(win, down, horizontal)
        if wait:
            time.sleep(wait)
        self.outcome()
        return self.pos(win, horizontal) - before

    def test_wheel_after_a_pan_still_scrolls(self):
        """A window that ignores the wheel: a notch, a short pan within the
        next second, then notches: the pan's steps are not the window
        scrolling by itself."""
        self.ready("panned")
        self.assertEqual(LINES, self.moves("panned"), self.ctx("the first notch, by the requests"))
        x, y = self.app.center("panned")
        start = self.pos("panned")
        # The pan begins at the first move with the button held, and steps
        # while the pointer rests far from there.
        self.x.mousedown(2)
        down = self.app.wait_for(lambda es: any(e.win == "panned" and e.msg == WM_MBUTTONDOWN for e in es))
        self.require_input(down, "middle button down over panned")
        self.x.mousemove(x, y - PAN_OFFSET // 2)
        held = self.app.wait_for(lambda es: any(e.win == "panned" and e.msg == WM_MOUSEMOVE and e.wparam & 0x10
                                                for e in es))
        self.require_input(held, "a move with the middle button held")
        self.x.mousemove(x, y + PAN_OFFSET // 2)
        time.sleep(PAN_S)
        self.x.mouseup(2)
        up = self.app.wait_for(lambda es: any(e.win == "panned" and e.msg == WM_MBUTTONUP for e in es))
        self.require_input(up, "middle button up over panned")
        self.outcome()
        if self.pos("panned") == start:
            self.skipTest("the pan never stepped")
        for i in range(3):
            with self.subTest(notch=i + 2):
                self.assertEqual(LINES, self.moves("panned"), self.ctx("notch %d after the pan" % (i + 2)))

    def test_tilt_after_vertical_notches(self):
        """Scrolls itself on the vertical wheel, leaves the tilt to
        DefWindowProcA: what the vertical notches showed says nothing of the
        tilt."""
        self.ready("vfirst")
        for i in range(2):
            self.assertEqual(OWN_LINES, self.moves("vfirst"), self.ctx("vertical notch %d: its own" % (i + 1)))
        for i in range(2):
            self.assertEqual(LINES, self.moves("vfirst", horizontal=True),
                             self.ctx("tilt %d after vertical notches: the requests' columns" % (i + 1)))

    def test_vertical_after_a_tilt(self):
        self.ready("tfirst")
        self.assertEqual(LINES, self.moves("tfirst", horizontal=True), self.ctx("the tilt: the requests' columns"))
        for i in range(2):
            self.assertEqual(OWN_LINES, self.moves("tfirst"),
                             self.ctx("vertical notch %d after a tilt: its own lines only" % (i + 1)))

    def test_ctrl_notch_teaches_nothing(self):
        """Zooms on Ctrl+wheel, scrolls itself on plain notches. Over a class
        with no answer yet a Ctrl notch gets the requests at once, as before
        the watch, and the class learns nothing from it."""
        self.ready("zoom")
        keys = self.hold(["ctrl"], "zoom")
        try:
            ctrl = self.moves("zoom")
        finally:
            self.release(keys, "zoom")
        self.assertEqual(LINES, ctrl, self.ctx("the Ctrl notch: the requests, at once"))
        for i in range(2):
            self.assertEqual(OWN_LINES, self.moves("zoom"),
                             self.ctx("plain notch %d after a Ctrl notch: its own lines only" % (i + 1)))

    def test_handler_with_a_loop_of_its_own(self):
        """The handler runs its own message loop for 200 ms before it
        scrolls itself: the look waits until it has returned."""
        self.ready("nested")
        for i in range(2):
            self.assertEqual(OWN_LINES, self.moves("nested", wait=0.3),
                             self.ctx("notch %d: its own lines only" % (i + 1)))

    def check_doubled_once(self, moved, what):
        self.assertLessEqual(sum(1 for m in moved if m != OWN_LINES), 1, self.ctx(what + ": %s" % moved))
        self.assertIn(sum(moved), (len(moved) * OWN_LINES, len(moved) * OWN_LINES + LINES),
                      self.ctx(what + ": %s" % moved))

    def test_smooth_scroller_turned_slowly_doubles_once_at_most(self):
        self.ready("slow")
        moved = []
        for i in range(3):
            moved.append(self.moves("slow", wait=ANIMATION_S))
            time.sleep(2.0 - ANIMATION_S)
        self.check_doubled_once(moved, "notches 2 s apart")

    def test_smooth_scroller_turned_quickly_doubles_once_at_most(self):
        self.ready("fast")
        start = self.pos("fast")
        for i in range(5):
            self.x.wheel_down()
            time.sleep(0.1)
        got = self.app.wait_for(lambda es: sum(1 for e in es if e.win == "fast" and e.msg == WM_MOUSEWHEEL) >= 5)
        self.require_input(got, "five notches over fast")
        time.sleep(5 * ANIMATION_S)
        self.outcome()
        self.assertIn(self.pos("fast") - start, (5 * OWN_LINES, 5 * OWN_LINES + LINES),
                      self.ctx("five notches 100 ms apart: one doubled at most"))


# How soon a notch is served after its wheel message's retrieval: at once, or
# once its look settles, at the latest when the library's bound on a look's
# wait (250 ms) has passed and its next wake-up (10 ms) has come; the rest
# is room for a loaded machine.
SERVED_MS = 300
SERVED_AT_BOUND_MS = 450


class WatchProgramsNt40(WheelGroup):
    """Programs that legacy users run and that the watch must not misjudge:
    several GUI threads, handlers that pump messages, a loop that takes the
    wheel apart from everything else, a window that scrolls itself on one
    notch and not on the next. Every notch moves the window exactly its
    lines, once, soon after its retrieval, and no look is left waking its
    thread."""
    VERSION = "nt40"
    GEN = 400
    WHEEL_LINES = str(LINES)

    # name -> (class, flags, thread); thread 2 windows are top-level, right
    # of the frame.
    WINDOWS = {
        "loops": ("WatchThreadLoops", ("vscroll", "wheelscroll", "wheelloop"), 1),
        "other": ("WatchThreadOther", ("vscroll",), 2),
        "pumps": ("WatchPumpsOnLines", ("vscroll", "scrollpump"), 1),
        "deep": ("WatchDeepLoop", ("vscroll",), 1),
        "alternates": ("WatchAlternates", ("vscroll", "wheelscroll", "alternate"), 1),
    }

    @classmethod
    def build(cls):
        cls.app.window("frame", cls="ProbeFrame", title="probe frame", x=120, y=50, w=440, h=630)
        cls.app.cmd("thread")
        row = 0
        for name, (wcls, flags, thread) in cls.WINDOWS.items():
            if thread == 2:
                cls.app.window(name, cls=wcls, x=580, y=60, w=200, h=190, flags=flags, thread="2")
            else:
                cls.app.window(name, cls=wcls, parent="frame", x=10 + 215 * (row % 2), y=10 + 200 * (row // 2),
                               w=200, h=190, flags=flags)
                row += 1

    def ctx(self, text):
        return "%s (%s): %s" % (self.VERSION, self.GEN, text)

    def pos(self, win):
        return self.app.barpos(win)[0]

    def nulls(self):
        return int(self.app.cmd("threadnulls"))

    def ready(self, *wins):
        for w in wins:
            self.app.send(w, WM_VSCROLL, 6, 0)   # SB_TOP
        self.arrange("frame")
        self.point(wins[0])

    def served(self, log, win, notches):
        """The wheel messages over win and the closing moves of requests to
        it, one each (a move per notch served), paired in order: how long
        after its notch's wheel message each move came. A notch retrieved
        inside the sends of another is served before the other's move."""
        wheels = [e for e in log if e.win == win and e.msg == WM_MOUSEWHEEL]
        moves = [e for e in log if e.win == win and e.msg == WM_MOUSEMOVE and e.sent and e.wparam == 0
                 and e.lparam == wheels[0].lparam]
        self.assertEqual(notches, len(wheels), self.ctx("wheel messages over %s" % win))
        self.assertEqual(notches, len(moves), self.ctx("notches over %s served, each once" % win))
        return [m.t - w.t for w, m in zip(wheels, moves)]

    def no_wakeups(self):
        # The last look's half second after its notch is over first.
        time.sleep(0.6)
        before = self.nulls()
        time.sleep(0.4)
        self.assertEqual(before, self.nulls(), self.ctx("the library's wake-ups go on after the looks"))

    def test_two_threads_notches_in_quick_succession(self):
        """A real notch over a window of the first thread, and while the
        first thread still serves it, one over a window of the second
        thread, which that thread serves at once. Wine holds the second
        thread's real wheel input until the first thread's hook has
        returned, so the second notch is posted to its window by another
        process, as a driver may, once the pointer is over it. The first
        window runs a loop in its wheel handler and then scrolls itself;
        the second ignores the wheel."""
        poster = self.start_case_probe()
        self.ready("loops", "other")
        ax, ay = self.app.center("loops")
        bx, by = self.app.center("other")
        other = self.app.hwnds["other"]
        # The frame (the first thread's active window) makes its title
        # slowly: the hook reads it for every notch, so the first notch is
        # still being served when the second comes.
        self.app.cmd("textcost", "frame", 150)
        self.addCleanup(self.app.cmd, "textcost", "frame", 0)
        for i in range(2):
            with self.subTest(round=i + 1):
                start = (self.pos("loops"), self.pos("other"))
                self.x.run("click", 5, "mousemove", bx, by)
                arrived = wait_until(lambda: poster.cursor_pos() == (bx, by), 3.0, 0.01)
                self.require_input(arrived, "pointer move to the second thread's window")
                poster.post(other, WM_MOUSEWHEEL, wheel_wparam(-120), makelong(bx, by))
                got = self.app.wait_for(lambda es: sum(1 for e in es if e.msg == WM_MOUSEWHEEL and not e.sent
                                                       and e.win in ("loops", "other")) >= 2)
                self.require_input(got, "a notch over each thread's window")
                time.sleep(0.6)
                log = self.outcome()
                order = [e.win for e in log if e.msg == WM_MOUSEWHEEL and not e.sent]
                self.assertEqual(OWN_LINES, self.pos("loops") - start[0],
                                 self.ctx("round %d: the first thread's window, its own lines only (%s)"
                                          % (i + 1, order)))
                self.assertEqual(LINES, self.pos("other") - start[1],
                                 self.ctx("round %d: the second thread's window, the requests" % (i + 1)))
                self.no_wakeups()
                self.x.mousemove(ax, ay)
                self.require_input(wait_until(lambda: poster.cursor_pos() == (ax, ay), 3.0), "pointer back")

    def test_scroll_handler_that_pumps_with_rapid_notches(self):
        """Each line request's handler takes the mouse input that comes for
        15 ms (a progress loop that lets the user scroll on): the next notch
        is retrieved inside the library's sends of the one before."""
        self.ready("pumps")
        for i in range(2):
            with self.subTest(round=i + 1):
                start = self.pos("pumps")
                self.x.wheel_down(4)
                got = self.app.wait_for(lambda es: sum(1 for e in es if e.win == "pumps"
                                                       and e.msg == WM_MOUSEWHEEL) >= 4)
                self.require_input(got, "four notches over pumps")
                time.sleep(0.5)
                log = self.outcome()
                self.assertEqual(4 * LINES, self.pos("pumps") - start,
                                 self.ctx("round %d: four rapid notches, their lines once each" % (i + 1)))
                late = self.served(log, "pumps", 4)
                self.assertTrue(all(t <= SERVED_MS for t in late),
                                self.ctx("round %d: served after %s ms" % (i + 1, late)))
        self.no_wakeups()

    def test_wheel_in_one_loop_everything_else_in_a_deeper_one(self):
        """The program's loop takes wheel messages itself and leaves the rest
        to a helper further down its stack: the library never sees it back
        where it took the wheel, and serves each notch at its bound."""
        self.ready("deep")
        self.app.loop("deep")
        self.addCleanup(self.app.loop, "get")
        for i in range(3):
            with self.subTest(notch=i + 1):
                start = self.pos("deep")
                self.real_notch("deep", True)
                time.sleep(0.6)
                log = self.outcome()
                self.assertEqual(LINES, self.pos("deep") - start, self.ctx("notch %d: its lines" % (i + 1)))
                late = self.served(log, "deep", 1)
                self.assertTrue(late[0] <= SERVED_AT_BOUND_MS,
                                self.ctx("notch %d served after %s ms" % (i + 1, late)))
        self.no_wakeups()

    def test_notch_against_a_one_notch_answer(self):
        """Scrolls itself on the first, third, ... notch only: the second
        notch contradicts what the first showed, and gets the requests once
        the window has not moved within the look's bound; after that the
        class keeps no answer and every notch is watched."""
        self.ready("alternates")
        for i in range(4):
            with self.subTest(notch=i + 1):
                start = self.pos("alternates")
                self.real_notch("alternates", True)
                time.sleep(0.6)
                log = self.outcome()
                self.assertEqual(LINES, self.pos("alternates") - start, self.ctx("notch %d: its lines once" % (i + 1)))
                if i % 2:
                    late = self.served(log, "alternates", 1)
                    self.assertTrue(late[0] <= SERVED_AT_BOUND_MS,
                                    self.ctx("notch %d served after %s ms" % (i + 1, late)))
        self.no_wakeups()
