"""The launch settings dialog of the real controller (command 107), driven
from another process: found by its title, fields set and buttons pressed
(posted commands, real clicks and real keys), the real registry read back.
Stores are made to fail by volatile keys: a volatile parent refuses the
non-volatile subkey that RegSetValueA creates.

Without a window manager Wine draws no caption, so the close box is sent as
the WM_SYSCOMMAND SC_CLOSE that it produces."""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "launchee"))

from support import (DOUBLECLICK_KEY, EXE_KEYS, IDC_BROWSE_C,  # noqa: E402
                     IDC_BROWSE_S, IDC_BROWSE_SC, IDC_DOUBLECLICK, IDC_EXE_C, IDC_EXE_S,
                     IDC_EXE_SC, IDCANCEL, IDD_LAUNCHSETTINGS, IDOK, ROLVIK_KEY,
                     SC_CLOSE, WM_SYSCOMMAND, ControllerCase, wait_until)

FIELDS = (IDC_EXE_S, IDC_EXE_C, IDC_EXE_SC)
KEYS = (EXE_KEYS[1], EXE_KEYS[2], EXE_KEYS[3], DOUBLECLICK_KEY)
BLANK_PATH = r"C:\Program Files\Rolvik Test\launchee.exe"
PLAIN_PATH = r"C:\rolvik-test\launchee.exe"

# The open-file dialog's file-name box (cmb13) and folder box (cmb2).
FILE_NAME_BOX, FOLDER_BOX = 1148, 1137

REG_SZ = 1


def sz(text, texts):
    """How a stored REG_SZ text reads back: its bytes and the terminator."""
    return (REG_SZ, (texts.enc(text) if isinstance(text, str) else text) + b"\0")


