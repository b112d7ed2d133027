"""The program launcher, end to end: a real middle click with Shift, Ctrl or
both over a probe window in another process makes the controller start the
command stored for that combination (launchee.exe, which logs what it got),
with the working directory taken from the command, and bring the program's
first enabled window of its primary thread to the foreground. The
controller holds no handle of the program afterwards.

The controller's handles are read by duplicating every handle value of its
process into launchtool.exe and asking each for the process id it refers
to: Wine 8 has GetProcessHandleCount, but it answers 0 for every process."""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "launchee"))

from support import (APP_CAPTION, EXE_KEYS, LAUNCH_FAILED, UM_LAUNCH,  # noqa: E402
                     ControllerCase, sj, wait_until)

PROGRAM_FILES_EXE = r"C:\Program Files\Rolvik Test\launchee.exe"
PLAIN_EXE = r"C:\rolvik-test\launchee.exe"
DBCS_EXE = "C:\\rolvik-test\\表.exe"  # 95 5C: the second byte looks like a backslash

# Launches may take the launcher's whole bound (five seconds) plus Wine's
# process start; these limits only keep a broken launcher from hanging a case.
START_LIMIT = 10.0
SETTLE_LIMIT = 12.0
QUIET = 1.5   # how long "nothing happens" is watched


class LaunchCase(ControllerCase):

    def setUp(self):
        super().setUp()
        self.install_launchee(PROGRAM_FILES_EXE[3:], PLAIN_EXE[3:], DBCS_EXE[3:], "launchee.exe")
        self.start_controller()
        self.probe = self.start_probe()
        self.probe.window("main", cls="ProbeLaunch", title="probe launch", x=40, y=60, w=320, h=220)

    def store(self, code, command, kind="sz"):
        """The command for a modifier code; bytes or str (Shift-JIS)."""
        if isinstance(command, bytes) and kind != "binary":
            command = command.decode("cp932")
        self.reg_set(EXE_KEYS[code], command, kind=kind)

    def middle_click(self, code):
        super().middle_click(self.probe, "main", code)

    def assert_handles_closed(self, pid, context):
        def none_held():
            held, scanned = self.tool.handles_on(self.controller_pid, pid)
            return (not held, held, scanned)
        ok = wait_until(lambda: none_held()[0], SETTLE_LIMIT, step=0.25)
        _, held, scanned = none_held()
        self.assertGreater(scanned, 0, "the handle scan saw no handle of the controller at all")
        self.assertTrue(ok, "%s: the controller still holds %s on process %d" % (context, held, pid))

    def assert_nothing_happens(self, before, context):
        time.sleep(QUIET)
        self.assertEqual([], self.log.starts()[before:], "%s: a program was started" % context)
        self.assertEqual([], self.message_boxes(APP_CAPTION), "%s: a message was shown" % context)

    def assert_controller_answers(self, context):
        ok, _, ms = self.controller_answers()
        self.assertTrue(ok, "%s: the controller did not answer within 1000 ms" % context)


