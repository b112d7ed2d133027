"""The class adjustment dialog of the real controller (command 109): while it
is open, a real wheel notch over a probe window in another process puts that
window's class name into the dialog and sets both check boxes from the
class's registry keys, and scrolls nothing; Apply deletes a key or stores
"FALSE" in it; the next notch after the dialog has closed obeys the switch.

Stores are made to fail by a volatile parent key (it refuses the
non-volatile subkey that RegSetValueA creates) or by a key name longer than
the registry allows. Without a window manager Wine draws no caption, so the
close box is sent as the WM_SYSCOMMAND SC_CLOSE that it produces."""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "launchee"))

from harness import WM_MOUSEWHEEL, WM_VSCROLL  # noqa: E402
from support import (IDC_AUTOSCROLL, IDC_CLASSNAME,  # noqa: E402
                     IDC_PAN, IDC_SCROLL, IDCANCEL, IDD_ADJUST, IDOK, PAN_KEY, SC_CLOSE,
                     SCROLL_KEY, UM_ADJUSTLINK, WM_SYSCOMMAND, ControllerCase, JAPANESE, sj,
                     wait_until)

# The dialog opens at the top left; the probes stay clear of it.
WIN_A = dict(x=480, y=60, w=300, h=200)
WIN_B = dict(x=480, y=330, w=300, h=200)
CLASS_A, CLASS_B = "ProbeAdjustA", "ProbeAdjustB"


REG_SZ = 1
FALSE_SZ = (REG_SZ, b"FALSE\0")


class AdjustCase(ControllerCase):

    def setUp(self):
        super().setUp()
        self.start_controller()
        self.probe = self.start_probe()
        self.probe.window("a", cls=CLASS_A, title="probe adjust a", **WIN_A)
        self.probe.window("b", cls=CLASS_B, title="probe adjust b", **WIN_B)

    def open(self):
        dlg = self.open_dialog(IDD_ADJUST, self.texts.ADJUST_TITLE)
        self.addCleanup(self.close_if_open, dlg)
        return dlg

    def adjust_link(self):
        ok, low, _ = self.controller_answers()
        self.assertTrue(ok, "UM_ADJUSTLINK 0 got no answer")
        return low

    def notch(self, win):
        """One real notch down over a probe window; its messages, or SKIP
        when the notch never arrived."""
        x, y = self.probe.center(win)
        self.x.mousemove(x, y)
        self.probe.settle()
        self.probe.clear()
        self.x.wheel_down()
        got = self.probe.wait_for(lambda es: any(e.msg == WM_MOUSEWHEEL for e in es), 3.0)
        self.require_input(got, "wheel notch over %s" % win)
        self.probe.settle()
        return self.probe.log(clear=True)

    def capture(self, dlg, win, cls):
        """A notch over win while the dialog is open: the field shows cls and
        nothing scrolls."""
        entries = self.notch(win)
        self.assertEqual([], [e for e in entries if e.msg == WM_VSCROLL],
                         "a notch scrolled while the dialog was open")
        shown = wait_until(lambda: self.tool.text(dlg, IDC_CLASSNAME) == sj(cls), 5.0)
        self.assertTrue(shown, "field shows %r, not %r" % (self.tool.text(dlg, IDC_CLASSNAME), cls))

    def checks(self, dlg):
        return self.tool.checked(dlg, IDC_SCROLL), self.tool.checked(dlg, IDC_PAN)

    def switches(self, cls):
        return self.reg_value(SCROLL_KEY + "\\" + cls), self.reg_value(PAN_KEY + "\\" + cls)

    def apply_and_collect_boxes(self, dlg, apply):
        """Apply, then read and close every message box in turn; returns
        their texts in order."""
        apply()
        texts = []
        while True:
            box = self.wait_box(self.texts.ADJUST_CAPTION, limit=1.5)
            if box is None:
                break
            self.assertEqual(self.controller_hwnd, self.tool.owner(box["hwnd"]), "owned by the controller")
            self.assertEqual(1, len(self.message_boxes(self.texts.ADJUST_CAPTION)), "one message at a time")
            texts.append(self.box_text(box))
            self.close_box(box)
            self.assertLess(len(texts), 3, "more messages than switches")
        self.assertTrue(self.tool.exists(dlg), "the dialog closed on Apply")
        return texts


