"""The controller Rolvik.exe as a user meets it: its icon in the tray (Wine's
own tray window, there being no tray manager on the test display), a real
right click on the icon pops up the command menu, a real click on its first
item opens the class adjustment dialog, a real click on "閉じる" closes it,
and Close from the menu's path ends the program with exit code 0.

What only the controller's own thread can see (the menu's items) is checked
by the Win32 tests; here everything goes through the X server."""

import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "launchee"))

import pan_support  # noqa: E402
from harness import WM_MBUTTONUP, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_USER  # noqa: E402
from support import (IDCANCEL, IDOK, SC_CLOSE, WM_COMMAND, WM_SYSCOMMAND,  # noqa: E402
                     ControllerCase, wait_until)

IDD_ABOUT = 105
# The release's version, as the about box shows it.
with open(os.path.join(HERE, "..", "..", "core", "version.h")) as _f:
    VERSION = re.search(r'#define ROLVIK_VERSION_TEXT "([0-9.]+)"', _f.read()).group(1).encode()

TRAY_CLASS = "__winex11_standalone_tray"
ICON_CLASS = b"__winex11_tray_icon"
MENU_CLASS = "#32768"


class ControllerTray(ControllerCase):

    def setUp(self):
        super().setUp()
        self.start_controller()
        self.probe = self.start_probe()

    def popups(self):
        return [w for w in self.controller_windows(cls=MENU_CLASS) if w["visible"]]

    def tray_icon_point(self):
        """The middle of the first tray icon, found under the pointer's path
        across Wine's tray window; None when there is none."""
        tray = wait_until(lambda: self.tool.find(b"", cls=TRAY_CLASS), 5.0)
        if not tray:
            return None
        left, top, right, bottom = self.probe.client_rect(tray)
        y = (top + bottom) // 2
        for x in range(left, right, 2):
            word, cls = self.probe.window_at(x, y)
            if cls == ICON_CLASS:
                l, t, r, b = self.probe.rect(int(word, 16))
                return (l + r) // 2, (t + b) // 2
        return None

    def right_click_icon(self):
        point = wait_until(self.tray_icon_point, 5.0)
        if point is None:
            self.skipTest("no tray icon window on this display (a tray manager holds the icons)")
        self.x.mousemove(*point)
        time.sleep(0.2)
        self.x.click(3)
        popup = wait_until(self.popups, 5.0)
        self.require_input(popup, "right click on the tray icon")
        return popup[0]

    def test_right_click_menu_then_adjust_dialog_then_close(self):
        popup = self.right_click_icon()
        left, top, right, bottom = self.tool.rect(popup["hwnd"])
        self.assertGreater(bottom - top, 0)

        # The first item is "調整(&T)": a click in its row opens the dialog.
        self.x.mousemove(left + (right - left) // 3, top + 10)
        time.sleep(0.2)
        self.x.click(1)
        dialogs = wait_until(lambda: [w for w in self.controller_windows(self.texts.ADJUST_TITLE, "#32770") if w["visible"]],
                             10.0)
        if not dialogs and self.popups():
            self.require_input(False, "click on the menu's first item")
        self.assertTrue(dialogs, "the first menu item did not open the adjustment dialog")
        self.assertFalse(self.popups(), "the menu stayed open")
        dlg = dialogs[0]["hwnd"]
        self.assertEqual(self.tool.owner(dlg), self.controller_hwnd)
        ok, open_word, _ = self.controller_answers()
        self.assertTrue(ok)
        self.assertEqual(open_word, 1, "UM_ADJUSTLINK while the dialog is open")

        self.click(dlg, IDCANCEL)
        closed = wait_until(lambda: not self.tool.exists(dlg), 5.0)
        if not closed:
            self.tool.command(dlg, IDCANCEL)
            wait_until(lambda: not self.tool.exists(dlg), 5.0)
            self.require_input(False, 'click on "閉じる"')
        ok, open_word, _ = self.controller_answers()
        self.assertEqual(open_word, 0, "UM_ADJUSTLINK after the dialog closed")

        # The menu comes again, and its Close (delivered as WM_COMMAND by the
        # pop-up) ends the program.
        popup = self.right_click_icon()
        self.tool.post(popup["hwnd"], 0x0100, 0x1B, 0)  # WM_KEYDOWN VK_ESCAPE
        self.assertTrue(wait_until(lambda: not self.popups(), 5.0), "Esc did not close the menu")
        self.assertTrue(self.tool.post(self.controller_hwnd, WM_COMMAND, SC_CLOSE, 0))
        self.controller.wait(10)
        self.assertEqual(self.controller.returncode, 0)
        self.controller_hwnd = 0
        self.assertTrue(wait_until(lambda: self.tray_icon_point() is None, 10.0), "the icon outlived the program")


class ControllerTrayInEnglish(ControllerTray):
    """The same on an English system: the English menu and dialog."""
    LANGUAGE = "en"


class AboutBox(ControllerCase):
    """The about box from the menu's command: the title and the product line
    in the system's language, and OK, Esc and the close box end it."""

    def test_shows_the_version_and_closes_every_way(self):
        self.start_controller()
        line = self.texts.APP_CAPTION + b"  Ver" + VERSION
        ways = [("OK", lambda dlg: self.tool.command(dlg, IDOK)),
                ("Esc", lambda dlg: self.key_to(dlg, "Escape")),
                ("the close box", lambda dlg: self.tool.post(dlg, WM_SYSCOMMAND, SC_CLOSE, 0))]
        for what, close in ways:
            with self.subTest(what):
                dlg = self.open_dialog(IDD_ABOUT, self.texts.ABOUT_TITLE)
                self.addCleanup(self.close_if_open, dlg)
                self.assertEqual(self.controller_hwnd, self.tool.owner(dlg))
                self.assertIn(line, self.tool.statics(dlg))
                close(dlg)
                self.assertTrue(wait_until(lambda: not self.tool.exists(dlg), 5.0), "%s left it open" % what)


class AboutBoxInEnglish(AboutBox):
    LANGUAGE = "en"


if __name__ == "__main__":
    import unittest
    unittest.main()


class WindowTitledRolvik(pan_support.PanCase):
    """Another program's window titled "Rolvik" (an Explorer window on the
    install folder is): the controller is known by its class as well, so it
    still starts, and neither it nor the library sends that window its
    messages."""

    WITH_CONTROLLER = False

    def test_controller_starts_and_the_other_window_gets_nothing(self):
        self.probe.window("decoy", cls="CabinetWClass", title="Rolvik", x=620, y=80, w=300, h=200)
        self.probe.window("main", cls="ProbeLookupMain", title="probe lookup", x=100, y=100, w=360, h=300)
        hwnd = self.start_controller()
        self.assertNotEqual(self.probe.hwnd("decoy"), hwnd, "the other window was taken for the controller")
        x, y = self.probe.center("main")
        self.x.mousemove(x, y)
        self.require_input(self.probe.wait_for(lambda log: any(e.msg == WM_MOUSEMOVE for e in log)), "a move")
        # A notch asks the controller whether its dialog is open; a middle
        # click asks it for the pan cursor.
        self.x.wheel_down()
        self.require_input(self.probe.wait_for(lambda log: any(e.msg == WM_MOUSEWHEEL for e in log)), "a notch")
        self.x.click(2)
        self.require_input(self.probe.wait_for(lambda log: any(e.msg == WM_MBUTTONUP for e in log)),
                           "a middle click")
        self.probe.settle(quiet=pan_support.QUIET)
        private = [e for e in self.probe.take(wins=["decoy"]) if e.msg >= WM_USER]
        self.assertEqual([], private, "the window titled Rolvik received private messages")