class LaunchByMiddleClick(LaunchCase):

    def test_each_combination_starts_its_own_command(self):
        # Stored command -> the directory the program starts in. A command
        # without a backslash starts in the controller's own directory.
        workdir = ("Z:" + self.workdir.replace("/", "\\")).encode()
        cases = [
            (1, b'"' + PROGRAM_FILES_EXE.encode() + b'" /shift "two words"', b"C:\\Program Files\\Rolvik Test"),
            (2, PLAIN_EXE.encode() + b" /ctrl \\x\\y", b"C:\\rolvik-test"),
            (3, b"launchee.exe /both", workdir),
            (1, sj(DBCS_EXE) + b" /dbcs", b"C:\\rolvik-test"),
            (2, b'"C:\\rolvik-test\\launchee.exe"\t/tab', b"C:\\rolvik-test"),
        ]
        for code, command, cwd in cases:
            with self.subTest(code=code, command=command):
                self.store(code, command)
                before = len(self.log.starts())
                self.middle_click(code)
                start = self.wait_start(before)
                self.assertIsNotNone(start, "nothing started for %r" % command)
                self.assertEqual(command, start["cmd"], "command line handed over")
                self.assertEqual(cwd.lower(), start["cwd"].lower(), "working directory")
                self.assertEqual((1, 10), (start["flags"], start["show"]),
                                 "start-up record: STARTF_USESHOWWINDOW and SW_SHOWDEFAULT")
                pid = start["pid"]
                windows = wait_until(lambda: self.log.of(pid, "window"), START_LIMIT)
                self.assertTrue(windows, "the program made no window")
                fg = wait_until(lambda: self.tool.foreground()[0] == windows[0]["hwnd"], SETTLE_LIMIT)
                self.assertTrue(fg, "foreground is %x, not the program's window %x"
                                % (self.tool.foreground()[0], windows[0]["hwnd"]))
                self.assert_handles_closed(pid, "after a launch with a window")
                self.assertEqual(1, len(self.log.starts()[before:]), "started exactly once")
                self.tool.kill(pid)

    def test_longest_command_arrives_byte_for_byte(self):
        command = PLAIN_EXE.encode() + b" /pad="
        command += b"x" * (1023 - len(command))
        self.assertEqual(1023, len(command))
        self.store(2, command)
        before = len(self.log.starts())
        self.middle_click(2)
        start = self.wait_start(before)
        self.assertIsNotNone(start, "the longest command started nothing")
        self.assertEqual(command, start["cmd"])
        self.assert_handles_closed(start["pid"], "after the longest command")

    def test_unterminated_value_is_still_one_command(self):
        # A binary value has no terminator of its own.
        self.store(1, (PLAIN_EXE + " /bin").encode(), kind="binary")
        before = len(self.log.starts())
        self.middle_click(1)
        start = self.wait_start(before)
        self.assertIsNotNone(start, "an unterminated value started nothing")
        self.assertEqual(PLAIN_EXE.encode() + b" /bin", start["cmd"])

    def test_nothing_configured_starts_nothing_and_says_nothing(self):
        too_long = PLAIN_EXE + " /" + "x" * 1100
        cases = [
            ("no key", None, "sz"),
            ("empty value", "", "sz"),
            ("value longer than the buffer", too_long, "sz"),
            ("1024 bytes without terminator", (PLAIN_EXE + " /" + "y" * 1000)[:1024].encode(), "binary"),
        ]
        for what, value, kind in cases:
            with self.subTest(what):
                self.clean_settings()
                if value is not None:
                    self.reg_set(EXE_KEYS[3], value, kind=kind)
                before = len(self.log.starts())
                self.middle_click(3)
                self.assert_nothing_happens(before, what)
                self.assert_controller_answers(what)

    def test_unusable_command_shows_the_failure_once(self):
        cases = [
            ("no such program", r"C:\rolvik-test\missing.exe /m"),
            ("a directory as the program", r"C:\rolvik-test"),
            ("unbalanced quotes", '"' + PROGRAM_FILES_EXE + " /u"),
            ("a directory that does not exist", r"C:\no-such-dir\launchee.exe"),
        ]
        for what, command in cases:
            with self.subTest(what):
                self.store(1, command)
                before = len(self.log.starts())
                self.middle_click(1)
                box = self.wait_box(APP_CAPTION)
                self.assertIsNotNone(box, "%s: no failure message" % what)
                self.assertEqual(LAUNCH_FAILED, self.box_text(box), what)
                time.sleep(QUIET)
                self.assertEqual(1, len(self.message_boxes(APP_CAPTION)), "%s: shown more than once" % what)
                self.assert_controller_answers(what + ", message shown")
                self.close_box(box)
                self.assertEqual([], self.log.starts()[before:], what)
                self.assertEqual([], self.message_boxes(APP_CAPTION), what)

    def test_other_modifier_codes_do_nothing(self):
        for code in (1, 2, 3):
            self.store(code, PLAIN_EXE + " /code%d" % code)
        for wparam in (0, 4, 0x10001):
            with self.subTest(wparam=wparam):
                before = len(self.log.starts())
                ok, result, _ = self.tool.send(self.controller_hwnd, UM_LAUNCH, wparam, 0)
                self.assertTrue(ok)
                self.assertEqual(0, result)
                self.assert_nothing_happens(before, "UM_LAUNCH %d" % wparam)


