"""The first settings of the real controller: on generation 400 the
platform's own wheel-aware controls scroll by the wheel themselves, so a
start on a profile without scroll switches stores theirs off, and under a
real notch each of them scrolls exactly the lines per notch, once; a window
of ours that knows nothing of the wheel still gets Rolvik's requests. The
user can switch a class back on in the adjustment dialog, and a restarted
controller leaves that choice alone. On generation 95 those controls do not
know the driver's message and nothing is stored.

The controls are real ones of the platform, made and filled by the probe
(tests/e2e/README.md, "control"); the lines per notch are Wine's default,
3, for the controls and for Rolvik alike."""

import os
import sys
from contextlib import contextmanager
from types import SimpleNamespace

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "launchee"))
sys.path.insert(0, os.path.join(HERE, "console"))

from harness import (END, FLAVOR, POSTED, SB_LINEDOWN, WM_MOUSEWHEEL, WM_MOUSEMOVE, WM_VSCROLL, Msg,  # noqa: E402
                     WPARAM, makelong, wheel_wparam)
from support import (ADJUST_TITLE, IDC_CLASSNAME, IDC_PAN, IDC_SCROLL, IDCANCEL, IDD_ADJUST,  # noqa: E402
                     IDOK, PAN_KEY, ROOT_KEY, ROLVIK_KEY, SCROLL_KEY, ControllerCase, wait_until)
from test_wheel import delivery  # noqa: E402
from conlines import CONSOLE_CLASS, Console, notch_move  # noqa: E402

LINES = 3        # Wine's default lines per notch, "WheelScrollLines" unset
ITEMS = 300
NOTCHES = 2
# Clear of the adjustment dialog at the top left and of Wine's tray window.
PLACE = dict(x=480, y=120, w=320, h=300)
VIEW = dict(x=480, y=460, w=320, h=200)

FIRST_OFF = ("Edit", "ListBox", "ComboLBox", "SysListView32", "SysTreeView32", "RichEdit20A", "RichEdit20W",
             "RICHEDIT50W")
REG_SZ = 1
FALSE_SZ = (REG_SZ, b"FALSE\0")
# What a real notch over a control brings it: the wheel message alone, or
# Rolvik's requests first (the request messages and the wheel message).
WHEEL_MSGS = (WM_VSCROLL, WM_MOUSEWHEEL, WM_MOUSEMOVE)


class FirstSettingsCase(ControllerCase):
    """The controller started on a fresh profile under VERSION, and a probe."""
    VERSION = "nt40"
    PLATFORM = 2   # the platform id that gives generation 400
    CONTROLLER_AT_START = True

    def setUp(self):
        super().setUp()
        self.set_version(self.VERSION)
        if self.CONTROLLER_AT_START:
            self.start_controller()
        self.probe = self.start_probe()
        self._regprobe = self.probe
        self.assertEqual(self.PLATFORM, self.probe.osinfo()["platform"], "platform id under %s" % self.VERSION)

    def scroll_switches(self):
        """Class -> default value of its scroll key, for every class key."""
        rc, out = self.env.reg("query", "HKCU\\" + SCROLL_KEY)
        if rc != 0:
            return None
        names = [line.rsplit("\\", 1)[1] for line in out.splitlines()
                 if line.strip().upper().startswith("HKEY_CURRENT_USER\\" + SCROLL_KEY.upper() + "\\")]
        return {n: self.reg_value(SCROLL_KEY + "\\" + n) for n in names}

    def point(self, win):
        x, y = self.probe.center(win)
        if self.probe.cursor_pos() != (x, y):
            self.x.mousemove(x, y)
            self.require_input(wait_until(lambda: self.probe.cursor_pos() == (x, y), 3.0),
                               "pointer move to %s" % win)
        self.assertEqual(win, self.probe.window_at(x, y)[0], "layout: what lies under the pointer")
        self.probe.settle()
        self.probe.clear()
        return x, y

    def real_notch(self, win):
        """One real notch down over win: its wheel and request messages."""
        self.probe.clear()
        self.x.wheel_down()
        got = self.probe.wait_for(lambda es: any(e.win == win and e.msg == WM_MOUSEWHEEL for e in es), 5.0)
        self.require_input(got, "a real notch over %s" % win)
        self.probe.settle(quiet=0.3, limit=5.0)
        return self.probe.take(wins=[win], msgs=WHEEL_MSGS)

    def position(self, win):
        """First visible line of a real control; the vertical scroll bar's
        position of a window of ours."""
        if win == "view":
            return self.probe.barpos(win)[0]
        return self.probe.topline(win)

    def notches(self, win, own_only, watched=False):
        """NOTCHES real notches over win: checks each notch's messages and
        returns the lines scrolled per notch. watched: the window's class has
        no stored switch and has not been seen yet, so the first notch's
        requests come after the application handled the wheel message."""
        x, y = self.point(win)
        lp = makelong(x, y)
        before = self.position(win)
        wheel = [Msg(WM_MOUSEWHEEL, POSTED | WPARAM, wheel_wparam(-120), win=win)]
        requests = delivery(win, SB_LINEDOWN, LINES, lp)
        for i in range(NOTCHES):
            if own_only:
                expected = wheel
            else:
                expected = wheel + requests if watched and i == 0 else requests + wheel
            self.ok_sequence([e for e in self.real_notch(win) if e.msg != WM_MOUSEMOVE or e.sent], expected + [END],
                             "%s: notch %d over %s" % (self.VERSION, i + 1, win))
        return (self.position(win) - before) / NOTCHES


