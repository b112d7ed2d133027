#!/usr/bin/env python3
"""Runs the test layers after scripts/test has set up and built.

    scripts/test [native] [win32] [e2e] [exports]   (default: all, in this order)
        [-k SUBSTRING]   only cases whose name contains it (repeatable; native,
                         win32, e2e; exports only when named)
        [--flavor 32|64] only that flavor of the deliverables, all its cases
        [--list]         list the cases of each layer, with their shard, and stop
        [--shards N]     N shards per flavor (ROLVIK_TEST_SHARDS; default below)
        [--shard K/N]    only shard K of N, or "--shard alone": the cases that
                         run alone
        [--strict]       a case that passed only when run again alone fails
                         the run

The Windows layers (win32, e2e, exports) run once per flavor this machine
can run: where it runs 32-bit code, the 32-bit flavor in 32-bit prefixes
with every case, and the 64-bit flavor in 64-bit prefixes with its main
paths (E2E_64_MAIN); where it runs 64-bit code only, the 64-bit flavor with
every case. The win32 and e2e cases of a flavor are dealt into N fixed
shards; each shard runs its share one case at a time in a prefix and X
display of its own, N shards side by side, the two flavors' shards one after
another in the same N places. The cases of RUN_ALONE run after every shard
has ended, in lanes side by side, each lane one case at a time in a prefix
of its own: one lane per flavor (two side by side where both flavors run),
or on six cores or more two to four lanes balanced by time. A case (a
subtest's failure counts as its case's, a class's set-up error as its
cases') that failed while another shard or lane ran runs once more after
them with nothing beside it, and its second run counts; the first failure
stays listed, and the total line counts the cases that passed only then.
--list prints the cases alone on standard output (the set-up, the build and
the headers go to standard error). Ends with one line per layer and a total
line; exit code 1 when a layer failed, 2 on a bad command line or when -k
selects nothing.
"""

import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

SCRIPTS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(SCRIPTS)
sys.path.insert(0, SCRIPTS)

from winenv import WineEnv, machine_flavors, sweep  # noqa: E402

LAYERS = ("native", "win32", "e2e", "exports")
WINDOWS_LAYERS = ("win32", "e2e", "exports")
# The 64-bit flavor's e2e cases where the 32-bit flavor has run them all:
# its main paths (the wheel, the pan, the middle button, the controller and
# its serving of the other bitness).
E2E_64_MAIN = ("test_wheel.", "test_wheel_watch.", "test_pan.", "test_middle.", "test_controller.",
               "test_win64.", "test_first_settings.", "test_launch.", "test_desktops.",
               "test_run_script.RunHeadless.")
CTEST_TIMEOUT = 300          # one test
LAYER_TIMEOUT = 40 * 60      # one layer of one shard

# --- the cases that run alone ------------------------------------------
# A case that asserts a time or a rate (the pan's pace and release, a bound on
# how long a hung, dead or stopped peer may hold an application, a storm's or
# a flood's bound) runs after the shards, one at a time, with no shard's Wine
# beside it, so that the machine is nearly as quiet for it as when every case
# ran in one prefix: beside it at most the other flavor's such cases, or on
# six cores or more those of two to four lanes, each in a prefix of its own.
# An entry is the leading part of case names: a test module, module.Class or
# module.Class.test_case for e2e, Suite or Suite.Case for win32. A case added
# to a listed module or class runs alone by itself; add an entry when a case
# measures time.
RUN_ALONE = {
    "win32": (
        "PanTimer.RestingStepsAtItsPaceWhileTheThreadSleeps",   # steps in 2 s, thread CPU over them
        # A launch's give-up and wait bounds, in ms.
        "LauncherInProcess.StartsActivatesAndClosesBothHandles",
        "LauncherInProcess.WindowlessProgramIsGivenUpWithinTheBoundWhileRequestsAreAnswered",
        "LauncherInProcess.LaunchDuringAnotherLaunchsWaitIsCarriedOut",
        "LauncherInProcess.ForeignActivationRequestEndsAtOnce",
        "HookThreads.EachPanningThreadHasItsOwnWakeUp",         # a wake-up within a bounded pump
    ),
    "e2e": (
        "test_pan_pace",          # pace, release within its bound, Notepad's rates
        "test_pan.PanRest",       # the resting pan's steps in one second
        # Each step of a rest compared exactly: a wake-up late on a loaded
        # machine makes a step that catches up (two periods' requests, seen once).
        "test_pan.PanStart",
        "test_pan_robust.NoController",   # steps in one second; a ping within its limit
        # scripts/run --stop done within 3 s (3.04 and 3.08 s seen in a shard).
        "test_run_script.RunStop.test_demo_has_frames_beside_the_tray_and_about_box_and_stop_ends_all_in_time",
        "test_run_script.RunStop.test_a_program_that_asks_to_save_survives_stop",
        # Waits bounded against a storm, a dead, a stopped controller, a
        # misbehaving program (not NoLeakUnderLoad: it counts handles and memory).
        "test_reliability.WheelStorm",
        "test_reliability.ControllerKilled",
        "test_reliability.ControllerSuspended",
        "test_reliability.LaunchedProgramsMisbehave",
        # A hung target may hold the application only so long.
        "test_wheel.WheelRulesNt40.test_hung_target_does_not_hold_the_application",
        "test_wheel.WheelRules95.test_hung_target_does_not_hold_the_application",
        "test_win64.Win64Hung",
        "test_win64.Win64Pan.test_steps_at_the_cadence_and_stops_at_the_release",
        "test_win64.Win64LaunchWait",     # a notch within its limit during a launch
        "test_win64.Win64RealControls.test_notch_and_pan_over_an_other_bitness_edit",  # lines in a second
        # A notch within the library's bound with a process of ours stopped;
        # windows made within a bound of the time with them running.
        "test_companion.CompanionStopped",
    ),
}


def runs_alone(layer, name):
    return any(name == e or name.startswith(e + ".") for e in RUN_ALONE.get(layer, ()))