class LaunchActivation(LaunchCase):

    def test_first_enabled_window_of_the_primary_thread_comes_forward(self):
        # Z order from the top: the other thread's window, the disabled
        # window, then the enabled one; only the last may be chosen.
        self.store(2, PLAIN_EXE + " /disabledfirst /otherthread")
        before = len(self.log.starts())
        self.middle_click(2)
        start = self.wait_start(before)
        self.assertIsNotNone(start)
        pid, tid = start["pid"], start["tid"]
        windows = wait_until(lambda: len(self.log.of(pid, "window")) >= 3 and self.log.of(pid, "window"),
                             START_LIMIT)
        self.assertTrue(windows, "the program did not make its three windows")
        main = [w for w in windows if w["tid"] == tid and w["enabled"]]
        self.assertEqual(1, len(main))
        fg = wait_until(lambda: self.tool.foreground()[0] == main[0]["hwnd"], SETTLE_LIMIT)
        self.assertTrue(fg, "foreground is %x; expected the enabled primary window %x (windows %s)"
                        % (self.tool.foreground()[0], main[0]["hwnd"], windows))
        # The foreground changes before the program has logged its activation.
        wait_until(lambda: self.log.of(pid, "activate"), SETTLE_LIMIT)
        time.sleep(QUIET)
        activated = {e["hwnd"] for e in self.log.of(pid, "activate")}
        self.assertEqual({main[0]["hwnd"]}, activated, "only the chosen window is activated")
        self.assert_handles_closed(pid, "after passing over two windows")

    def test_program_without_a_window_is_given_up_within_the_bound(self):
        self.store(1, PLAIN_EXE + " /none /stay=25000")
        before = len(self.log.starts())
        self.middle_click(1)
        start = self.wait_start(before)
        self.assertIsNotNone(start)
        pid = start["pid"]
        # While the launcher waits it holds the program's handles, and it still
        # answers requests (the hook's own requests from the new program too).
        held, _ = self.tool.handles_on(self.controller_pid, pid)
        self.assertTrue(held, "no handle of the waiting launch was seen: the scan proves nothing")
        self.assert_controller_answers("during the wait")
        self.probe.count()  # the application of the click is not held either
        self.assert_handles_closed(pid, "after giving up")
        self.assertTrue(self.tool.alive(pid), "the program itself is left running")
        self.assert_controller_answers("after giving up")

    def test_program_that_never_becomes_idle_in_time_is_not_brought_forward(self):
        self.store(3, PLAIN_EXE + " /hang=9000")
        before = len(self.log.starts())
        self.middle_click(3)
        start = self.wait_start(before)
        self.assertIsNotNone(start)
        pid = start["pid"]
        self.assert_controller_answers("while the program hangs")
        self.assert_handles_closed(pid, "after the bound")
        windows = wait_until(lambda: self.log.of(pid, "window"), 15.0)
        self.assertTrue(windows, "the program never made its window")
        time.sleep(QUIET)
        self.assertEqual([], self.log.of(pid, "activate"), "activated after the launcher gave up")

    def test_program_that_ends_at_once(self):
        self.store(2, PLAIN_EXE + " /exit")
        before = len(self.log.starts())
        self.middle_click(2)
        start = self.wait_start(before)
        self.assertIsNotNone(start)
        self.assert_handles_closed(start["pid"], "after a program that ended")
        self.assertEqual([], self.message_boxes(APP_CAPTION))
        self.assert_controller_answers("after a program that ended")


if __name__ == "__main__":
    import unittest
    unittest.main()