class FirstSettings400(FirstSettingsCase):

    def test_fresh_profile_stores_the_wheel_aware_classes_off(self):
        switches = wait_until(lambda: self.scroll_switches(), 5.0)
        self.assertEqual({c: FALSE_SZ for c in FIRST_OFF}, switches)
        rc, _ = self.env.reg("query", "HKCU\\" + PAN_KEY)
        self.assertNotEqual(0, rc, "a pan switch was stored")

    def test_real_controls_scroll_once_by_the_lines_per_notch(self):
        # A combo box's list is recorded as the control; the combo box, a
        # simple one whose list is always shown, lives in a frame.
        self.probe.window("frame", cls="ProbeFrame", title="frame", **PLACE)
        for cls in ("Edit", "ListBox", "ComboLBox", "SysTreeView32", "SysListView32", "RichEdit20A"):
            with self.subTest(cls=cls):
                name = cls.lower()
                if cls == "ComboLBox":
                    self.probe.control(name, cls, parent="frame", w=PLACE["w"], h=PLACE["h"], items=ITEMS)
                else:
                    self.probe.control(name, cls, items=ITEMS, **PLACE)
                self.assertEqual(0, self.probe.topline(name))
                self.assertEqual(LINES, self.notches(name, own_only=True),
                                 "%s: lines per notch of %s" % (self.VERSION, cls))
                self.probe.destroy(name)

    def test_a_window_of_ours_still_gets_the_requests(self):
        self.probe.window("view", cls="ProbeView", title="view", flags=("vscroll",), **VIEW)
        self.assertEqual(LINES, self.notches("view", own_only=False, watched=True), "scroll bar lines per notch")


class FirstSettingsWin10(FirstSettings400):
    VERSION = "win10"

    # The store itself is the same for both versions.
    test_fresh_profile_stores_the_wheel_aware_classes_off = None
    test_a_window_of_ours_still_gets_the_requests = None


class FirstSettingsWineConsole(FirstSettingsCase):
    """Wine's console window, conhost's: a class no first setting names,
    which scrolls by itself on the wheel."""
    CONTROLLER_AT_START = False
    NOTCHES = 3

    # In this order: whether the controller runs, the console's stored
    # scroll switch, and the lines a notch moves it. The switch stored on
    # sends the requests at once: it shows that the hook is in conhost and
    # that its requests do scroll the console.
    ROWS = (
        ("no controller", False, None, LINES),
        ("the controller on a fresh profile", True, None, LINES),
        ("the controller, the console's switch stored on", True, "TRUE", 2 * LINES),
    )

    def open_console(self):
        console = Console(self.env, lines=ITEMS)
        self.addCleanup(console.exit)
        self.assertEqual(0, console.top(), "the console opens at its first line")
        x, y = self.probe.center(console.hwnd)
        if self.probe.cursor_pos() != (x, y):
            self.x.mousemove(x, y)
            self.require_input(wait_until(lambda: self.probe.cursor_pos() == (x, y), 3.0), "pointer move")
        word, cls = self.probe.window_at(x, y)
        self.assertEqual((console.hwnd, CONSOLE_CLASS), (int(word, 16), cls), "layout: what lies under the pointer")
        return console

    def test_wine_console_scrolls_once_by_the_lines_per_notch(self):
        for row, controller, switch, lines in self.ROWS:
            with self.subTest(row=row):
                if controller and not self.controller_hwnd:
                    self.start_controller()
                if switch:
                    self.reg_set(SCROLL_KEY + "\\" + CONSOLE_CLASS.decode(), switch)
                console = self.open_console()
                moves = []
                for turn in [self.x.wheel_down] * self.NOTCHES + [self.x.wheel_up] * self.NOTCHES:
                    moves.append(notch_move(console, turn))
                    if not controller and moves == [0]:
                        self.require_input(False, "a real notch over the console")
                self.assertEqual([lines] * self.NOTCHES + [-lines] * self.NOTCHES, moves,
                                 "%s: rows each notch moved the console" % row)
                console.exit()