class AdjustCapture(AdjustCase):

    def test_opens_empty_and_answers_open(self):
        self.assertEqual(0, self.adjust_link(), "open before the dialog is")
        dlg = self.open()
        self.assertNotEqual(0, self.adjust_link(), "UM_ADJUSTLINK 0 answers closed while open")
        self.assertEqual(b"", self.tool.text(dlg, IDC_CLASSNAME))
        self.assertEqual((0, 0), self.checks(dlg))
        self.assertFalse(self.tool.enabled(dlg, IDC_AUTOSCROLL), "the auto-scroll box is greyed")
        self.assertEqual(0, self.tool.checked(dlg, IDC_AUTOSCROLL))
        self.tool.command(dlg, IDCANCEL)
        self.assertTrue(wait_until(lambda: not self.tool.exists(dlg), 5.0))
        self.assertEqual(0, self.adjust_link(), "UM_ADJUSTLINK 0 answers open after closing")

    def test_notch_shows_the_class_and_its_switches(self):
        # Scroll value, Pan value (None: no key) -> Scroll box, Pan box.
        cases = [
            (None, None, (1, 1)),
            ("FALSE", None, (0, 1)),
            (None, "FALSE", (1, 0)),
            ("FALSE", "FALSE", (0, 0)),
            ("false", "FALSE ", (1, 1)),
            ("", "TRUE", (1, 1)),
        ]
        dlg = self.open()
        for scroll, pan, boxes in cases:
            with self.subTest(scroll=scroll, pan=pan):
                self.clean_settings()
                if scroll is not None:
                    self.reg_set(SCROLL_KEY + "\\" + CLASS_A, scroll)
                if pan is not None:
                    self.reg_set(PAN_KEY + "\\" + CLASS_A, pan)
                # The other class first, and the boxes set the other way, so
                # that the capture itself must set both.
                self.capture(dlg, "b", CLASS_B)
                self.tool.set_check(dlg, IDC_SCROLL, 1 - boxes[0])
                self.tool.set_check(dlg, IDC_PAN, 1 - boxes[1])
                self.capture(dlg, "a", CLASS_A)
                self.assertTrue(wait_until(lambda: self.checks(dlg) == boxes, 3.0),
                                "boxes %s, expected %s" % (self.checks(dlg), boxes))

    def test_second_command_brings_the_open_dialog_forward(self):
        dlg = self.open()
        # Wine changes the foreground asynchronously; a loaded machine shows it
        # late, and a request made while the dialog is still activating can be
        # lost: asked again until it shows.
        came = False
        for _ in range(5):
            self.probe.foreground("a")
            came = wait_until(lambda: self.tool.foreground()[0] != dlg, 2.0)
            if came:
                break
        self.assertTrue(came, "the probe did not come forward")
        self.menu_command(IDD_ADJUST)
        self.assertTrue(wait_until(lambda: self.tool.foreground()[0] == dlg, 5.0),
                        "the open dialog did not come forward")
        time.sleep(0.5)
        dialogs = self.controller_windows(self.texts.ADJUST_TITLE, "#32770")
        self.assertEqual([dlg], [w["hwnd"] for w in dialogs], "a second dialog was opened")
        self.assertNotEqual(0, self.adjust_link())
        # The one dialog still captures.
        self.capture(dlg, "a", CLASS_A)
        self.tool.command(dlg, IDCANCEL)
        self.assertTrue(wait_until(lambda: not self.tool.exists(dlg), 5.0))
        self.assertEqual(0, self.adjust_link())
        # And the command opens a dialog again.
        dlg2 = self.open()
        self.assertNotEqual(0, self.adjust_link())
        self.capture(dlg2, "b", CLASS_B)


