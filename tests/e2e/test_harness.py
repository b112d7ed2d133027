"""The harness itself: the sequence checker (no Wine needed), and the probe
and environment under Wine: version switching, Shift-JIS texts, the
registry commands, and the sent/posted mark of recorded messages."""

import unittest

from harness import (END, LPARAM, OPTIONAL, POSTED, SENT, WPARAM, E2ECase, Entry, Msg,
                     WM_MOUSEHWHEEL, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_TIMER, WM_USER, WM_VSCROLL,
                     ok_sequence, select, wait_until, wheel_wparam)

# "「ロビク」動作調整", the adjustment dialog's title.
SJIS_TITLE = b"\x81\x75\x83\x8D\x83\x72\x83\x4E\x81\x76\x93\xAE\x8D\xEC\x92\xB2\x90\xAE"


def entry(msg, wp=0, lp=0, sent=True, win="main"):
    return Entry(win, msg, wp, lp, sent, "arrow")


class SequenceChecker(unittest.TestCase):
    EXPECTED = [
        Msg(WM_VSCROLL, SENT | WPARAM, 1),
        Msg(WM_USER, POSTED | OPTIONAL),   # optional: some platforms post it
        Msg(WM_MOUSEMOVE, SENT | WPARAM | LPARAM, 0, 0x00050000, lp_mask=0xFFFF0000),
        END,
    ]

    def test_accepts(self):
        cases = [
            ("optional present", [entry(WM_VSCROLL, 1), entry(WM_USER, sent=False),
                                  entry(WM_MOUSEMOVE, 0, 0x00051234)]),
            ("optional absent", [entry(WM_VSCROLL, 1), entry(WM_MOUSEMOVE, 0, 0x0005FFFF)]),
            ("unchecked lParam", [entry(WM_VSCROLL, 1, 0xDEAD), entry(WM_MOUSEMOVE, 0, 0x00050000)]),
        ]
        for name, actual in cases:
            with self.subTest(name):
                ok_sequence(actual, self.EXPECTED, name)

    def test_rejects(self):
        cases = [
            ("wParam", [entry(WM_VSCROLL, 0), entry(WM_MOUSEMOVE, 0, 0x00050000)], "wParam differs"),
            ("masked lParam bits", [entry(WM_VSCROLL, 1), entry(WM_MOUSEMOVE, 0, 0x00060000)],
             "lParam differs"),
            ("posted for sent", [entry(WM_VSCROLL, 1, sent=False), entry(WM_MOUSEMOVE, 0, 0x50000)],
             "sent differs"),
            ("missing", [entry(WM_VSCROLL, 1)], "sequence ended"),
            ("extra", [entry(WM_VSCROLL, 1), entry(WM_MOUSEMOVE, 0, 0x50000), entry(WM_VSCROLL, 8)],
             "after the end"),
            ("order", [entry(WM_MOUSEMOVE, 0, 0x50000), entry(WM_VSCROLL, 1)], "message differs"),
        ]
        for name, actual, why in cases:
            with self.subTest(name):
                with self.assertRaises(AssertionError) as cm:
                    ok_sequence(actual, self.EXPECTED, "case " + name)
                text = str(cm.exception)
                self.assertIn("case " + name, text)
                self.assertIn(why, text)
                self.assertIn("expected", text)
                self.assertIn(">>", text)

    def test_mismatch_shows_both_sides(self):
        actual = [entry(WM_VSCROLL, 1), entry(WM_MOUSEMOVE, 0, 0x00070000)]
        with self.assertRaises(AssertionError) as cm:
            ok_sequence(actual, self.EXPECTED, "ctx")
        bad = [l for l in str(cm.exception).splitlines() if l.startswith(">>")]
        self.assertEqual(1, len(bad), str(cm.exception))
        self.assertIn("WM_MOUSEMOVE sent wp=0x0 lp=0x50000&0xffff0000", bad[0])
        self.assertIn("main WM_MOUSEMOVE sent wp=0x0 lp=0x70000", bad[0])

    def test_table_needs_sentinel(self):
        with self.assertRaises(ValueError):
            ok_sequence([], [Msg(WM_VSCROLL)], "no sentinel")


