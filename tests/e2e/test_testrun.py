"""scripts/testrun.py, the runner of scripts/test, without Wine: it reads
run.py's lines of a failed subtest and of a class whose set-up failed as
the cases to list and run again; it runs again only what failed while
another shard ran; and a second run's count replaces the first's, --strict
counting a case that passed only then as failed."""

import contextlib
import io
import os
import sys
import time
import unittest

import run
from harness import ROOT

sys.path.insert(0, os.path.join(ROOT, "scripts"))
import testrun  # noqa: E402


class QuietResult(run.Result):
    """run.py's result, printing its lines, without its per-case alarm
    (which would cancel the alarm of the case that runs this)."""

    def startTest(self, test):
        unittest.TestResult.startTest(self, test)
        self._t0 = time.monotonic()
        self._skipped_parts = []

    def stopTest(self, test):
        unittest.TestResult.stopTest(self, test)


def fixture_classes():
    """Cases that fail as the runner must read them: made here, so that the
    e2e layer's discovery does not run them."""

    class Params(unittest.TestCase):
        def test_sub(self):
            for win, args in ((32, ["--stop", "now"]), (64, ["a]b"])):
                with self.subTest(win=win, args=args):
                    self.assertEqual(0, win)

        def test_named(self):
            with self.subTest("a named part", win=32):
                self.fail("named")

        def test_ok(self):
            pass

    class SetUpFails(unittest.TestCase):
        @classmethod
        def setUpClass(cls):
            raise RuntimeError("no prefix")

        def test_one(self):
            pass

    return SetUpFails, Params


def lines_of(*classes):
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(c) for c in classes)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        suite.run(QuietResult(60))
    return out.getvalue().splitlines()


class RunnerReadsTheLines(unittest.TestCase):

    def test_failed_subtests_and_set_up_errors_are_listed_by_their_case(self):
        set_up_fails, params = fixture_classes()
        lines = lines_of(set_up_fails, params)
        fails, spans = [], []
        show = testrun.Chunker(testrun.E2E_CASE, lambda m, line: m.group(1) in ("FAIL", "ERROR", "XPASS"),
                               None, "e2e", fails=fails, spans=spans)
        # The runner's own output, which shows the lines it kept.
        shown, testrun._out[0] = testrun._out[0], io.StringIO()
        try:
            for line in lines:
                show(line)
            show.close()
        finally:
            shown, testrun._out[0] = testrun._out[0], shown
        self.assertEqual(lines, shown.getvalue().splitlines())
        me = __name__ + ".fixture_classes.<locals>."
        self.assertEqual([me + "SetUpFails", me + "Params.test_named", me + "Params.test_sub",
                          me + "Params.test_sub"], [c for c, _ in fails], lines)
        self.assertTrue(any(l.startswith("FAIL  %sParams.test_named [a named part, win=32] (" % me) for l in lines),
                        lines)
        self.assertEqual([c for c, _ in fails], [s[0] for s in spans])
        self.assertTrue(all(s[1] <= s[2] for s in spans), spans)
        order = [me + "Params.test_sub", me + "Params.test_ok", me + "SetUpFails.test_one"]
        self.assertEqual([me + "SetUpFails.test_one"], testrun.cases_of(me + "SetUpFails", order))
        self.assertEqual([me + "Params.test_sub"], testrun.cases_of(me + "Params.test_sub", order))


class RetryDecision(unittest.TestCase):

    def test_only_what_failed_while_another_unit_ran_is_run_again(self):
        # (the other unit's start, end) against a case of unit 1 from 10 to 20
        cases = [
            ("beside it all along", (0, 30), True),
            ("ending within it", (0, 11), True),
            ("starting within it", (19, 40), True),
            ("ended before it", (0, 10), False),
            ("started after it", (20, 30), False),
        ]
        for what, (u0, u1), again in cases:
            with self.subTest(what):
                spans = [("m.C.test", 10.0, 20.0, 1)]
                units = [(1, 0.0, 50.0), (2, float(u0), float(u1))]
                self.assertEqual({"m.C.test"} if again else set(), testrun.failed_beside(spans, units))
        # Its own unit alone, as with one shard: failed for good.
        self.assertEqual(set(), testrun.failed_beside([("m.C.test", 10.0, 20.0, 1)], [(1, 0.0, 50.0)]))


class SecondRun(unittest.TestCase):

    @staticmethod
    def outcome(passed, failed, fails):
        out = testrun.Outcome("e2e")
        out.passed, out.failed, out.fails = passed, failed, [(c, "again") for c in fails]
        return out

    def test_a_second_run_counts_instead_of_the_first(self):
        # first run's (passed, failed, fails), redone, second run's, strict,
        # then (passed, failed, passed only when run again)
        cases = [
            ("a case passes", (5, 1, ["m.C.a"]), {"m.C.a"}, (1, 0, []), False, (6, 0, 1)),
            ("the same, strict", (5, 1, ["m.C.a"]), {"m.C.a"}, (1, 0, []), True, (5, 1, 1)),
            ("two failed subtests of one case", (5, 2, ["m.C.a", "m.C.a"]), {"m.C.a"}, (1, 0, []), False,
             (6, 0, 1)),
            ("a class's set-up error, its three cases pass", (5, 1, ["m.C"]), {"m.C"}, (3, 0, []), False,
             (8, 0, 1)),
            ("a class's set-up error, one case fails again", (5, 1, ["m.C"]), {"m.C"}, (2, 1, ["m.C.b"]), False,
             (7, 1, 0)),
            ("fails again", (5, 1, ["m.C.a"]), {"m.C.a"}, (0, 1, ["m.C.a"]), True, (5, 1, 0)),
            ("one of two retried, the other not", (5, 2, ["m.C.a", "m.D.b"]), {"m.C.a"}, (1, 0, []), False,
             (6, 1, 1)),
        ]
        for what, first, redone, second, strict, (passed, failed, again_ok) in cases:
            with self.subTest(what):
                out, part = self.outcome(*first), self.outcome(*second)
                testrun.count_second_run(out, part, redone, strict)
                self.assertEqual((passed, failed, again_ok), (out.passed, out.failed, out.again_ok))
                self.assertEqual(failed > 0 and not (strict and again_ok), bool(out.fails), out.fails)
                self.assertEqual(failed == 0, out.ok)


if __name__ == "__main__":
    unittest.main()