def shard_rule():
    """Shards per flavor: three a core, at most six, but at least two for
    every three cores (ten on fifteen); at most one per 1.5 GiB of
    available memory (a shard's Wine server, Xvfb and programs); at least
    one. A case waits on Wine, X and its programs far more than it
    computes, so shards beyond the cores pay. Measured on two cores
    (taskset -c 0,1, e2e cases of the 32-bit flavor): 39 cases of
    test_settings_dialog, test_wheel_watch and test_controller took 275 s
    in one shard, 155 s in two, 134 s in three, 124 s in four (there
    bounded by their longest class), their case times summing to 264 s in
    each: no case was slowed. test_wheel's 41 cases took 129 s in four
    shards and 86 s in eight, their case times summing to 176 s in both.
    Six, not eight: each shard's prefix start is work for the CPU, and
    the run-alone cases come after the shards anyway."""
    try:
        cores = len(os.sched_getaffinity(0))
    except AttributeError:
        cores = os.cpu_count() or 1
    mem_gib = 0.0
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemAvailable:"):
                    mem_gib = int(line.split()[1]) / (1024.0 * 1024.0)
    except OSError:
        mem_gib = 1.5
    return max(1, min(max(cores * 2 // 3, min(3 * cores, 6)), int(mem_gib / 1.5))), cores, mem_gib


# How long each case took in a full run (scripts/case-seconds writes it from
# a run's log): shares are dealt by time, not by count, so that no shard
# holds most of the long cases. A case not in the table counts
# DEFAULT_SECONDS; an e2e class also counts its fixture's start.
CASE_SECONDS = os.path.join(SCRIPTS, "case-seconds.txt")
DEFAULT_SECONDS = 6.0
CLASS_SETUP_SECONDS = 3.0
PREFIX_SECONDS = 20.0        # a prefix's start, with its Xvfb


def case_seconds(path=CASE_SECONDS):
    table = {}
    try:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3 and not line.startswith("#"):
                    table[parts[0], parts[1]] = float(parts[2])
    except OSError:
        pass
    return table


def deal(cases, n, by_class, layer="e2e", seconds=None):
    """The fixed shares of n shards: whole groups (an e2e class, whose
    fixture is set up once per process; a single win32 case) to the share
    with the least time so far, the longest groups first, ties by name;
    each share keeps the run order. The same cases, table and n give the
    same shares on every machine."""
    seconds = case_seconds() if seconds is None else seconds
    groups = {}
    for c in cases:
        groups.setdefault(c.rsplit(".", 1)[0] if by_class else c, []).append(c)

    def cost(g):
        return (sum(seconds.get((layer, c), DEFAULT_SECONDS) for c in groups[g])
                + (CLASS_SETUP_SECONDS if by_class else 0.0))

    load, share_of = [0.0] * n, {}
    for g in sorted(groups, key=lambda g: (-cost(g), g)):
        k = min(range(n), key=lambda i: (load[i], i))
        share_of[g] = k
        load[k] += cost(g)
    shares = [[] for _ in range(n)]
    for c in cases:
        shares[share_of[c.rsplit(".", 1)[0] if by_class else c]].append(c)
    return shares


def split_alone(units, seconds, k):
    """The run-alone cases in k lanes, balanced by time: every group (an
    e2e class, a win32 case) of every flavor to the lane with the least
    time so far, the longest first, a lane counting a prefix's start for
    each flavor it runs. A lane is a list of units, one per flavor, run one
    after the other; each still runs one case at a time. The same cases and
    table give the same lanes."""
    groups = {}
    for f, label, share in units:
        for layer in share:
            for c in share[layer]:
                groups.setdefault((f, layer, c.rsplit(".", 1)[0] if layer == "e2e" else c), []).append(c)

    def cost(g):
        return (sum(seconds.get((g[1], c), DEFAULT_SECONDS) for c in groups[g])
                + (CLASS_SETUP_SECONDS if g[1] == "e2e" else 0.0))

    load = [0.0] * k
    flavors_of = [set() for _ in range(k)]
    lane_of = {}
    for g in sorted(groups, key=lambda g: (-cost(g), g)):
        i = min(range(k), key=lambda i: (load[i] + (0.0 if g[0] in flavors_of[i] else PREFIX_SECONDS), i))
        load[i] += cost(g) + (0.0 if g[0] in flavors_of[i] else PREFIX_SECONDS)
        flavors_of[i].add(g[0])
        lane_of[g] = i
    lanes = []
    for i in range(k):
        lane = []
        for f, label, share in units:
            part = {l: [c for c in share[l] if lane_of[(f, l, c.rsplit(".", 1)[0] if l == "e2e" else c)] == i]
                    for l in share}
            if any(part.values()):
                lane.append((f, label, part))
        if lane:
            lanes.append(lane)
    return lanes


def share_seconds(share, seconds):
    """A shard's time by the table, to start the longest shards first."""
    return sum(seconds.get((layer, c), DEFAULT_SECONDS) for layer in share for c in share[layer])


# RolvikD.dll is loaded into every process: these exports and only system
# DLLs.
EXPORTS = {"GetMsgProc": 2, "CallWndProc": 3, "QueryRegVakue": 4, "QueryVersion": 5}
ALLOWED_IMPORTS = {"kernel32.dll", "user32.dll", "advapi32.dll", "msvcrt.dll"}


def failed_beside(fail_spans, unit_spans):
    """The failed cases (names as listed: a case, or a class whose set-up
    failed) that ran while another shard or lane did: their (case, start,
    end, unit) overlaps another unit's (unit, start, end)."""
    return set(case for case, t0, t1, key in fail_spans
               if any(k != key and u0 < t1 and t0 < u1 for k, u0, u1 in unit_spans))


def cases_of(name, order):
    """The cases a failed name runs again: itself, or every case of the
    class whose set-up failed."""
    return [name] if name in order else [c for c in order if c.startswith(name + ".")]


def count_second_run(out, part, redone, strict):
    """The cases of the names in redone count by their second run (part)
    instead of their first; returns the first failures that passed then,
    which --strict (strict) counts failed."""
    first = [x for x in out.fails if x[0] in redone]
    still = set(c for c, _ in part.fails)
    still |= set(c.rsplit(".", 1)[0] for c in still)    # a class with a case that failed again
    out.failed += part.failed - len(first)
    out.passed += part.passed
    out.skipped += part.skipped
    out.skips += part.skips
    out.fails = [x for x in out.fails if x[0] not in redone] + part.fails
    ok = [x for x in first if x[0] not in still]
    n_ok = len(set(c for c, _ in ok))
    if n_ok:
        out.again_ok += n_ok
        out.notes.append("%d passed only when run again alone%s" % (n_ok, " (--strict: failed)" if strict else ""))
        if strict:
            out.failed += n_ok
            out.passed -= min(out.passed, n_ok)
    return ok


class Outcome:
    def __init__(self, name):
        self.name, self.passed, self.failed, self.skipped = name, 0, 0, 0
        self.seconds = 0.0
        self.note = ""
        self.broken = False   # the layer itself could not run or ended badly
        self.skips = []       # "case: reason" of every skipped case
        self.span = None      # (first start, last end) of its runs, monotonic
        self.notes = []       # what went wrong in one shard's run
        self.fails = []       # (case, where to run it again) of every failed case
        self.fail_spans = []  # (case, start, end, unit) of every failed case, monotonic
        self.again_ok = 0     # failed cases that passed when run again alone

    def merge(self, part, t0, t1):
        self.passed += part.passed
        self.failed += part.failed
        self.skipped += part.skipped
        self.skips += part.skips
        self.fails += part.fails
        self.fail_spans += part.fail_spans
        if part.broken:
            self.broken = True
        if part.note:
            self.notes.append(part.note)
        self.span = (min(self.span[0], t0), max(self.span[1], t1)) if self.span else (t0, t1)

    @property
    def ok(self):
        return not self.broken and self.failed == 0

    def line(self):
        word = "ok" if self.ok else "FAILED"
        note = (" - " + self.note) if self.note else ""
        return "%-8s %4d passed, %d failed, %d skipped  %7.1f s  %s%s" % (
            self.name + ":", self.passed, self.failed, self.skipped, self.seconds, word, note)


_print_lock = threading.Lock()
_children = set()          # running test processes of every shard
_children_lock = threading.Lock()
_stopping = threading.Event()


# Where the run's lines go: standard output, but standard error while
# --list prints the cases (and nothing else) on standard output.
_out = [sys.stdout]


def say_block(lines, to=None):
    """Lines printed together, never split by another shard's."""
    if lines:
        f = to or _out[0]
        with _print_lock:
            f.write("".join(l + "\n" for l in lines))
            f.flush()


def say(msg):
    say_block([msg])


class Where:
    """Which shard a run is: named in the log of each failed case."""

    def __init__(self, label, flavor, env, key=None):
        self.label, self.flavor, self.env, self.key = label, flavor, env, key

    def again(self, layer):
        if self.label == "again":
            return "scripts/test %s --flavor %d" % (layer, self.flavor)
        return "scripts/test %s --flavor %d %s" % (
            layer, self.flavor,
            "--shard alone" if self.label == "alone" else "--shard %s" % self.label)

    def line(self, layer, case):
        again = self.again(layer)
        return ("    in %s of the %d-bit flavor: prefix %s, display %s (again: %s, or -k %s)"
                % (unit_name(self.label), self.flavor, self.env.prefix, self.env.display, again, case))


def unit_name(label):
    if label == "alone":
        return "the run-alone cases"
    if label == "again":
        return "the cases run again alone"
    return "shard " + label


CTEST_CASE = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.")
# A subtest's failure names its parameters in brackets after the case, a
# class's set-up error the fixture after the class ("mod.Class [setUpClass]").
E2E_CASE = re.compile(r"^(PASS|FAIL|ERROR|SKIP|XFAIL|XPASS) +(\S+)(?: \[.*\])? \([\d.]+ s\)")
# How long a case took, on its line.
CASE_TOOK = re.compile(r"(?:\(([\d.]+) s\)|([\d.]+) sec\b)")


def stream(cmd, env, on_line, timeout):
    """Runs cmd, passing each output line to on_line; ended by the time
    limit or when the run stops. Returns the exit code, or None when it
    was ended."""
    try:
        p = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
    except OSError as e:
        on_line("test: cannot run %s: %s" % (cmd[0], e))
        return None
    with _children_lock:
        _children.add(p)
    ended = []

    def end():
        ended.append(True)
        stop_child(p)

    timer = threading.Timer(timeout, end)
    timer.daemon = True
    timer.start()
    try:
        if _stopping.is_set():
            end()
        for raw in p.stdout:
            on_line(raw.decode("utf-8", "replace").rstrip("\n"))
        rc = p.wait()
    finally:
        timer.cancel()
        with _children_lock:
            _children.discard(p)
        p.stdout.close()
    return None if ended else rc


def stop_child(p):
    stop_children([p])


def stop_children(procs, grace=20):
    """SIGTERM to all (the e2e runner then tears its own environments down),
    SIGKILL to those still there after grace seconds; what a killed runner
    leaves is swept with its shard's folder."""
    for p in procs:
        try:
            if p.poll() is None:
                p.terminate()
        except OSError:
            pass
    deadline = time.monotonic() + grace
    for p in procs:
        try:
            p.wait(max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            p.kill()
        except OSError:
            pass


class Chunker:
    """Prints a run's lines one case at a time: the lines up to and with a
    case's line go out together, and a failed case's line keeps the lines
    after it (its log) and the shard's name until the next case's line."""

    def __init__(self, pattern, failed, where, layer, keep=lambda l: True, fails=None, spans=None):
        self.pattern, self.failed, self.where, self.layer, self.keep = pattern, failed, where, layer, keep
        self.fails, self.spans = fails, spans
        self.pending, self.hold = [], False

    def __call__(self, line):
        m = self.pattern.match(line)
        if m and self.hold:
            say_block(self.pending)
            self.pending, self.hold = [], False
        if not self.keep(line):
            return
        self.pending.append(line)
        if m:
            if self.failed(m, line):
                case = m.group(m.lastindex)
                if self.where:
                    self.pending.append(self.where.line(self.layer, case))
                if self.fails is not None:
                    self.fails.append((case, self.where.again(self.layer) if self.where else ""))
                if self.spans is not None:
                    # From its line's time and its own: what it overlapped.
                    t1 = time.monotonic()
                    took = CASE_TOOK.search(line)
                    took = float(took.group(1) or took.group(2)) if took else 0.0
                    self.spans.append((case, t1 - took, t1, self.where.key if self.where else None))
                self.hold = True
            else:
                say_block(self.pending)
                self.pending = []

    def close(self):
        say_block(self.pending)
        self.pending = []


def ctest_filter():
    """Keeps ctest's line per case and the output of failed cases; drops the
    start lines and the closing summary (the layer's line replaces it)."""
    state = {"done": False}

    def keep(line):
        if state["done"]:
            return False
        if re.match(r"^\d+% tests passed", line):
            state["done"] = True
            return False
        return not (line.strip() == "" or re.match(r"^\s*Start\s+\d+: ", line)
                    or line.startswith("Test project ") or line.startswith("Internal ctest changing"))
    return keep


def ctest_regex(names):
    return "^(%s)$" % "|".join(re.escape(n) for n in names)


# What Wine prints when it could not start a program at all (its loader
# falls back to the shell, which fails too): seen once in a loaded 64-bit
# prefix, before the test program ran a line of its own.
WINE_START_FAILED = "ShellExecuteEx"


def ctest_pass(build_dir, env, jobs, names, where, layer, fails, spans=None):
    """One ctest run: (exit code, [(name, status, output, skip reason)]), or
    (None, why) when it was ended or wrote no results."""
    with tempfile.TemporaryDirectory(prefix="rolvik-ctest-") as tmp:
        junit = os.path.join(tmp, "junit.xml")
        cmd = ["ctest", "--test-dir", os.path.join(ROOT, build_dir), "--output-on-failure",
               "--timeout", str(CTEST_TIMEOUT), "-j", str(jobs), "--output-junit", junit,
               "--no-tests=error"]
        if names is not None:
            cmd += ["-R", ctest_regex(names)]
        show = Chunker(CTEST_CASE, lambda m, line: not re.search(r"(Passed|\*\*\*Skipped|Not Run)", line),
                       where, layer, keep=ctest_filter(), fails=fails, spans=spans)
        rc = stream(cmd, env, show, LAYER_TIMEOUT)
        show.close()
        if rc is None:
            return None, "stopped" if _stopping.is_set() else "timed out"
        if not os.path.exists(junit):
            return None, "ctest wrote no results (exit %d)" % rc
        cases = []
        for case in ET.parse(junit).getroot().iter("testcase"):
            status = case.get("status", "")
            output = "".join(e.text or "" for e in case.iter("system-out"))
            why = case.find("skipped")
            if status == "run":
                kind, reason = "passed", ""
            elif status in ("notrun", "disabled") or why is not None:
                kind = "skipped"
                reason = (why.get("message") or why.text or "").strip() if why is not None else status
            else:
                kind, reason = "failed", ""
            cases.append((case.get("name", "?"), kind, output, reason))
        return rc, cases


def run_ctest(out, build_dir, env=None, jobs=1, names=None, where=None, layer="win32"):
    if not os.path.exists(os.path.join(ROOT, build_dir, "CTestTestfile.cmake")):
        out.broken, out.note = True, "not built"
        return
    rc, cases = ctest_pass(build_dir, env, jobs, names, where, layer, out.fails, out.fail_spans)
    if rc is None:
        out.broken, out.note = True, cases
        return
    # A case whose program Wine could not start ran none of its own code:
    # it runs once more, and its second result counts.
    unstarted = [n for n, kind, output, _ in cases
                 if kind == "failed" and WINE_START_FAILED in output and "[ RUN" not in output]
    if unstarted and not _stopping.is_set():
        say("    Wine could not start the program of %s; once more" % ", ".join(unstarted))
        again_fails = []
        rc2, again = ctest_pass(build_dir, env, jobs, unstarted, where, layer, again_fails, out.fail_spans)
        if rc2 is not None:
            redone = dict((c[0], c) for c in again)
            cases = [redone.get(c[0], c) for c in cases]
            out.fails[:] = [f for f in out.fails if f[0] not in redone] + again_fails
            rc = 0 if all(c[1] != "failed" for c in cases) else (rc2 or rc)
    for name, kind, _, reason in cases:
        if kind == "passed":
            out.passed += 1
        elif kind == "skipped":
            out.skipped += 1
            out.skips.append("%s: %s" % (name, reason or "skipped"))
        else:
            out.failed += 1
    if rc != 0 and out.failed == 0:
        out.broken, out.note = True, "ctest exit %d" % rc
    if out.passed + out.failed + out.skipped == 0:
        out.broken, out.note = True, "no tests"


RUN_PY = os.path.join(ROOT, "tests", "e2e", "run.py")


def run_e2e(out, env, ids, where=None):
    with tempfile.NamedTemporaryFile("w", prefix="rolvik-e2e-ids-", suffix=".txt", delete=False) as f:
        f.write("".join(i + "\n" for i in ids))
    cmd = [sys.executable, RUN_PY, "--ids", f.name]
    last = []
    show = Chunker(E2E_CASE, lambda m, line: m.group(1) in ("FAIL", "ERROR", "XPASS"), where, "e2e",
                   fails=out.fails, spans=out.fail_spans)

    def on_line(line):
        skip = re.match(r"SKIP +(\S+) \([\d.]+ s\)(?:: (.*))?$", line)
        if skip:
            out.skips.append("%s: %s" % (skip.group(1), skip.group(2) or "skipped"))
        m = re.match(r"e2e: (\d+) passed, (\d+) failed, (\d+) skipped$", line)
        if m:
            last.append(m)
            return
        show(line)

    try:
        rc = stream(cmd, env, on_line, LAYER_TIMEOUT)
    finally:
        show.close()
        os.unlink(f.name)
    if rc is None:
        out.note = "stopped" if _stopping.is_set() else "timed out"
        rc = -1
    last = last[-1] if last else None
    if not last:
        out.broken, out.note = True, out.note or "runner ended without a summary (exit %d)" % rc
        return
    out.passed, out.failed, out.skipped = (int(last.group(i)) for i in (1, 2, 3))
    if rc != 0 and out.failed == 0:
        out.broken, out.note = True, "runner exit %d" % rc


def check_exports(out, flavor):
    dll = os.path.join(ROOT, "build", "win%d" % flavor, "bin", "RolvikD.dll")
    if not os.path.exists(dll):
        out.broken, out.note = True, "RolvikD.dll not built"
        return
    objdump = "i686-w64-mingw32-objdump" if flavor == 32 else "x86_64-w64-mingw32-objdump"
    text = subprocess.run([objdump, "-p", dll], capture_output=True, text=True,
                          timeout=60, check=True).stdout
    base_m = re.search(r"Export Address Table -- Ordinal Base (\d+)", text)
    base = int(base_m.group(1)) if base_m else None
    ordinals = set(int(o) for o in re.findall(r"^\s*\[\s*\d+\] \+base\[\s*(\d+)\]", text, re.M))
    names = {}
    in_names = False
    for line in text.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_names = True
            continue
        if in_names:
            m = re.match(r"\s*\[\s*(\d+)\] (\S+)$", line)
            if not m:
                break
            names[m.group(2)] = base + int(m.group(1)) if base is not None else None
    imports = set(n.lower() for n in re.findall(r"^\s*DLL Name: (\S+)", text, re.M))

    def check(ok, what, detail):
        if ok:
            out.passed += 1
            say("PASS  exports %d-bit: %s" % (flavor, what))
        else:
            out.failed += 1
            say("FAIL  exports %d-bit: %s: %s" % (flavor, what, detail))
            out.fails.append((what, ""))

    check(names == EXPORTS, "names and ordinals are exactly %s" % EXPORTS, "found %s" % names)
    check(ordinals == set(EXPORTS.values()), "ordinals 2 to 5 only, no ordinal 1",
          "ordinals %s" % sorted(ordinals))
    check(imports <= ALLOWED_IMPORTS, "imports only system DLLs %s" % sorted(ALLOWED_IMPORTS),
          "imports %s" % sorted(imports))


def ctest_names(build_dir, env=None):
    """The cases CTest knows in build_dir, in its order (the win32 ones are
    listed by running the test program under Wine, so with env)."""
    p = subprocess.run(["ctest", "--test-dir", os.path.join(ROOT, build_dir), "--show-only=json-v1"],
                       env=env, capture_output=True, text=True, timeout=300, stdin=subprocess.DEVNULL)
    try:
        tests = json.loads(p.stdout)["tests"]
    except (ValueError, KeyError):
        raise RuntimeError("ctest could not list the cases of %s: %s"
                           % (build_dir, (p.stderr or p.stdout).strip()))
    names = [t["name"] for t in tests]
    if any(n.endswith("_NOT_BUILT") for n in names):
        raise RuntimeError("%s: test program not built" % build_dir)
    return names


def win32_listed(flavor):
    """Whether CTest has listed this flavor's win32 cases since the test
    program was built (then listing them needs no Wine)."""
    d = os.path.join(ROOT, "build", "win%d" % flavor, "tests", "win32")
    listed = os.path.join(d, "win32_tests[1]_tests.cmake")
    try:
        t = os.path.getmtime(listed)
        return (t >= os.path.getmtime(os.path.join(ROOT, "build", "win%d" % flavor, "bin", "win32_tests.exe"))
                and t >= os.path.getmtime(os.path.join(d, "win32_tests[1]_include.cmake")))
    except OSError:
        return False


def e2e_ids(flavor):
    p = subprocess.run([sys.executable, RUN_PY, "--list"], env=dict(os.environ, ROLVIK_FLAVOR=str(flavor)),
                       capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
    if p.returncode != 0:
        raise RuntimeError("tests/e2e/run.py --list failed: %s" % (p.stdout + p.stderr).strip())
    return [l.strip() for l in p.stdout.splitlines() if l.strip()]


def matches(name, patterns):
    return not patterns or any(k in name for k in patterns)


def parse_args(argv):
    a = {"layers": [], "patterns": [], "only": None, "list": False, "shards": None, "shard": None,
         "strict": False}
    it = iter(argv)
    for x in it:
        if x == "-k":
            a["patterns"].append(next(it, ""))
        elif x == "--flavor":
            v = next(it, "")
            if v not in ("32", "64"):
                raise ValueError("--flavor takes 32 or 64")
            a["only"] = int(v)
        elif x == "--list":
            a["list"] = True
        elif x == "--strict":
            a["strict"] = True
        elif x == "--shards":
            v = next(it, "")
            if not v.isdigit() or int(v) < 1:
                raise ValueError("--shards takes a number from 1")
            a["shards"] = int(v)
        elif x == "--shard":
            v = next(it, "")
            m = re.match(r"^(\d+)/(\d+)$", v)
            if v == "alone":
                a["shard"] = "alone"
            elif m and 1 <= int(m.group(1)) <= int(m.group(2)):
                a["shard"] = int(m.group(1))
                if a["shards"] not in (None, int(m.group(2))):
                    raise ValueError("--shard %s and --shards %d disagree" % (v, a["shards"]))
                a["shards"] = int(m.group(2))
            else:
                raise ValueError("--shard takes K/N (1 <= K <= N) or alone")
        elif x in LAYERS:
            a["layers"].append(x)
        elif x in ("-h", "--help"):
            a["help"] = True
        else:
            raise ValueError("unknown layer %r (%s)" % (x, ", ".join(LAYERS)))
    if a["shards"] is None and os.environ.get("ROLVIK_TEST_SHARDS"):
        v = os.environ["ROLVIK_TEST_SHARDS"]
        if not v.isdigit() or int(v) < 1:
            raise ValueError("ROLVIK_TEST_SHARDS takes a number from 1")
        a["shards"] = int(v)
    return a


class Plan:
    """The cases of one flavor's win32 and e2e layers: the share of every
    shard (dealt from the cases the command selects before -k, so that a
    shard's share does not depend on -k) and the cases that run alone."""

    def __init__(self, flavor, n):
        self.flavor, self.n = flavor, n
        self.shares = {"win32": [[] for _ in range(n)], "e2e": [[] for _ in range(n)]}
        self.alone = {"win32": [], "e2e": []}
        self.order = {"win32": [], "e2e": []}

    def fill(self, layer, cases, patterns, main=None):
        """main: where only some cases run without -k (the 64-bit flavor's
        main paths), those; they and the others are dealt apart, so that
        the shares of either do not depend on the other."""
        self.order[layer] = list(cases)
        parts = [cases] if main is None else [[c for c in cases if main(c)], [c for c in cases if not main(c)]]
        if main is not None and not patterns:
            parts = parts[:1]
        self.shares[layer] = [[] for _ in range(self.n)]
        for part in parts:
            dealt = deal([c for c in part if not runs_alone(layer, c)], self.n, by_class=(layer == "e2e"),
                         layer=layer)
            for k in range(self.n):
                self.shares[layer][k] += [c for c in dealt[k] if matches(c, patterns)]
        picked = set(c for part in parts for c in part)
        for k in range(self.n):
            self.shares[layer][k].sort(key=self.order[layer].index)
        self.alone[layer] = [c for c in cases if c in picked and runs_alone(layer, c) and matches(c, patterns)]

    def count(self):
        return (sum(len(c) for l in self.shares.values() for c in l)
                + sum(len(c) for c in self.alone.values()))


def build_trees(trees):
    """The trees built side by side (each one's configuring is mostly one
    core's work), each one's output printed whole when it is done."""
    done = {}

    def one(tree):
        p = subprocess.run([os.path.join(SCRIPTS, "build"), tree], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        done[tree] = p.returncode == 0
        say_block(["== build %s" % tree] + p.stdout.decode("utf-8", "replace").splitlines()
                  + ([] if done[tree] else ["== build %s failed (exit %d)" % (tree, p.returncode)]))

    threads = [threading.Thread(target=one, args=(t,), daemon=True) for t in trees]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return done


def main(argv):
    try:
        args = parse_args(argv)
    except ValueError as e:
        say("test: %s" % e)
        return 2
    if args.get("help"):
        print(__doc__)
        return 0
    if args["list"]:
        _out[0] = sys.stderr
    patterns, only = args["patterns"], args["only"]
    named = [l for l in LAYERS if l in args["layers"]]
    layers = named or list(LAYERS)
    if patterns and not named:
        layers = [l for l in layers if l != "exports"]   # it has no cases to pick by name

    runnable = machine_flavors()
    say("test: this machine runs the %s flavor%s" % (
        " and ".join("%d-bit" % b for b in runnable), "s" if len(runnable) > 1 else ""))
    if only is not None and only not in runnable:
        say("test: the %d-bit flavor cannot run here (no 32-bit code runs on this machine)" % only)
        return 2
    flavors = [only] if only is not None else list(runnable)
    # All the cases of the first flavor; the 64-bit one's main paths after
    # the 32-bit one.
    full = {f: (f == flavors[0]) for f in flavors}
    n, cores, mem = shard_rule()
    if args["shards"]:
        n, why = args["shards"], "as asked"
    else:
        why = ("%d cores, %.0f GiB available: 3 a core up to 6, or 2 per 3 cores, at most one per 1.5 GiB"
               % (cores, mem))
    windows = [l for l in ("win32", "e2e") if l in layers]

    # The e2e cases are known without a build or Wine: a -k that picks none
    # of them, where no other layer is asked for, ends here.
    e2e_of = {}
    if "e2e" in layers:
        try:
            for f in flavors:
                e2e_of[f] = e2e_ids(f)
        except RuntimeError as e:
            say("test: %s" % e)
            return 1
    if patterns and set(layers) <= {"e2e"} and not any(
            matches(i, patterns) for ids in e2e_of.values() for i in ids):
        say("test: no e2e case matches %s" % " or ".join(repr(k) for k in patterns))
        return 2

    trees = set()
    for layer in layers:
        if layer == "native":
            trees.add("native")
        elif args["list"] and layer != "win32":
            continue       # listed without a build
        else:
            for f in flavors:
                trees.add("win%d" % f)
                if layer == "e2e":
                    # The release package holds both flavors; some cases run
                    # beside a probe of the other bitness.
                    trees.add("win%d" % (96 - f))
    built = build_trees(sorted(trees))

    run_dir = tempfile.mkdtemp(prefix="rolvik-test-")
    premade = {}     # the prefix made to list a flavor's win32 cases
    try:
        return run(args, layers, flavors, full, n, why, windows, e2e_of, built, run_dir, premade, cores)
    finally:
        # Also after Ctrl-C or a time-out: no prefix, Xvfb or Wine server of
        # this run is left.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        _stopping.set()
        with _children_lock:
            children = list(_children)
        stop_children(children)
        for env in list(premade.values()):
            env.teardown()
        sweep(run_dir)


def run(args, layers, flavors, full, n, why, windows, e2e_of, built, run_dir, premade, cores):
    patterns = args["patterns"]
    native_names = None
    if "native" in layers and (patterns or args["list"]) and built.get("native"):
        native_names = [c for c in ctest_names(os.path.join("build", "native")) if matches(c, patterns)]

    plans = {}
    for f in flavors:
        plan = plans[f] = Plan(f, n)
        if "e2e" in windows:
            plan.fill("e2e", e2e_of[f], patterns,
                      main=None if full[f] else (lambda c: c.startswith(E2E_64_MAIN)))
        if "win32" in windows and built.get("win%d" % f):
            if not win32_listed(f):
                # Listing runs the test program under Wine, in a prefix of
                # its own: one left idle and handed to a shard made a case
                # of that shard fail (a window not found at its place).
                premade[f] = WineEnv.create(arch="win%d" % f, dir=run_dir)
            env = dict(premade[f].env, ROLVIK_FLAVOR=str(f)) if f in premade else None
            try:
                plan.fill("win32", ctest_names(os.path.join("build", "win%d" % f), env), patterns)
            except RuntimeError as e:
                say("test: %s" % e)
                return 1
            finally:
                if f in premade:
                    premade.pop(f).teardown()

    if args["list"]:
        # The cases alone on standard output, each with its layer (and
        # flavor, and where it runs); the headers on standard error.
        if native_names is not None:
            say("== native")
            say_block(["%s  [native]" % c for c in native_names], to=sys.stdout)
        for f in flavors:
            for layer in windows:
                plan = plans[f]
                say("== %s%s, %d-bit flavor" % (layer, "" if f == 32 else "-64", f))
                tag = {}
                for k, share in enumerate(plan.shares[layer]):
                    for c in share:
                        tag[c] = "shard %d/%d" % (k + 1, n)
                for c in plan.alone[layer]:
                    tag[c] = "alone"
                say_block(["%s  [%s %d-bit, %s]" % (c, layer, f, tag[c]) for c in plan.order[layer] if c in tag],
                          to=sys.stdout)
        return 0

    if patterns:
        found = len(native_names or []) + sum(p.count() for p in plans.values()) + ("exports" in layers)
        if not found:
            say("test: no case matches %s" % " or ".join(repr(k) for k in patterns))
            return 2

    # The layers' lines, in the order of the summary.
    results, outs = [], {}
    order = [("native", None)] if "native" in layers else []
    for f in flavors:
        order += [(l, f) for l in WINDOWS_LAYERS if l in layers]
    for layer, flavor in order:
        out = Outcome(layer if flavor in (None, 32) else layer + "-64")
        outs[layer, flavor] = out
        results.append(out)

    if "native" in layers:
        out = outs["native", None]
        t0 = time.monotonic()
        say("== native")
        if not built.get("native"):
            out.broken, out.note = True, "build failed"
        elif native_names is not None and not native_names:
            out.note = "no case matches"
        else:
            run_ctest(out, os.path.join("build", "native"), jobs=os.cpu_count() or 2, names=native_names,
                      layer="native")
        out.seconds = time.monotonic() - t0
    for f in flavors:
        if "exports" in layers:
            out = outs["exports", f]
            t0 = time.monotonic()
            say("== exports, %d-bit flavor" % f)
            if not built.get("win%d" % f):
                out.broken, out.note = True, "build failed"
            else:
                check_exports(out, f)
            out.seconds = time.monotonic() - t0

    # The shards: (flavor, "K/N", its win32 and e2e shares).
    sel = args["shard"]
    units, alone_units = [], []
    for f in flavors:
        if not built.get("win%d" % f):
            for layer in windows:
                outs[layer, f].broken, outs[layer, f].note = True, "build failed"
            continue
        plan = plans[f]
        for k in range(n):
            if sel not in (None, k + 1):
                continue
            share = {l: plan.shares[l][k] for l in windows}
            if n == 1 and sel is None:
                # One shard: the cases that run alone follow its others in
                # its prefix, nothing running beside them.
                share = {l: share[l] + plan.alone[l] for l in windows}
            if any(share.values()):
                units.append((f, "%d/%d" % (k + 1, n), share))
        if (n > 1 and sel is None) or sel == "alone":
            share = {l: plan.alone[l] for l in windows}
            if any(share.values()):
                alone_units.append((f, "alone", share))
        for layer in windows:
            if not full[f] and not patterns and layer == "e2e":
                outs[layer, f].note = "main paths"

    if units or alone_units:
        in_shards = {f: sum(len(u[2][l]) for u in units if u[0] == f for l in windows) for f in flavors}
        alone = sum(len(u[2][l]) for u in alone_units for l in windows)
        say("== %s: %d shard%s per flavor (%s), side by side: %s; then %d case%s alone" % (
            " and ".join(windows), n, "" if n == 1 else "s", why,
            ", ".join("%d-bit %d cases" % (f, in_shards[f]) for f in flavors),
            alone, "" if alone == 1 else "s"))

    lock = threading.Lock()
    # (unit, start, end) of every shard's or lane's run, its prefix's start
    # and teardown included: what ran beside a failed case.
    unit_spans = []
    unit_keys = iter(range(1, 1 << 30))

    def run_unit(unit, into=outs):
        f, label, share = unit
        shard_dir = tempfile.mkdtemp(prefix="shard-%d-%s-" % (f, label.replace("/", "of")), dir=run_dir)
        env = None
        with lock:
            key = next(unit_keys)
        t_start = time.monotonic()
        try:
            if _stopping.is_set():
                return
            env = WineEnv.create(arch="win%d" % f, dir=shard_dir)
            t_ready = time.monotonic()
            where = Where(label, f, env, key)
            # The prefixes a shard's cases make of their own are in the
            # shard's folder, swept after it.
            run_env = dict(env.env, ROLVIK_FLAVOR=str(f), ROLVIK_WINENV_DIR=shard_dir)
            for layer in windows:
                if not share[layer] or _stopping.is_set():
                    continue
                part = Outcome(layer)
                t0 = time.monotonic()
                if layer == "win32":
                    # One case at a time: cases share the prefix's registry
                    # and global hooks.
                    run_ctest(part, os.path.join("build", "win%d" % f), env=run_env, jobs=1,
                              names=share[layer], where=where)
                else:
                    run_e2e(part, run_env, share[layer], where=where)
                if part.note:
                    part.note = "%s: %s" % (unit_name(label), part.note)
                with lock:
                    into[layer, f].merge(part, t0, time.monotonic())
            # What the shards' balance is read from.
            count = sum(len(share[l]) for l in windows)
            say("== %s of the %d-bit flavor done: %d case%s in %.0f s, its prefix ready in %.0f s" % (
                unit_name(label), f,
                count, "" if count == 1 else "s", time.monotonic() - t_start, t_ready - t_start))
        except Exception as e:     # a prefix that could not be made, a runner that broke
            with lock:
                for layer in windows:
                    if share[layer]:
                        into[layer, f].broken = True
                        into[layer, f].notes.append("%s: %s" % (unit_name(label), e))
            say("test: %d-bit shard %s: %s" % (f, label, e))
        finally:
            if env is not None:
                env.teardown()
            sweep(shard_dir)
            with lock:
                unit_spans.append((key, t_start, time.monotonic()))

    def pool(todo, width, run=run_unit):
        q = queue.Queue()
        for u in todo:
            q.put(u)

        def worker():
            while not _stopping.is_set():
                try:
                    u = q.get_nowait()
                except queue.Empty:
                    return
                run(u)

        threads = [threading.Thread(target=worker, daemon=True) for _ in range(min(width, len(todo)))]
        for t in threads:
            t.start()
        try:
            # Short joins: Ctrl-C reaches the main thread at once.
            while any(t.is_alive() for t in threads):
                for t in threads:
                    t.join(0.2)
        except BaseException:
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            _stopping.set()
            with _children_lock:
                children = list(_children)
            stop_children(children)
            for t in threads:
                t.join(60)
            raise

    # The longest shards first, whatever their flavor: the last to end is
    # then one of the short ones.
    seconds = case_seconds()
    units.sort(key=lambda u: -share_seconds(u[2], seconds))
    pool(units, n)
    if alone_units:
        # Where there are cores to spare, lanes balanced by time, one for
        # every three shards the cores would give past the first two (two
        # to four): each case has the machine to itself but for up to three
        # other such cases, far less load than the shards'; else a lane per
        # flavor (where there is one shard, these cases end it instead).
        # By the cores, not the shards: these cases measure time.
        n_cores = cores * 2 // 3
        lanes = 1 if n_cores < 4 else min(4, 2 + (n_cores - 4) // 3)
        lanes = split_alone(alone_units, seconds, lanes) if lanes > 1 else [[u] for u in alone_units]
        say("== the cases that run alone, one at a time%s" % (
            " in each of %d lanes side by side" % len(lanes) if len(lanes) > 1 else ""))
        pool(lanes, len(lanes) if len(lanes) > 1 else 1, run=lambda lane: [run_unit(u) for u in lane])

    # A case that failed while another shard or lane ran (its Wine, its
    # prefix's start or end) runs once more with nothing beside it, in a
    # fresh prefix, as every case ran before there were shards; one that
    # failed with nothing beside it (one shard, or the last one left) has
    # failed for good. Its first failure stays in the log and is listed at
    # the end; the layer's line and the total say how many passed only then,
    # and --strict makes those fail the run. A failed subtest runs again as
    # its case; a class whose set-up failed, as all its cases.
    passed_again = []
    if not _stopping.is_set():
        redo, redo_names = [], {}
        for f in flavors:
            share = {}
            for layer in windows:
                order = plans[f].order[layer]
                failed = failed_beside(outs[layer, f].fail_spans, unit_spans)
                redo_names[layer, f] = failed
                share[layer] = sorted(set(c for name in failed for c in cases_of(name, order)), key=order.index)
            if any(share.values()):
                redo.append((f, "again", share))
        if redo:
            count = sum(len(u[2][l]) for u in redo for l in windows)
            say("== %d case%s that failed beside others, once more with nothing beside"
                % (count, "" if count == 1 else "s"))
            again_outs = {k: Outcome(k[0]) for k in outs}
            pool(redo, 1, run=lambda u: run_unit(u, into=again_outs))
            for f, _, share in redo:
                for layer in windows:
                    if not share[layer]:
                        continue
                    out, part = outs[layer, f], again_outs[layer, f]
                    if part.broken or part.passed + part.failed + part.skipped == 0:
                        out.notes += part.notes
                        continue
                    ok = count_second_run(out, part, redo_names[layer, f], args["strict"])
                    passed_again += [(out, c, again) for c, again in ok]

    for out in outs.values():
        if out.span:
            out.seconds = out.span[1] - out.span[0]
        if out.notes:
            out.note = "; ".join(([out.note] if out.note else []) + out.notes)
    fails = [(o.name, c, again) for o in results for c, again in o.fails]
    if fails:
        # Listed again at the end: a long run's log is often read from its tail.
        say("")
        say("== failed, with the command that runs each again")
        for name, c, again in fails:
            say("%-10s %s%s" % (name + ":", c, ("  (%s -k %s)" % (again, c)) if again else ""))
    if passed_again:
        say("")
        say("== failed beside others, passed when run again alone%s (the first run's log is above)"
            % ("; --strict counts them failed" if args["strict"] else ""))
        for out, c, again in passed_again:
            say("%-10s %s  (%s -k %s)" % (out.name + ":", c, again, c))
    skips = [(o.name, s) for o in results for s in o.skips]
    if skips:
        say("")
        say("== skipped, with the reason")
        for name, s in skips:
            say("%-10s %s" % (name + ":", s))
    say("")
    say("== summary")
    for out in results:
        say(out.line())
    total = [sum(getattr(o, f) for o in results) for f in ("passed", "failed", "skipped")]
    total[1] += sum(1 for o in results if o.broken and o.failed == 0)  # a layer that could not run
    again_ok = sum(o.again_ok for o in results)
    tail = ""
    if again_ok:
        tail = "; %d of the %s passed only when run again alone%s" % (
            again_ok, "failed" if args["strict"] else "passed", " (--strict)" if args["strict"] else "")
    say("total: %d passed, %d failed, %d skipped%s" % (tuple(total) + (tail,)))
    return 0 if all(o.ok for o in results) else 1


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        sys.exit(main(sys.argv[1:]))
    except KeyboardInterrupt:
        say("test: interrupted; the run's prefixes and displays are gone")
        sys.exit(130)
    except BrokenPipeError:
        # scripts/test --list | head: the reader has what it wanted.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(0)
