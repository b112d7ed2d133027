"""The pan cursor while windows are asked for their cursor: on platform 400
the controller installs CallWndProc, which shows the pan cursor for every
WM_SETCURSOR and WM_NCHITTEST sent to a window of a panning process (and
replaces the message by WM_NULL, which Wine does not carry out); with no pan
both pass untouched; on Windows 95 CallWndProc is not installed at all.

The probe sets a cursor of its own (the I-beam) just before each send, so
the cursor in force when the window procedure is entered tells whether a
hook changed it on the way."""

import time

from harness import (END, HTCLIENT, LPARAM, SENT, WM_MBUTTONUP, WM_NCHITTEST, WM_SETCURSOR, WPARAM, Msg,
                     makelong, ok_sequence)
from pan_support import IDCUR_PAN, PAN_MSGS, QUIET, MainWindowCase, R

# Distinctive lParams, so that these sends are told apart from the hit tests
# and WM_SETCURSOR that Wine and the pan steps produce meanwhile.
SETCURSOR_LP = makelong(HTCLIENT, WM_MBUTTONUP)
NCHITTEST_LP = makelong(3, 3)
OWN = "ibeam"


class CursorQueries(MainWindowCase):

    def ask(self, context):
        """Send WM_SETCURSOR and WM_NCHITTEST to the main window, each with
        the I-beam set just before; returns their log entries."""
        hwnd = self.probe.hwnds["main"]
        self.probe.send("main", WM_SETCURSOR, hwnd, SETCURSOR_LP, cursor=OWN)
        self.probe.send("main", WM_NCHITTEST, 0, NCHITTEST_LP, cursor=OWN)
        return [e for e in self.probe.take(wins=["main"])
                if (e.msg, e.lparam) in ((WM_SETCURSOR, SETCURSOR_LP), (WM_NCHITTEST, NCHITTEST_LP))
                or e.msg == 0]

    def untouched(self):
        hwnd = self.probe.hwnds["main"]
        return [
            # DefWindowProcA puts the class cursor (the arrow) in place
            Msg(WM_SETCURSOR, SENT | WPARAM | LPARAM, hwnd, SETCURSOR_LP, cursor_in=OWN, cursor="arrow"),
            Msg(WM_NCHITTEST, SENT | WPARAM | LPARAM, 0, NCHITTEST_LP, cursor_in=OWN, cursor=OWN),
            END]


class CallWndProcOn400(CursorQueries):
    VERSION = "nt40"

    def during_pan(self, pan_cursor):
        hwnd = self.probe.hwnds["main"]
        return [
            # On Windows the window procedure gets WM_NULL here, the hook's
            # replacement. Wine ignores changes to the CWPSTRUCT: the message
            # arrives unchanged, after the hook has shown the pan cursor, and
            # DefWindowProcA then puts the class cursor back.
            Msg(WM_SETCURSOR, SENT | WPARAM | LPARAM, hwnd, SETCURSOR_LP, cursor_in=pan_cursor, cursor="arrow"),
            # Wine again: WM_NCHITTEST itself instead of WM_NULL.
            Msg(WM_NCHITTEST, SENT | WPARAM | LPARAM, 0, NCHITTEST_LP, cursor_in=pan_cursor, cursor=pan_cursor),
            END]

    def test_pan_cursor_shown_for_cursor_queries_only_during_a_pan(self):
        osinfo = self.probe.osinfo()
        self.assertEqual((2, 4), (osinfo["platform"], osinfo["major"]), "Windows NT 4.0")
        self.assertNotEqual(0, self.controller_hook(1), "CallWndProc is installed on platform 400")

        ok_sequence(self.ask("no pan"), self.untouched(), "no pan")

        ax, ay = self.anchor
        self.begin_pan(self.anchor)
        ok_sequence(self.ask("pan at rest"), self.during_pan(self.cur[IDCUR_PAN]), "pan, in the dead zone")

        # Resting to the right: the pan repeats, and the cursor shown is the
        # direction's.
        self.move_held(ax + 30, ay)
        time.sleep(0.2)
        ok_sequence(self.ask("pan east"), self.during_pan(self.cur[111]), "pan, resting 30 px right")

        self.x.mouseup(2)
        self.probe.settle(quiet=QUIET, limit=5.0)
        self.probe.clear()
        ok_sequence(self.ask("after the pan"), self.untouched(), "after the button-up")


class NoCallWndProcOn95(CursorQueries):
    VERSION = "win95"

    def test_no_callwndproc_and_the_pan_still_works(self):
        osinfo = self.probe.osinfo()
        self.assertEqual(1, osinfo["platform"], "Windows 95")
        self.assertNotEqual(0, self.controller_hook(0), "GetMsgProc is installed")
        self.assertEqual(0, self.controller_hook(1), "CallWndProc is not installed on generation 95")

        ax, ay = self.anchor
        self.begin_pan(self.anchor)
        ok_sequence(self.ask("pan at rest"), self.untouched(), "pan on generation 95, in the dead zone")

        x = ax + 30
        self.move_held(x, ay)
        time.sleep(0.3)
        self.x.mousemove(ax, ay)
        self.probe.settle(quiet=QUIET, limit=5.0)
        self.check_excursion(self.probe.take(msgs=PAN_MSGS), (R, 1), None, self.client_lp("main", x, ay),
                             self.cur[111], self.client_lp("main", ax, ay), "generation 95, 30 px right")