class AdjustApply(AdjustCase):

    def test_apply_stores_or_deletes_both_switches_and_stays_open(self):
        dlg = self.open()
        self.capture(dlg, "a", CLASS_A)
        self.assertEqual((1, 1), self.checks(dlg))
        # Boxes -> the class's keys after Apply; each way of applying once.
        steps = [
            ((0, 1), "a real click on the button", (FALSE_SZ, None)),
            ((1, 1), "Enter in the field", (None, None)),
            ((0, 0), "a posted command", (FALSE_SZ, FALSE_SZ)),
            ((1, 0), "a posted command", (None, FALSE_SZ)),
            ((1, 1), "a posted command", (None, None)),
        ]
        for boxes, how, keys in steps:
            with self.subTest(boxes=boxes, how=how):
                self.tool.set_check(dlg, IDC_SCROLL, boxes[0])
                self.tool.set_check(dlg, IDC_PAN, boxes[1])
                if how.startswith("a real click"):
                    apply = lambda: self.click(dlg, IDOK)  # noqa: E731
                elif how.startswith("Enter"):
                    def apply():
                        self.click(dlg, IDC_CLASSNAME)
                        self.key_to(dlg, "Return")
                else:
                    apply = lambda: self.tool.command(dlg, IDOK)  # noqa: E731
                texts = self.apply_and_collect_boxes(dlg, apply)
                self.assertEqual([], texts, "a message on a good apply")
                self.assertTrue(wait_until(lambda: self.switches(CLASS_A) == keys, 3.0),
                                "keys %s, expected %s" % (self.switches(CLASS_A), keys))
                self.assertEqual(sj(CLASS_A), self.tool.text(dlg, IDC_CLASSNAME), "field kept")
                self.assertEqual(boxes, self.checks(dlg), "boxes kept")
        self.assertEqual((None, None), self.switches(CLASS_B), "another class was touched")

    def test_class_typed_by_hand_is_applied_like_a_captured_one(self):
        dlg = self.open()
        self.tool.set_text(dlg, IDC_CLASSNAME, b"TypedClass")
        self.tool.set_check(dlg, IDC_SCROLL, 1)
        self.tool.set_check(dlg, IDC_PAN, 0)
        self.assertEqual([], self.apply_and_collect_boxes(dlg, lambda: self.tool.command(dlg, IDOK)))
        self.assertEqual((None, FALSE_SZ), self.switches("TypedClass"))

    def test_switched_off_class_is_not_scrolled_by_the_next_notch(self):
        dlg = self.open()
        self.capture(dlg, "a", CLASS_A)
        self.tool.set_check(dlg, IDC_SCROLL, 0)
        self.assertEqual([], self.apply_and_collect_boxes(dlg, lambda: self.tool.command(dlg, IDOK)))
        self.click(dlg, IDCANCEL)
        self.assertTrue(wait_until(lambda: not self.tool.exists(dlg), 5.0), "the close button did not close")
        self.assertEqual(0, self.adjust_link())
        self.assertEqual([], [e for e in self.notch("a") if e.msg == WM_VSCROLL],
                         "the switched-off class was scrolled")
        self.assertTrue([e for e in self.notch("b") if e.msg == WM_VSCROLL], "another class was not scrolled")

    def test_escape_and_close_box_close_without_writing(self):
        ways = [
            ("Esc", lambda dlg: self.key_to(dlg, "Escape")),
            ("the close box", lambda dlg: self.tool.post(dlg, WM_SYSCOMMAND, SC_CLOSE, 0)),
        ]
        for what, close in ways:
            with self.subTest(what):
                dlg = self.open()
                self.capture(dlg, "a", CLASS_A)
                self.tool.set_check(dlg, IDC_SCROLL, 0)
                self.tool.set_check(dlg, IDC_PAN, 0)
                close(dlg)
                self.assertTrue(wait_until(lambda: not self.tool.exists(dlg), 5.0), "%s did not close" % what)
                self.assertEqual((None, None), self.switches(CLASS_A), "%s wrote something" % what)
                self.assertEqual(0, self.adjust_link())
                self.assertTrue([e for e in self.notch("a") if e.msg == WM_VSCROLL],
                                "after %s the class no longer scrolls" % what)