class FirstSettingsRegedit(FirstSettingsCase):
    """Wine's regedit: its key tree and its value list are the platform's
    own wheel-aware controls in a program of the platform's, which the
    probe neither made nor records. It starts at its last key, one of
    ours with enough subkeys and values for both lists to scroll."""
    CONTROLLER_AT_START = False
    NOTCHES = 3
    KEY = r"Software\RolvikRegedit"
    SUBKEYS, VALUES = 60, 100
    APPLET = r"Software\Microsoft\Windows\CurrentVersion\Applets\Regedit"
    PANES = (("tree", b"SysTreeView32"), ("values", b"SysListView32"))
    LVM_GETITEMCOUNT = 0x1004

    # As for Wine's console: the switches stored on make Rolvik's requests
    # come on top of the lists' own lines, which shows that the hook is in
    # regedit and reaches both lists.
    ROWS = (
        ("no controller", False, None, LINES),
        ("the controller on a fresh profile", True, None, LINES),
        ("the controller, the lists' switches stored on", True, "TRUE", 2 * LINES),
    )

    def setUp(self):
        super().setUp()
        self.scratch_key(self.KEY)
        self.scratch_key(self.APPLET)
        last = self.KEY + r"\k000"
        for i in range(self.SUBKEYS):
            self.probe.regset(self.KEY + r"\k%03d" % i, "", "")
        for i in range(self.VALUES):
            self.probe.regset(last, "v%03d" % i, "value %d" % i)
        self.probe.regset(self.APPLET, "LastKey", "HKEY_CURRENT_USER\\" + last)

    @contextmanager
    def regedit(self):
        """Regedit at our key, its panes by name once the values are listed;
        ended by its id afterwards, its window gone before the next."""
        proc = self.start_program("regedit.exe")
        top = 0
        try:
            top = wait_until(lambda: self.probe.find(cls="RegEdit_RegEdit"), 20.0)
            self.assertTrue(top, "regedit's window did not appear")
            self.assertEqual(FLAVOR, self.probe.info(top)["bits"], "regedit of the prefix's bitness")

            # The tree on the left, the list on the right, once laid out.
            def panes_shown():
                l, t, r, b = self.probe.client_rect(top)
                shown = [self.probe.window_at(x, (t + b) // 2) for x in (l + (r - l) // 6, l + (r - l) * 2 // 3)]
                return [cls for _, cls in shown] == [cls for _, cls in self.PANES] and shown
            shown = wait_until(panes_shown, 10.0)
            self.assertTrue(shown, "layout: regedit's panes")
            panes = {name: int(word, 16) for (name, _), (word, _) in zip(self.PANES, shown)}
            self.assertTrue(wait_until(lambda: self.probe.send(panes["values"], self.LVM_GETITEMCOUNT)
                                       >= self.VALUES, 10.0), "regedit did not list the values of its last key")
            yield panes
        finally:
            self.env.kill(proc)
            if top:
                self.assertTrue(wait_until(lambda: not self.tool.exists(top), 10.0), "regedit's window stayed")

    def pane_notches(self, hwnd, name, controller, lines):
        x, y = self.probe.center(hwnd)
        self.x.mousemove(x, y)
        self.require_input(wait_until(lambda: self.probe.cursor_pos() == (x, y), 3.0), "pointer move")
        pane = SimpleNamespace(top=lambda: self.probe.topline(hwnd))
        moves = []
        for turn in [self.x.wheel_down] * self.NOTCHES + [self.x.wheel_up] * self.NOTCHES:
            moves.append(notch_move(pane, turn))
            if not controller and moves == [0]:
                self.require_input(False, "a real notch over regedit's %s" % name)
        self.assertEqual([lines] * self.NOTCHES + [-lines] * self.NOTCHES, moves,
                         "lines each notch moved regedit's %s" % name)

    def test_regedit_lists_scroll_once_by_the_lines_per_notch(self):
        for row, controller, switch, lines in self.ROWS:
            with self.subTest(row=row):
                if controller and not self.controller_hwnd:
                    self.start_controller()
                if switch:
                    for _, cls in self.PANES:
                        self.reg_set(SCROLL_KEY + "\\" + cls.decode(), switch)
                elif controller:
                    switches = wait_until(self.scroll_switches, 5.0) or {}
                    self.assertEqual([FALSE_SZ] * len(self.PANES), [switches.get(c.decode()) for _, c in self.PANES],
                                     "the lists' first settings")
                with self.regedit() as panes:
                    for name, _ in self.PANES:
                        with self.subTest(pane=name):
                            self.pane_notches(panes[name], name, controller, lines)


class FirstSettingsChangedByTheUser(FirstSettingsCase):

    def test_edit_checked_back_on_is_watched_and_a_restart_keeps_it(self):
        """Checked back on, the Edit has no stored switch: Rolvik watches it,
        sees that it scrolls by itself and sends nothing, so it still
        scrolls once. A restart stores nothing for it again."""
        self.probe.control("edit", "Edit", items=ITEMS, **PLACE)
        self.assertEqual(LINES, self.notches("edit", own_only=True), "before the change")

        dlg = self.open_dialog(IDD_ADJUST, ADJUST_TITLE)
        self.addCleanup(self.close_if_open, dlg)
        self.point("edit")
        self.real_notch("edit")
        self.assertTrue(wait_until(lambda: self.tool.text(dlg, IDC_CLASSNAME) == b"Edit", 5.0),
                        "field shows %r" % self.tool.text(dlg, IDC_CLASSNAME))
        self.assertTrue(wait_until(lambda: (self.tool.checked(dlg, IDC_SCROLL), self.tool.checked(dlg, IDC_PAN))
                                   == (0, 1), 3.0), "the first settings shown: scroll off, pan on")
        # The user checks the box and applies, with real clicks.
        self.click(dlg, IDC_SCROLL)
        self.assertTrue(wait_until(lambda: self.tool.checked(dlg, IDC_SCROLL) == 1, 3.0), "the box was not checked")
        self.click(dlg, IDOK)
        self.assertTrue(wait_until(lambda: self.reg_value(SCROLL_KEY + "\\Edit") is None, 3.0),
                        "the Edit switch is still stored")
        self.click(dlg, IDCANCEL)
        self.assertTrue(wait_until(lambda: not self.tool.exists(dlg), 5.0), "the dialog did not close")

        self.assertEqual(LINES, self.notches("edit", own_only=True), "the control's own lines, once")
        self.assertEqual({c: FALSE_SZ for c in FIRST_OFF if c != "Edit"}, self.scroll_switches())

        # A restarted controller stores nothing again.
        self.stop_controller()
        self.start_controller()
        self.assertEqual({c: FALSE_SZ for c in FIRST_OFF if c != "Edit"}, self.scroll_switches(),
                         "after a restart")
        self.probe.send("edit", WM_VSCROLL, 6, 0)   # SB_TOP
        self.assertEqual(LINES, self.notches("edit", own_only=True), "after a restart")


class FirstSettings95(FirstSettingsCase):
    VERSION = "win95"
    PLATFORM = 1

    def test_fresh_profile_stores_nothing_and_the_edit_scrolls_by_rolvik(self):
        self.assertFalse(self.reg_key_exists(ROOT_KEY), "something was stored under %s" % ROOT_KEY)
        self.assertFalse(self.reg_key_exists(ROLVIK_KEY))
        # The wheel driver's message, posted to the focus window as the
        # driver does, with the driver's window answering 3 lines: the
        # Edit, which does not know that message, scrolls by Rolvik alone.
        wheel_msg = self.probe.register("MSWHEEL_ROLLMSG")
        lines_msg = self.probe.register("MSH_SCROLL_LINES_MSG")
        self.probe.window("driver", cls="MouseZ", title="Magellan MSWHEEL", flags=("hidden",))
        self.probe.answer("driver", lines_msg, LINES)
        self.probe.control("edit", "Edit", items=ITEMS, **PLACE)
        self.probe.window("focus", cls="ProbeFocus", title="focus", x=PLACE["x"], y=VIEW["y"], w=40, h=20)
        x, y = self.point("edit")
        lp = makelong(x, y)
        for i in range(NOTCHES):
            self.probe.clear()
            self.probe.post("focus", wheel_msg, 0xFFFFFF88, lp)
            got = self.probe.wait_for(lambda es: any(e.win == "focus" and e.msg == wheel_msg for e in es), 5.0)
            self.assertTrue(got, "the driver's message never reached the focus window")
            self.probe.settle()
            self.ok_sequence(self.probe.take(wins=["edit"], msgs=(WM_VSCROLL, WM_MOUSEMOVE)),
                             delivery("edit", SB_LINEDOWN, LINES, lp) + [END], "win95: driver notch %d" % (i + 1))
        self.assertEqual(NOTCHES * LINES, self.probe.topline("edit"))
        self.assertFalse(self.reg_key_exists(ROOT_KEY), "stored later")
