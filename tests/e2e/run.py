#!/usr/bin/env python3
"""Runs the end-to-end tests: every tests/e2e/test_*.py, in one Wine
environment (the run's, from scripts/test, or one of its own).

    tests/e2e/run.py [-k SUBSTRING]... [--ids FILE] [--list] [--timeout SECONDS]

Prints one line per case (PASS, FAIL, ERROR, SKIP with the reason) and ends
with "e2e: N passed, N failed, N skipped". Exit code 1 when a case failed,
2 when no case was selected. --ids FILE: the cases whose ids are the lines
of FILE (scripts/test hands each shard its share so).
"""

import argparse
import os
import re
import signal
import sys
import time
import traceback
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness  # noqa: E402
import winenv  # noqa: E402  (on the path through harness)


class CaseTimeout(Exception):
    pass


def _on_alarm(*_):
    raise CaseTimeout("the case ran past its time limit")


def iter_cases(suite):
    for t in suite:
        if isinstance(t, unittest.TestSuite):
            yield from iter_cases(t)
        else:
            yield t


class Result(unittest.TestResult):
    def __init__(self, timeout):
        super().__init__()
        self.timeout = timeout
        self.passed = 0
        self.lines = []

    def startTest(self, test):
        super().startTest(test)
        self._t0 = time.monotonic()
        self._skipped_parts = []
        signal.alarm(self.timeout)

    def stopTest(self, test):
        signal.alarm(0)
        super().stopTest(test)

    def _say(self, word, test, detail=""):
        # A class's or module's set-up error comes before any case of it.
        took = max(0.0, time.monotonic() - getattr(self, "_t0", time.monotonic()))
        print("%-5s %s (%.1f s)%s" % (word, self.case_name(test), took, detail), flush=True)

    @staticmethod
    def case_name(test):
        """The case's id, to run it again by; a subtest's parameters, or the
        fixture whose set-up failed, in brackets after it:
        "mod.Class.test [win=32]", "mod.Class [setUpClass]"."""
        if isinstance(test, unittest.case._SubTest):
            # "[message] (key=value, ...)" as unittest words it.
            m = re.match(r"^(?:\[(.*?)\])?\s*(?:\((.*)\))?$", test._subDescription())
            params = ", ".join(g for g in (m.groups() if m else (test._subDescription(),)) if g)
            return "%s [%s]" % (test.test_case.id(), params)
        m = re.match(r"^(\w+) \((.+)\)$", getattr(test, "description", ""))
        if m and not isinstance(test, unittest.TestCase):
            return "%s [%s]" % (m.group(2), m.group(1))
        return test.id()

    def addSuccess(self, test):
        if self._skipped_parts:
            # A case of which a part was skipped has not passed.
            super().addSkip(test, "; ".join(self._skipped_parts))
            self._say("SKIP", test, ": " + "; ".join(self._skipped_parts))
            return
        super().addSuccess(test)
        self.passed += 1
        self._say("PASS", test)

    def addSubTest(self, test, subtest, err):
        if err is None:
            return
        if issubclass(err[0], unittest.SkipTest):
            return
        super().addSubTest(test, subtest, err)
        word = "FAIL" if issubclass(err[0], test.failureException) else "ERROR"
        self._say(word, subtest)
        print(self._exc(err), flush=True)

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self._say("FAIL", test)
        print(self._exc(err), flush=True)

    def addError(self, test, err):
        super().addError(test, err)
        self._say("ERROR", test)
        print(self._exc(err), flush=True)

    def addSkip(self, test, reason):
        if isinstance(test, unittest.case._SubTest):
            self._skipped_parts.append("%s %s" % (test._subDescription(), reason))
            return
        super().addSkip(test, reason)
        self._say("SKIP", test, ": " + reason)

    def addExpectedFailure(self, test, err):
        super().addExpectedFailure(test, err)
        self._say("XFAIL", test)

    def addUnexpectedSuccess(self, test):
        super().addUnexpectedSuccess(test)
        self._say("XPASS", test)

    @staticmethod
    def _exc(err):
        etype, value, tb = err
        if etype is AssertionError:
            return "    " + str(value).replace("\n", "\n    ")
        return "".join(traceback.format_exception(etype, value, tb))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("-k", action="append", default=[], help="run cases whose id contains this")
    ap.add_argument("--ids", help="run the cases whose ids are the lines of this file")
    ap.add_argument("--list", action="store_true", help="list the cases and stop")
    ap.add_argument("--timeout", type=int, default=180, help="limit of one case, seconds")
    args = ap.parse_args(argv)

    loader = unittest.TestLoader()
    suite = loader.discover(HERE, pattern="test_*.py", top_level_dir=HERE)
    cases = [c for c in iter_cases(suite) if not args.k or any(k in c.id() for k in args.k)]
    if args.ids:
        with open(args.ids) as f:
            wanted = set(line.strip() for line in f if line.strip())
        missing = wanted - set(c.id() for c in cases)
        if missing:
            print("e2e: no such case: %s" % ", ".join(sorted(missing)), flush=True)
            return 2
        cases = [c for c in cases if c.id() in wanted]
    if args.list:
        for c in cases:
            print(c.id())
        return 0
    if not cases:
        print("e2e: no case matches %s" % " or ".join(repr(k) for k in args.k), flush=True)
        return 2

    signal.signal(signal.SIGALRM, _on_alarm)
    result = Result(args.timeout)
    stopped = []

    def stop(signum, _frame):
        # No case after this one, even where a cleanup swallows the exception.
        result.stop()
        stopped.append(signum)
        if signum == signal.SIGINT:
            raise KeyboardInterrupt
        raise SystemExit(143)

    signal.signal(signal.SIGTERM, stop)
    if signal.getsignal(signal.SIGINT) is not signal.SIG_IGN:
        signal.signal(signal.SIGINT, stop)
    try:
        # The Wine environment is made by the first case that needs it.
        unittest.TestSuite(cases).run(result)
        if stopped:
            raise KeyboardInterrupt
    except (KeyboardInterrupt, SystemExit):
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        print("e2e: interrupted", flush=True)
        return 143 if stopped and stopped[0] == signal.SIGTERM else 130
    finally:
        # Also the prefixes of classes whose teardown an interruption skipped.
        harness.end_environment()
        winenv.teardown_all()
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    skipped = len(result.skipped)
    passed = result.passed + len(result.expectedFailures)
    print("e2e: %d passed, %d failed, %d skipped" % (passed, failed, skipped), flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