class LaunchSettingsDialog(ControllerCase):

    def setUp(self):
        super().setUp()
        self.install_launchee(BLANK_PATH[3:], PLAIN_PATH[3:])
        self.start_controller()

    def open(self):
        dlg = self.open_dialog(IDD_LAUNCHSETTINGS, self.texts.SETTINGS_TITLE)
        self.addCleanup(self.close_if_open, dlg)
        return dlg

    def assert_closes(self, dlg, context):
        self.assertTrue(wait_until(lambda: not self.tool.exists(dlg), 5.0), "%s: the dialog stayed open" % context)

    def snapshot(self):
        return [self.reg_value(k) for k in KEYS]

    def fill(self, dlg, texts, checked):
        for cid, text in zip(FIELDS, texts):
            self.tool.set_text(dlg, cid, self.texts.enc(text))
        self.tool.set_check(dlg, IDC_DOUBLECLICK, checked)

    def test_opens_showing_the_stored_settings(self):
        commands = ['"C:\\Program Files\\Rolvik Test\\launchee.exe" /a "b c"', "notepad.exe",
                    "C:\\rolvik-test\\%s.exe /x" % self.texts.WORD]
        for k, text in zip(KEYS, commands):
            self.reg_set(k, text)
        # DoubleClick value -> check box
        cases = [("TRUE", 1), ("true", 0), ("TRUE ", 0), ("FALSE", 0), (None, 0)]
        for value, checked in cases:
            with self.subTest(doubleclick=value):
                if value is None:
                    self.env.reg("delete", "HKCU\\" + DOUBLECLICK_KEY, "/f")
                else:
                    self.reg_set(DOUBLECLICK_KEY, value)
                before = self.snapshot()
                dlg = self.open()
                for cid, text in zip(FIELDS, commands):
                    self.assertEqual(self.texts.enc(text), self.tool.text(dlg, cid))
                self.assertEqual(checked, self.tool.checked(dlg, IDC_DOUBLECLICK))
                self.tool.command(dlg, IDCANCEL)
                self.assert_closes(dlg, "cancel")
                self.assertEqual(before, self.snapshot(), "opening and cancelling wrote something")

    def test_nothing_stored_or_unreadable_shows_empty(self):
        self.reg_set(EXE_KEYS[2], PLAIN_PATH + " /" + "z" * 1100)   # longer than the buffer
        self.reg_set(EXE_KEYS[3], (PLAIN_PATH + " /" + "y" * 1100)[:1024].encode(), kind="binary")
        dlg = self.open()
        for cid in FIELDS:
            self.assertEqual(b"", self.tool.text(dlg, cid), "field %d" % cid)
        self.assertEqual(0, self.tool.checked(dlg, IDC_DOUBLECLICK))

    def test_ok_stores_all_four(self):
        texts = ['"C:\\Program Files\\Rolvik Test\\launchee.exe" /s', "launchee.exe\t/c",
                 "C:\\%s\\%s.exe /%s" % (self.texts.FOLDER, self.texts.WORD, self.texts.WORD)]
        dlg = self.open()
        self.fill(dlg, texts, 1)
        self.click(dlg, IDOK)
        self.assert_closes(dlg, "OK by a real click")
        self.assertEqual([sz(t, self.texts) for t in texts] + [sz("TRUE", self.texts)], self.snapshot())

        # Empty fields are stored as empty texts, the keys are kept; Enter
        # confirms as the default button does.
        dlg = self.open()
        self.fill(dlg, ["", "", ""], 0)
        self.key_to(dlg, "Return")
        self.assert_closes(dlg, "Enter")
        self.assertEqual([sz(t, self.texts) for t in ("", "", "", "FALSE")], self.snapshot())

    def test_cancel_escape_and_close_box_write_nothing(self):
        for k, text in zip(KEYS, ["s.exe", "c.exe", "sc.exe", "TRUE"]):
            self.reg_set(k, text)
        before = self.snapshot()
        ways = [
            ("the cancel button", lambda dlg: self.click(dlg, IDCANCEL)),
            ("Esc", lambda dlg: self.key_to(dlg, "Escape")),
            ("the close box", lambda dlg: self.tool.post(dlg, WM_SYSCOMMAND, SC_CLOSE, 0)),
        ]
        for what, close in ways:
            with self.subTest(what):
                dlg = self.open()
                self.fill(dlg, ["x.exe", "y.exe", "z.exe"], 0)
                close(dlg)
                self.assert_closes(dlg, what)
                self.assertEqual(before, self.snapshot(), "%s wrote something" % what)

    def test_a_failed_store_stops_with_its_number(self):
        # Volatile keys made beforehand -> the store that fails; every store
        # before it is made, none after it.
        texts = ["s.exe /1", "c.exe /2", "sc.exe /3"]
        cases = [
            (11, [ROLVIK_KEY]),
            (12, [ROLVIK_KEY, EXE_KEYS[1]]),
            (13, [ROLVIK_KEY, EXE_KEYS[1], EXE_KEYS[2], DOUBLECLICK_KEY]),
            (14, [ROLVIK_KEY, EXE_KEYS[1], EXE_KEYS[2], EXE_KEYS[3]]),
        ]
        for number, volatile in cases:
            with self.subTest(failure=number):
                self.clean_settings()
                for path in volatile:
                    self.tool.reg_volatile(path)
                if DOUBLECLICK_KEY in volatile:
                    self.reg_set(DOUBLECLICK_KEY, "TRUE")
                before = self.snapshot()
                dlg = self.open()
                self.fill(dlg, texts, 0)
                self.click(dlg, IDOK)
                box = self.wait_box(self.texts.SETTINGS_CAPTION)
                self.assertIsNotNone(box, "no message for failure %d" % number)
                self.assertEqual(self.texts.write_failed(number), self.box_text(box))
                self.assertEqual(self.controller_hwnd, self.tool.owner(box["hwnd"]), "owned by the controller")
                time.sleep(0.5)
                self.assertEqual(1, len(self.message_boxes(self.texts.SETTINGS_CAPTION)), "one message only")
                self.close_box(box)

                stored = [sz(t, self.texts) for t in texts] + [sz("FALSE", self.texts)]
                n = number - 11
                self.assertEqual(stored[:n] + before[n:], self.snapshot(),
                                 "stores before (%d) made, from it on left alone" % number)
                self.assertTrue(self.tool.exists(dlg), "the dialog closed after a failure")
                for cid, text in zip(FIELDS, texts):
                    self.assertEqual(self.texts.enc(text), self.tool.text(dlg, cid), "fields keep their texts")
                self.assertEqual([], self.message_boxes(self.texts.SETTINGS_CAPTION))

                # Once the registry takes them, OK stores all four from the first.
                self.clean_settings()
                self.tool.command(dlg, IDOK)
                self.assert_closes(dlg, "OK after the failure")
                self.assertEqual(stored, self.snapshot())

    def browse(self, dlg, button, path):
        """Browse with one button and choose path in the open-file dialog;
        returns what its file-name box showed at first."""
        self.tool.command(dlg, button)
        fd = wait_until(lambda: self.tool.find(self.texts.BROWSE_TITLE), 10.0)
        self.assertTrue(fd, "no open-file dialog")
        self.assertEqual(0, self.tool.owner(fd), "the open-file dialog has no owner")
        time.sleep(0.3)
        shown = self.tool.text(fd, FILE_NAME_BOX), self.tool.text(fd, FOLDER_BOX)
        if path is None:
            self.tool.command(fd, IDCANCEL)
        else:
            self.tool.set_text(fd, FILE_NAME_BOX, self.texts.enc(path))
            self.tool.command(fd, IDOK)
        self.assertTrue(wait_until(lambda: not self.tool.exists(fd), 10.0), "the open-file dialog stayed")
        return shown

    def test_browse_fills_only_its_own_field(self):
        start = ["s.exe", "c.exe", "sc.exe"]
        buttons = [(IDC_BROWSE_S, IDC_EXE_S), (IDC_BROWSE_C, IDC_EXE_C), (IDC_BROWSE_SC, IDC_EXE_SC)]
        for button, field in buttons:
            for path, shown in [(BLANK_PATH, '"%s"' % BLANK_PATH), (PLAIN_PATH, PLAIN_PATH)]:
                with self.subTest(button=button, path=path):
                    dlg = self.open()
                    self.fill(dlg, start, 0)
                    self.browse(dlg, button, path)
                    expect = [self.texts.enc(shown) if cid == field else self.texts.enc(t) for cid, t in zip(FIELDS, start)]
                    self.assertEqual(expect, [self.tool.text(dlg, cid) for cid in FIELDS])
                    # Nothing is stored until OK.
                    self.tool.command(dlg, IDCANCEL)
                    self.assert_closes(dlg, "cancel after browsing")
                    self.assertEqual([None] * 4, self.snapshot(), "browsing stored something")

    def test_browse_starts_from_the_stored_program_and_cancel_keeps_the_field(self):
        text = '"%s" /arg' % BLANK_PATH
        dlg = self.open()
        self.tool.set_text(dlg, IDC_EXE_C, self.texts.enc(text))
        name, folder = self.browse(dlg, IDC_BROWSE_C, None)
        self.assertEqual((b"launchee.exe", b"Rolvik Test"), (name, folder),
                         "the quoted program path, without its quotes, is where browsing starts")
        self.assertEqual(self.texts.enc(text), self.tool.text(dlg, IDC_EXE_C))

    def test_a_browsed_path_with_a_blank_starts_in_its_own_folder(self):
        dlg = self.open()
        self.browse(dlg, IDC_BROWSE_C, BLANK_PATH)
        self.tool.command(dlg, IDOK)
        self.assert_closes(dlg, "OK after browsing")
        self.assertEqual(sz('"%s"' % BLANK_PATH, self.texts), self.reg_value(EXE_KEYS[2]))

        probe = self.start_probe()
        probe.window("main", cls="ProbeSettings", title="probe settings", x=40, y=300, w=320, h=200)
        before = len(self.log.starts())
        self.middle_click(probe, "main", 2)
        start = self.wait_start(before)
        self.assertIsNotNone(start, "the browsed program did not start")
        self.assertEqual(self.texts.enc('"%s"' % BLANK_PATH), start["cmd"])
        self.assertEqual(b"c:\\program files\\rolvik test", start["cwd"].lower(),
                         "started in its own folder, not in C:")


class LaunchSettingsDialogInEnglish(LaunchSettingsDialog):
    """The same dialog on an English system: its English template, the same
    controls doing the same."""
    LANGUAGE = "en"