class AdjustFailures(AdjustCase):

    def test_failed_stores_report_21_and_22_and_both_are_tried(self):
        # Volatile keys -> messages, in order, and what is stored after all.
        cases = [
            ([SCROLL_KEY], [21], (None, FALSE_SZ)),
            ([PAN_KEY], [22], (FALSE_SZ, None)),
            ([SCROLL_KEY, PAN_KEY], [21, 22], (None, None)),
        ]
        for volatile, numbers, keys in cases:
            with self.subTest(volatile=volatile):
                self.clean_settings()
                # The parents stay ordinary keys; only the named ones refuse.
                self.env.reg("add", "HKCU\\" + SCROLL_KEY.rsplit("\\", 1)[0], "/f")
                for path in volatile:
                    self.tool.reg_volatile(path)
                dlg = self.open()
                self.capture(dlg, "a", CLASS_A)
                self.tool.set_check(dlg, IDC_SCROLL, 0)
                self.tool.set_check(dlg, IDC_PAN, 0)
                texts = self.apply_and_collect_boxes(dlg, lambda: self.tool.command(dlg, IDOK))
                self.assertEqual([self.texts.write_failed(n) for n in numbers], texts)
                self.assertEqual(keys, self.switches(CLASS_A))
                self.tool.command(dlg, IDCANCEL)
                self.assertTrue(wait_until(lambda: not self.tool.exists(dlg), 5.0))

    def test_class_name_the_registry_refuses(self):
        # 300 characters: longer than a key name may be; both stores fail,
        # the deletes fail silently.
        name = "L" * 300
        dlg = self.open()
        self.tool.set_text(dlg, IDC_CLASSNAME, name.encode())
        for boxes, numbers in (((0, 0), [21, 22]), ((1, 1), []), ((0, 1), [21])):
            with self.subTest(boxes=boxes):
                self.tool.set_check(dlg, IDC_SCROLL, boxes[0])
                self.tool.set_check(dlg, IDC_PAN, boxes[1])
                texts = self.apply_and_collect_boxes(dlg, lambda: self.tool.command(dlg, IDOK))
                self.assertEqual([self.texts.write_failed(n) for n in numbers], texts)

    def test_names_that_would_touch_other_classes_change_nothing(self):
        self.reg_set(SCROLL_KEY + "\\Other", "FALSE")
        self.reg_set(PAN_KEY + "\\Other", "FALSE")
        self.reg_set(SCROLL_KEY + "\\Other\\Deeper", "FALSE")
        names = [
            (b"", self.texts.CLASS_EMPTY),
            (b"Other\\Deeper", self.texts.CLASS_BACKSLASH),
            (b"Other\\", self.texts.CLASS_BACKSLASH),
            (b"\\", self.texts.CLASS_BACKSLASH),
        ]
        dlg = self.open()
        for name, why in names:
            for boxes in ((1, 1), (0, 0)):
                with self.subTest(name=name, boxes=boxes):
                    self.tool.set_text(dlg, IDC_CLASSNAME, name)
                    self.tool.set_check(dlg, IDC_SCROLL, boxes[0])
                    self.tool.set_check(dlg, IDC_PAN, boxes[1])
                    texts = self.apply_and_collect_boxes(dlg, lambda: self.tool.command(dlg, IDOK))
                    self.assertEqual((FALSE_SZ, FALSE_SZ), self.switches("Other"), "another class changed")
                    self.assertEqual(FALSE_SZ, self.reg_value(SCROLL_KEY + "\\Other\\Deeper"),
                                     "a deeper key changed")
                    self.assertIsNone(self.reg_value(PAN_KEY + "\\Other\\Deeper"), "a deeper key was made")
                    self.assertIsNone(self.reg_value(SCROLL_KEY), "the Scroll key itself got a value")
                    self.assertIsNone(self.reg_value(PAN_KEY), "the Pan key itself got a value")
                    self.assertEqual([why], texts, "one message telling why")
        if self.texts is not JAPANESE:
            return
        # A name with a double-byte character whose second byte looks like a
        # backslash is an ordinary name (on code page 932).
        sonota = sj("ソノタ")
        self.assertEqual(0x5C, sonota[1])
        self.tool.set_text(dlg, IDC_CLASSNAME, sonota)
        self.tool.set_check(dlg, IDC_SCROLL, 0)
        self.tool.set_check(dlg, IDC_PAN, 1)
        self.assertEqual([], self.apply_and_collect_boxes(dlg, lambda: self.tool.command(dlg, IDOK)))
        self.assertEqual((FALSE_SZ, None), self.switches("ソノタ"))

# The same cases on an English system: the English dialog, found by the hook
# library by its English title, with the same controls doing the same.
class AdjustCaptureInEnglish(AdjustCapture):
    LANGUAGE = "en"


class AdjustApplyInEnglish(AdjustApply):
    LANGUAGE = "en"


class AdjustFailuresInEnglish(AdjustFailures):
    LANGUAGE = "en"
