"""scripts/bench64's rounds, without Wine: a program whose start failed is
started once more, and a run cut short keeps the rounds it finished, not
the part of the round it was in."""

import importlib.machinery
import importlib.util
import os
import types
import unittest

from harness import ROOT


def load(name):
    path = os.path.join(ROOT, "scripts", name)
    loader = importlib.machinery.SourceFileLoader(name, path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    return module


bench64 = load("bench64")
bench64.log = lambda msg: None


class Rounds(unittest.TestCase):

    def test_a_run_cut_short_keeps_the_rounds_it_finished(self):
        for stop_in, kind in ((3, RuntimeError("ShellExecuteEx failed: internal error")), (1, KeyboardInterrupt())):
            with self.subTest(stop_in=stop_in, kind=type(kind).__name__):
                def one_round(r, this):
                    this.setdefault(("none", "move_us"), []).append(100 + r)
                    if r + 1 == stop_in:
                        raise kind
                    this.setdefault(("empty", "move_us"), []).append(200 + r)

                figures = {}
                done, rc = bench64.rounds_of(types.SimpleNamespace(rounds=5), one_round, figures)
                self.assertEqual(stop_in - 1, done)
                self.assertEqual(130 if isinstance(kind, KeyboardInterrupt) else 1, rc)
                # Every list has one figure a finished round, in round order.
                want = {} if done == 0 else {("none", "move_us"): [100 + r for r in range(done)],
                                             ("empty", "move_us"): [200 + r for r in range(done)]}
                self.assertEqual(want, figures)

    def test_all_rounds(self):
        figures = {}
        done, rc = bench64.rounds_of(types.SimpleNamespace(rounds=2),
                                     lambda r, this: this.setdefault("k", []).append(r), figures)
        self.assertEqual((2, 0, {"k": [0, 1]}), (done, rc, figures))


class Started(unittest.TestCase):

    def test_a_failed_start_is_tried_once_more(self):
        tries = []

        def make(fail_times):
            def f():
                tries.append(1)
                if len(tries) <= fail_times:
                    raise RuntimeError("the window of Rolvik.exe did not appear")
                return "host"
            return f

        self.assertEqual("host", bench64.started(make(1), "lowlevel"))
        self.assertEqual(2, len(tries))
        del tries[:]
        with self.assertRaises(RuntimeError):
            bench64.started(make(2), "lowlevel")
        self.assertEqual(2, len(tries))


if __name__ == "__main__":
    unittest.main()