class ProbeUnderWine(E2ECase):

    def test_windows_version_switch(self):
        # (platform id, major version) as GetVersionExA reports them.
        cases = {"win95": (1, 4), "nt351": (2, 3), "nt40": (2, 4), "win10": (2, 6), "win31": (0, None)}
        for version, (platform, major) in cases.items():
            with self.subTest(version=version):
                self.end_programs()
                self.set_version(version)
                info = self.start_probe().osinfo()
                self.assertEqual(platform, info["platform"], info)
                if major is not None:
                    self.assertEqual(major, info["major"], info)
                self.assertEqual(932, info["acp"], info)

    def test_shift_jis_title_found(self):
        probe = self.start_probe()
        hwnd = probe.window("dlg", cls="ProbeTitle", title=SJIS_TITLE.decode("cp932"), x=10, y=10)
        self.assertEqual(hwnd, probe.find(title=SJIS_TITLE.decode("cp932")))
        self.assertEqual(SJIS_TITLE, probe.info("dlg")["title"])

    def test_registry_commands(self):
        probe = self.start_probe()
        key = self.scratch_key(r"SOFTWARE\Quarnel\RolvikHarness")
        # (kind, value written, type, text read, a terminator follows it)
        cases = [
            ("sz", "TRUE", 1, b"TRUE", True),
            # Written without terminator: Wine adds one in the reader's
            # buffer, counted in the size on some calls and not on others.
            ("sznul", "FALSE", 1, b"FALSE", True),
            ("sznul", "ABCD", 1, b"ABCD", True),
            ("binary", b"FA", 3, b"FA", False),   # binary stays unterminated
            ("dword", 258, 4, b"\x02\x01\0\0", False),
            ("sz", "", 1, b"", True),
        ]
        for kind, value, rtype, text, terminated in cases:
            with self.subTest(kind=kind, value=value):
                probe.regset(key, "", value, kind)
                got_type, data, nul_after = probe.regget_raw(key, "")
                self.assertEqual(rtype, got_type)
                if rtype == 1:
                    counted = data.endswith(b"\0")
                    self.assertEqual(text, data[:-1] if counted else data)
                    self.assertEqual(terminated, counted or nul_after, (data, nul_after))
                else:
                    self.assertEqual((text, False), (data, nul_after))
        self.assertTrue(probe.regdelkey(key))
        self.assertIsNone(probe.regget(key, ""))

    def test_sent_and_posted_are_told_apart(self):
        probe = self.start_probe()
        probe.window("main", cls="ProbeMain", x=10, y=10)
        probe.clear()
        probe.post("main", WM_USER + 1, 1, 2)
        self.assertEqual(0, probe.send("main", WM_USER + 2, 3, 4))
        probe.settle()
        # The pointer may rest where the window opened; its moves are not the point here.
        ok_sequence(probe.take(wins=["main"], msgs=[WM_USER + 1, WM_USER + 2]), [
            Msg(WM_USER + 1, POSTED | WPARAM | LPARAM, 1, 2),
            Msg(WM_USER + 2, SENT | WPARAM | LPARAM, 3, 4),
            END,
        ], "post then send")

    def test_windows_that_scroll_themselves(self):
        probe = self.start_probe()
        roll = probe.register("MSWHEEL_ROLLMSG")
        down, up = wheel_wparam(-120), wheel_wparam(120)
        # (flags, messages, delivery, (V, H) right after, (V, H) in the end).
        # An animated window's first tick comes 30 ms later: its messages are
        # sent in one write with the reading behind, so nothing can come between.
        cases = [
            (("wheelscroll", "vscroll"), [(WM_MOUSEWHEEL, down)], "post", (3, 0), (3, 0)),
            (("wheelscroll", "vscroll"), [(WM_MOUSEWHEEL, wheel_wparam(-120 * 40)), (WM_MOUSEWHEEL, up)],
             "post", (97, 0), (97, 0)),   # held at 100, then 3 up
            (("wheelscroll", "hscroll"), [(WM_MOUSEHWHEEL, wheel_wparam(240))], "post", (0, 6), (0, 6)),
            (("wheelscroll", "vscroll"), [(roll, 0xFF88)], "post", (3, 0), (3, 0)),   # delta in the low word
            (("animate", "vscroll"), [(WM_MOUSEWHEEL, down)], "send", (0, 0), (3, 0)),
            (("animate", "vscroll", "hscroll"),
             [(WM_MOUSEWHEEL, down), (WM_MOUSEWHEEL, down), (WM_MOUSEHWHEEL, up)], "send", (0, 0), (6, 3)),
        ]
        for n, (flags, messages, delivery, at_once, final) in enumerate(cases):
            win = "w%d" % n
            with self.subTest(flags=flags, messages=messages):
                probe.window(win, cls="ProbeSelfScroll", x=40, y=60, flags=flags)
                probe.settle()
                probe.clear()
                if delivery == "post":
                    for msg, wp in messages:
                        probe.post(win, msg, wp, 0)
                    now = probe.barpos(win)
                else:
                    lines = ["send %s %d %d 0" % (win, msg, wp) for msg, wp in messages] + ["barpos " + win]
                    probe._write("\n".join(lines))
                    replies = [probe._read(10) for _ in lines]
                    self.assertTrue(all(r.startswith("ok") for r in replies), replies)
                    now = tuple(int(v) for v in replies[-1].split()[1:])
                self.assertEqual(at_once, now[:2])
                self.assertTrue(wait_until(lambda: probe.barpos(win)[:2] == final, 3.0), probe.barpos(win))
                self.assertEqual(final, probe.scrollpos(win))
                entries = probe.take(wins=[win])
                self.assertNotIn(WM_TIMER, [e.msg for e in entries])
                kind = POSTED if delivery == "post" else SENT
                ok_sequence(select(entries, msgs=[m for m, _ in messages]),
                            [Msg(m, kind | WPARAM, wp) for m, wp in messages] + [END], win)


if __name__ == "__main__":
    unittest.main()
